// The secondary windows' registries and placement: where they open and how they stay on screen.
#include "app/base/secondaryframes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "app/base/frameshell.h"
#include "app/base/toolpropertiespane.h"

namespace {
constexpr int kExtraWindowStep = 20;
}  // namespace

MCSecondaryPaneFinders& VLSecondaryPaneFinders()
{
    // Made on the first call and shared by later ones, so a finder installed through this
    // reference is the one the pane getters below call.
    static MCSecondaryPaneFinders finders;
    return finders;
}

MCDlgColors* IVLSecondaryFrame::GetColorsPane()
{
    // Calling an empty std::function throws, so a finder that was not installed has to give no
    // pane here.
    const auto& find = VLSecondaryPaneFinders().colors;
    return find ? find(this) : nullptr;
}

MCDlgFont* IVLSecondaryFrame::GetFontPane()
{
    const auto& find = VLSecondaryPaneFinders().font;
    return find ? find(this) : nullptr;
}

IVLToolPropertiesPane* IVLSecondaryFrame::GetToolPropertiesPane()
{
    QWidget* window = GetWindow();
    if (!window) return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* pane = dynamic_cast<IVLToolPropertiesPane*>(w)) return pane;
    return nullptr;
}

MCSecondaryWindowFactories& VLSecondaryWindowFactories()
{
    static MCSecondaryWindowFactories factories;
    return factories;
}

QRect VLHostedWindowRect(const QRect& desktop, int index)
{
    // In the desktop's own terms: right and bottom exclusive, the quarter taken of the right edge.
    const int top = desktop.top() + 4 + kExtraWindowStep * index;
    // On a 1920 x 1080 desktop at 0,0 index 0 gives left 1437, top 4, right 1916 and bottom 540;
    // index 2 moves top to 44 and bottom to 580 and keeps the width.
    const int right = desktop.left() + desktop.width() - 4;
    const int left = right - right / 4;
    const int bottom = (desktop.top() + desktop.height()) / 2 + kExtraWindowStep * index;
    // QRect's two-point form counts both corners as inside, hence the 1 taken off.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QString VLHostedWindowName(int index)
{
    return index == 0 ? QStringLiteral("Localizer") : QStringLiteral("ExtraWindow%1").arg(index);
}

QRect VLClampToArea(const QRect& outer, const QRect& area)
{
    if (area.isEmpty()) return outer;
    // Cutting the size first keeps the upper bound of each clamp from falling below the lower one,
    // which std::clamp does not allow. In an area 1920 wide at 0, a window 400 wide at 1800 moves
    // to 1520.
    const int w = std::min(outer.width(), area.width()), h = std::min(outer.height(), area.height());
    const int x = std::clamp(outer.left(), area.left(), area.left() + area.width() - w);
    const int y = std::clamp(outer.top(), area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

namespace {
QMargins FrameMarginsOf(const QWidget* window)
{
    if (const QWindow* handle = window ? window->windowHandle() : nullptr) {
        const QMargins own = handle->frameMargins();
        // Null margins count as not yet known, and the main window's are used; when window is
        // itself the main window the result is zero margins.
        if (!own.isNull()) return own;
    }
    const QWidget* main = VLFrameWindow();
    const QWindow* mainHandle = main && main != window ? main->windowHandle() : nullptr;
    return mainHandle ? mainHandle->frameMargins() : QMargins();
}

const QScreen* ScreenMostUnder(const QRect& rect)
{
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // The strict comparison keeps the earlier screen on a tie, and a rectangle that touches no
        // screen leaves best null.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}
}  // namespace

QRect VLRectInsideScreen(const QWidget* window, const QRect& inner)
{
    const QMargins margins = FrameMarginsOf(window);
    const QRect outer = inner.marginsAdded(margins);
    const QScreen* screen = ScreenMostUnder(outer);
    if (!screen) return inner;
    // Clamping works on the outer rectangle, then the frame comes off again: with a 30 pixel title
    // bar and an area starting at 0, an inner top of 0 becomes -30, is moved to 0, and ends as 30.
    const QRect placed = VLClampToArea(outer, screen->availableGeometry()).marginsRemoved(margins);
    // An area smaller than the margins leaves nothing for the inside, and the request is then
    // returned unchanged.
    return placed.isValid() ? placed : inner;
}

void VLPlaceWindowInside(QWidget* window, const QRect& inner)
{
    if (!window || !inner.isValid()) return;
    window->setGeometry(VLRectInsideScreen(window, inner));
}
