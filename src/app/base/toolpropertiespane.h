#pragma once
// What the main frame asks of a Tool Properties pane, whose window belongs to the view
// subsystem: the main frame, the localizer, the four extra windows and the comparison window
// each may carry one, and every change made in one is pushed to all of them.
class MCDocument;

class IVLToolPropertiesPane {
public:
    virtual ~IVLToolPropertiesPane() = default;
    // New limits for every page from the document's current image (or none).
    virtual void SetDocument(MCDocument* document) = 0;
    // Brings the page of the application's current tool to the front.
    virtual void ShowToolPage() = 0;
    // UpdateControls of the Crop, Rectangle, Circle, Ellipse, Magic Wand and Eye Dropper pages.
    virtual void UpdatePages() = 0;
    // After the last document closed: the limits 64, no document, then UpdatePages.
    virtual void ResetPages() = 0;
};
