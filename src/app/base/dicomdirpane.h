#pragma once
// What the main frame asks of its DICOMDIR pane (652), whose tree belongs to the media
// subsystem: the frame finds it inside the pane by this type.
class MCDocument;

class IVLDicomDirPane {
public:
    virtual ~IVLDicomDirPane() = default;
    // The document's DICOMDIR with series but no images, or, without a document, an empty tree.
    virtual void SetDocument(MCDocument* document) = 0;
};
