#pragma once
// What the open dialog's preview pane shows for the files in its file name box, worked out
// without a window: the header lines, the memory its DICOM files will take and a 128-pixel
// thumbnail.
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

class CDicomFile;

// The six header lines of the pane.
struct MCFilePreviewTexts {
    QString patientName;
    QString size;
    QString date;
    QString modality;
    QString studyId;
    QString frames;

    // The captions of a pane that shows nothing.
    static MCFilePreviewTexts Reset();
};

struct MCFilePreview {
    enum class Kind { None, Image, Jpeg2000, Dicom };

    static constexpr int kThumbnailSize = 128;

    // paths: full paths, the first deciding the kind; icons: "Enable Icons" (off, nothing
    // is decoded).
    static MCFilePreview Build(const QStringList& paths, bool icons);

    Kind kind = Kind::None;
    MCFilePreviewTexts texts = MCFilePreviewTexts::Reset();
    // Decoded-memory estimate in MB: the sum over every readable DICOM file for several
    // names, the first file's own for one; shown only when the first is DICOM.
    double requiredMB = 0.0;
    // Null: the placeholder stays.
    QImage thumbnail;
    // The header of the first file when it was taken as DICOM (read or not); null otherwise.
    std::shared_ptr<CDicomFile> header;
    bool headerRead = false;
};
