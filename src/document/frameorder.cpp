/*
 * Edits a display-order map in place and converts between frame indices, counted from 0, and the
 * row texts users see, counted from 1. The edits that take a list check it completely before
 * writing, so a refused list leaves the map as it was.
 */
#include "document/frameorder.h"

#include <algorithm>
#include <utility>

namespace {
const QLatin1String kRowPrefix("Frame: ");
}

QString FrameRowText(uint32_t frameIndex)
{
    // Widened before adding 1, so the largest 32-bit index does not wrap to 0. Index 0 gives
    // "Frame: 0001".
    return kRowPrefix + QStringLiteral("%1").arg(qulonglong(frameIndex) + 1, 4, 10, QLatin1Char('0'));
}

uint32_t ParseFrameRowNumber(const QString& text)
{
    if (!text.startsWith(kRowPrefix))
        return 0;
    // Every digit counts: a four-digit field would cut frame numbers above 9999.
    qsizetype end = kRowPrefix.size();
    // isDigit also accepts digits of other scripts, hence the ASCII limit. Text after the digits
    // is ignored: "Frame: 0012 x" gives 12. Without a digit the conversion fails and the result is
    // 0.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const qulonglong n = QStringView(text).mid(kRowPrefix.size(), end - kRowPrefix.size()).toULongLong(&ok);
    return ok && n <= 0xFFFFFFFFull ? uint32_t(n) : 0;
}

bool InvertFrameOrder(std::vector<MCFrameOrderEntry>& order)
{
    const size_t count = order.size();
    if (count < 2)
        return false;
    // Indices 0, 1, 2 become 2, 1, 0, while visible flags stay at their positions.
    for (size_t i = 0; i < count / 2; ++i)
        std::swap(order[i].nFrameIndex, order[count - 1 - i].nFrameIndex);
    return true;
}

bool ApplyVisibleFlags(std::vector<MCFrameOrderEntry>& order, const QStringList& values)
{
    const QLatin1String invisible("Invisible");
    // all_of holds for an empty list, so an empty map is refused too.
    if (size_t(values.size()) != order.size()
        || std::all_of(values.begin(), values.end(), [&](const QString& v) { return v == invisible; }))
        return false;
    for (size_t i = 0; i < order.size(); ++i)
        order[i].bVisible = values[qsizetype(i)] != invisible ? 1 : 0;
    return true;
}

bool ApplyFrameRows(std::vector<MCFrameOrderEntry>& order, const QStringList& rows)
{
    if (size_t(rows.size()) != order.size())
        return false;
    // Indices are collected first, so a bad row late in the list cannot leave the map half
    // written.
    std::vector<uint32_t> indices(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t n = ParseFrameRowNumber(rows[qsizetype(i)]);
        if (n == 0 || n > order.size())
            return false;
        indices[i] = n - 1;
    }
    for (size_t i = 0; i < order.size(); ++i)
        order[i].nFrameIndex = indices[i];
    return true;
}

void ResetFrameOrder(std::vector<MCFrameOrderEntry>& order)
{
    for (size_t i = 0; i < order.size(); ++i)
        order[i].nFrameIndex = uint32_t(i);
}

int PositionOfFrameNumber(const std::vector<MCFrameOrderEntry>& order, uint32_t n)
{
    if (order.empty())
        return -1;
    // Hidden positions count as well. The test for 0 keeps n - 1 from wrapping. With indices 2, 0,
    // 1, number 1 is at position 1 and number 9 falls back to position 2.
    for (size_t p = 0; p < order.size(); ++p)
        if (n != 0 && order[p].nFrameIndex == n - 1)
            return int(p);
    return int(order.size() - 1);
}
