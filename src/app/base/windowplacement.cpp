/*
 * Turns a window's geometry and show state into a fixed-size record and back, and keeps that
 * record in the profile. Storing goes from FromWindow through ToBytes to the profile; showing goes
 * from the profile through FromBytes, which checks the record, to ShowWindow. The caller's buffer
 * carries the record between the steps. A rejected record leaves the buffer alone, so showing then
 * works from whatever it already held.
 */
#include "app/base/windowplacement.h"

#include <QWidget>
#include <QtEndian>

#include "app/base/profile.h"
#include "app/base/appshell.h"

namespace {
const QString kSection = QStringLiteral("Settings");
// Farther than any desktop reaches: a value beyond it comes from a damaged or hostile profile.
constexpr int kMaxCoordinate = 1 << 15;

void PutU32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToLittleEndian<std::uint32_t>(v, b);
    out.append(b, 4);
}
// Negative values keep their two's complement bits: -1 is written as four 0xFF bytes and GetI32
// reads it back as -1.
void PutI32(QByteArray& out, int v) { PutU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
std::uint32_t GetU32(const QByteArray& in, int at) { return qFromLittleEndian<std::uint32_t>(in.constData() + at); }
std::int32_t GetI32(const QByteArray& in, int at) { return static_cast<std::int32_t>(GetU32(in, at)); }
bool Reasonable(std::int32_t v) { return v > -kMaxCoordinate && v < kMaxCoordinate; }
}  // namespace

QByteArray MCWindowPlacement::ToBytes() const
{
    QByteArray out;
    out.reserve(kSize);
    PutU32(out, m_nLength);
    PutU32(out, m_nFlags);
    PutU32(out, m_nShowCmd);
    PutI32(out, m_ptMinPosition.x());
    PutI32(out, m_ptMinPosition.y());
    PutI32(out, m_ptMaxPosition.x());
    PutI32(out, m_ptMaxPosition.y());
    // QRect::right() is left + width - 1, so the exclusive edge is computed instead: left 100 and
    // width 800 give 900, not 899.
    const QRect& r = m_rcNormalPosition;
    PutI32(out, r.isValid() ? r.left() : 0);
    PutI32(out, r.isValid() ? r.top() : 0);
    PutI32(out, r.isValid() ? r.left() + r.width() : 0);
    PutI32(out, r.isValid() ? r.top() + r.height() : 0);
    return out;
}

bool MCWindowPlacement::FromBytes(const QByteArray& data)
{
    // The size test comes first because GetU32 reads four bytes without a check of its own.
    if (data.size() != kSize || GetU32(data, 0) != static_cast<std::uint32_t>(kSize)) return false;
    std::int32_t v[8];
    // Three 4-byte fields precede the coordinates, so v[4], the left edge, is read at offset 28.
    // No member changes until every value has passed, and the bounds also keep right - left from
    // overflowing.
    for (int i = 0; i < 8; ++i) {
        v[i] = GetI32(data, 12 + 4 * i);
        if (!Reasonable(v[i])) return false;
    }
    const std::int32_t left = v[4], top = v[5], right = v[6], bottom = v[7];
    if (right <= left || bottom <= top) return false;
    m_nLength = kSize;
    m_nFlags = GetU32(data, 4);
    m_nShowCmd = GetU32(data, 8);
    m_ptMinPosition = QPoint(v[0], v[1]);
    m_ptMaxPosition = QPoint(v[2], v[3]);
    m_rcNormalPosition = QRect(left, top, right - left, bottom - top);
    return true;
}

MCWindowPlacement MCWindowPlacement::FromWindow(const QWidget* window)
{
    MCWindowPlacement p;
    const Qt::WindowStates state = window->windowState();
    // Both states can be set at once, so minimised is tested first and maximised survives as a
    // flag.
    if (state & Qt::WindowMinimized) {
        p.m_nShowCmd = kShowMinimized;
        if (state & Qt::WindowMaximized) p.m_nFlags |= kRestoreToMaximized;
    } else if (state & Qt::WindowMaximized) {
        p.m_nShowCmd = kShowMaximized;
    } else {
        p.m_nShowCmd = window->isHidden() ? kShowHide : kShowNormal;
    }
    // A maximised or minimised window keeps the rectangle it returns to.
    const QRect normal = window->normalGeometry();
    p.m_rcNormalPosition = (state & (Qt::WindowMinimized | Qt::WindowMaximized)) && normal.isValid() ? normal
                                                                                                    : window->geometry();
    return p;
}

void MCWindowPlacement::ShowWindow(QWidget* window) const
{
    // The rectangle is set before the show call, so that a maximised window has it to return to.
    if (m_rcNormalPosition.isValid()) window->setGeometry(m_rcNormalPosition);
    switch (m_nShowCmd) {
    case kShowMaximized: window->showMaximized(); break;
    case kShowMinimized:
    case 6:   // minimise
    case 7:   // minimised without activation
        window->showMinimized();
        break;
    // The remaining commands, kShowHide among them, also end in a visible normal window.
    default: window->showNormal(); break;
    }
}

void VLStoreWindowPlacement(const QWidget* window, const QString& name, MCWindowPlacement& buffer)
{
    buffer = MCWindowPlacement::FromWindow(window);
    if (buffer.m_nShowCmd != MCWindowPlacement::kShowMaximized) buffer.m_nShowCmd = MCWindowPlacement::kShowNormal;
    AppShell().GetProfile().WriteProfileBinary(kSection, name, buffer.ToBytes());
}

bool VLLoadWindowPlacement(const QString& name, MCWindowPlacement& buffer)
{
    QByteArray data;
    if (!AppShell().GetProfile().GetProfileBinary(kSection, name, data)) return false;
    return buffer.FromBytes(data);
}

void VLShowFrame(QWidget* window, bool bShow, const QString& name, MCWindowPlacement& buffer)
{
    if (!window) return;
    if (!bShow) {
        window->hide();
        return;
    }
    // The result may be ignored: on failure a default buffer has an empty rectangle and the
    // command kShow, which shows the window without moving it.
    VLLoadWindowPlacement(name, buffer);
    buffer.ShowWindow(window);
}
