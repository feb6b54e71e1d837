#pragma once
// The secondary windows as the main frame serves them: the localizer and the four extra windows,
// made once at start-up through factories, and the comparison, 4D and MPR windows, each run by its
// command for the time of a modal host dialog. The windows themselves register their factories
// here; without one a window is not made and its command stays disabled.
#include <QMargins>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/windowplacement.h"

class IVLToolPropertiesPane;
class MCDlgColors;
class MCDlgFont;
class MCDocument;
class MCView;
class QWidget;

// A secondary window (localizer, extra windows, comparison) as the fan-out operations serve it.
class IVLSecondaryFrame {
public:
    virtual ~IVLSecondaryFrame() = default;
    virtual QWidget* GetWindow() = 0;
    // Its views; the comparison window has two.
    virtual std::vector<MCView*> GetViews() = 0;
    virtual void SetDocument(MCDocument* document) { (void)document; }
    // The tool changed: show the tool's page, cancel running operations.
    virtual void OnToolChanged() {}
    // The comparison window: whether view is its active cell (the one drawn with the bright border).
    virtual bool IsActiveCell(const MCView* view) const
    {
        (void)view;
        return false;
    }
    // Colors and Annotations panes: by default the ones inside GetWindow().
    virtual MCDlgColors* GetColorsPane();
    virtual MCDlgFont* GetFontPane();
    // Its Tool Properties pane: by default the one inside GetWindow().
    virtual IVLToolPropertiesPane* GetToolPropertiesPane();
};

// How a secondary window finds its Colors and Annotations panes: installed by the main frame's
// side, which owns those panes; without it a window has none.
struct MCSecondaryPaneFinders {
    std::function<MCDlgColors*(IVLSecondaryFrame* frame)> colors;
    std::function<MCDlgFont*(IVLSecondaryFrame* frame)> font;
};
MCSecondaryPaneFinders& VLSecondaryPaneFinders();

// A localizer or extra window as the main frame hosts it.
class IVLHostedFrame : public IVLSecondaryFrame {
public:
    // Creates the popup window at rect, the main frame as parent, with an empty title; false
    // when it cannot be made.
    virtual bool CreateFrame(QWidget* parent, const QRect& rect) = 0;
    // Extra windows: 0 Document Contents, 1 Extended, 2 Clone, as the window's own mode choice.
    virtual void SelectMode(int mode) { (void)mode; }
    // The view's display kind: 2 Document Contents, 3 Extended, 4 Clone; 0 for the localizer.
    virtual int GetDisplayKind() const { return 0; }
    // Showing loads the placement stored under name and shows with its show command; hiding hides.
    virtual void ShowFrame(bool bShow, const QString& name) { VLShowFrame(GetWindow(), bShow, name, m_placement); }

    // The window's own placement buffer.
    MCWindowPlacement m_placement;
};

struct MCSecondaryWindowFactories {
    std::function<std::unique_ptr<IVLHostedFrame>()> createLocalizer;
    // index 1 to 4
    std::function<std::unique_ptr<IVLHostedFrame>(int index)> createExtra;
    // Each runs its modal host dialog with its window until the window closes.
    std::function<void(QWidget& host)> runComparison;
    std::function<void(QWidget& host)> runMultiSeries;
    std::function<void(QWidget& host)> runOrthoMPR;
};
// The factories registered by the parts linked into the program.
MCSecondaryWindowFactories& VLSecondaryWindowFactories();

// Where the localizer (index 0) and extra window i (1 to 4) open without a stored placement:
// the top half of the desktop's right quarter, each extra window 20 pixels lower than the last.
QRect VLHostedWindowRect(const QRect& desktop, int index);

// The profile names of the placements: "Localizer", "ExtraWindow1" ... "ExtraWindow4".
QString VLHostedWindowName(int index);

// A window's outer rectangle (frame and title bar included) moved, and cut down where it is
// larger, so that it lies within area. An empty area leaves it as it is.
QRect VLClampToArea(const QRect& outer, const QRect& area);
// Puts a top-level window at inner (its geometry without the frame) kept, title bar and all,
// within the available geometry of the screen inner lies most on (the primary screen when it
// lies on none). The frame is the window's own once the window system knows it, else the main
// window's, whose frame the same window manager drew.
void VLPlaceWindowInside(QWidget* window, const QRect& inner);
// The rectangle VLPlaceWindowInside would give the window.
QRect VLRectInsideScreen(const QWidget* window, const QRect& inner);
