#pragma once
// The popup windows the main frame hosts: the localizer and the four extra windows, made once
// at start-up through factories and living as long as the main frame, and the comparison, 4D
// and MPR windows, each run by its command for the time of a modal host dialog. The windows
// themselves register their factories here; without one a window is not made and its command
// stays disabled.
#include <QMargins>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "app/mainframe.h"
#include "app/base/windowplacement.h"

class QWidget;

// A localizer or extra window as the main frame hosts it.
class IVLHostedFrame : public IVLSecondaryFrame {
public:
    // Creates the popup window at rect, the main frame as parent, with an empty title; false
    // when it cannot be made.
    virtual bool CreateFrame(CMainFrame* parent, const QRect& rect) = 0;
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
    std::function<void(CMainFrame& host)> runComparison;
    std::function<void(CMainFrame& host)> runMultiSeries;
    std::function<void(CMainFrame& host)> runOrthoMPR;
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
