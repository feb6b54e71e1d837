#pragma once
// The placement of a top-level window as the profile keeps it: a 44-byte record in the layout of
// a Win32 WINDOWPLACEMENT (length, flags, show command, minimised position, maximised position,
// normal rectangle), written and read field by field, little-endian. The normal rectangle is
// the window's geometry without its frame, right and bottom exclusive.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class QWidget;

struct MCWindowPlacement {
    static constexpr int kSize = 44;
    static constexpr std::uint32_t kShowHide = 0;
    static constexpr std::uint32_t kShowNormal = 1;
    static constexpr std::uint32_t kShowMinimized = 2;
    static constexpr std::uint32_t kShowMaximized = 3;
    static constexpr std::uint32_t kShow = 5;
    static constexpr std::uint32_t kRestoreToMaximized = 2;   // flag: a minimised window was maximised

    std::uint32_t m_nLength = kSize;
    std::uint32_t m_nFlags = 0;
    std::uint32_t m_nShowCmd = kShow;
    QPoint m_ptMinPosition{-1, -1};
    QPoint m_ptMaxPosition{-1, -1};
    QRect m_rcNormalPosition;   // empty until filled: showing then keeps the window where it is

    QByteArray ToBytes() const;
    // Takes data only when it is exactly 44 bytes, names length 44 and holds a usable normal
    // rectangle; otherwise false and the record stays as it was.
    bool FromBytes(const QByteArray& data);
    // The window's placement now.
    static MCWindowPlacement FromWindow(const QWidget* window);
    // Puts the window at the normal rectangle and shows it with the show command.
    void ShowWindow(QWidget* window) const;
};

// Profile section "Settings", a binary value per window. Storing takes the window's placement
// into buffer and writes it with any show command but maximised written as normal, so a
// minimised window reopens in its normal state.
void VLStoreWindowPlacement(const QWidget* window, const QString& name, MCWindowPlacement& buffer);
// False, buffer untouched, when nothing usable is stored under name.
bool VLLoadWindowPlacement(const QString& name, MCWindowPlacement& buffer);
// Showing loads the placement stored under name into buffer and shows the window with its show
// command (plain show when none is stored); hiding hides.
void VLShowFrame(QWidget* window, bool bShow, const QString& name, MCWindowPlacement& buffer);
