/*
 * Estimates from a header how many frames the stored pixel data can hold and how much memory
 * decoding may use. FramesPresent counts native or encapsulated frames and caps the result at the
 * header's own count, so a caller can size an array by it. The budget is half the memory the
 * system reports as available, up to a ceiling, and FrameDecodeBytes gives the estimated cost of
 * one frame to weigh against it.
 */
#include "pixeldata/framelimits.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "pixeldata/rlejpegj2k.h"
#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace {

constexpr uint64_t kBudgetCeiling = uint64_t(2) << 30;

bool IsNative(const CDicomHeader& h) { return h.IsCompressionName("NONE") || h.IsCompressionName("UNKNOWN"); }

// Bytes of one native frame as the reader splits the value; 0 when unknown.
uint64_t NativeFrameBytes(const CDicomHeader& h)
{
    const uint64_t bits = h.m_nBitsAllocated > 0 ? uint64_t(h.m_nBitsAllocated) : 0;
    uint64_t size = uint64_t(h.m_nRows) * h.m_nColumns * bits * uint64_t(h.GetSamplesPerPixel()) / 8;
    // Chroma is shared by pairs of pixels, so three samples per pixel take the room of two: 512 x
    // 512 x 3 = 786432 bytes become 524288.
    if (h.IsYBRFull422())
        size = size * 2 / 3;
    return size;
}

uint64_t NativeFramesHeld(const CDicomHeader& h, const CDicomTag* element)
{
    const uint64_t frameBytes = NativeFrameBytes(h);
    if (!element)
        // A header-only read: the value lies in what follows the header.
        return frameBytes ? h.m_nFileSize / frameBytes : 0;
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(element);
    const size_t buffers = pixels ? pixels->GetFragmentCount() : 0;
    // Without split buffers the value's length decides; if the frame size is unknown too, a
    // non-empty value counts as one frame.
    if (buffers == 0)
        return frameBytes ? element->GetLength() / frameBytes : (element->GetLength() ? 1 : 0);
    // Frame n is buffer n: the count ends at the first buffer short of a frame.
    uint64_t whole = 0;
    while (whole < buffers && pixels->GetFragmentLength(whole) >= frameBytes)
        ++whole;
    return whole;
}

uint64_t EncapsulatedFramesHeld(const CDicomHeader& h, const CDicomTag* element)
{
    // Every frame needs an item of its own: 8 bytes of item header at least.
    if (!element)
        return h.m_nFileSize / 8;
    const size_t items = element->GetItemCount();
    if (items < 2)
        return 0;
    // Item 0 is the offset table, not a fragment. Its 4-byte entries stand for one frame each,
    // while a frame may span several fragments: a 12-byte table with 6 fragments gives 3 frames.
    // An empty table leaves the fragment count as the upper bound.
    const uint64_t fragments = items - 1;
    const CDicomTag* table = element->GetItem(0);
    const uint64_t entries = table ? table->GetLength() / 4 : 0;
    return entries ? std::min(entries, fragments) : fragments;
}

uint64_t AvailableBytes()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (!line.startsWith("MemAvailable:"))
                continue;
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const qulonglong kB = parts.size() >= 2 ? parts[1].toULongLong(&ok) : 0;
            if (ok)
                return uint64_t(kB) * 1024;
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    // With no figure at all, twice the ceiling is returned, so that halving it in
    // DecodeBudgetBytes yields exactly the ceiling.
    return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : kBudgetCeiling * 2;
}

}  // namespace

uint32_t FramesPresent(const CDicomHeader& header)
{
    if (header.m_nFrames == 0)
        return 0;
    const CDicomTag* element = header.FindTag(0x7FE0, 0x0010);
    if (!element && !header.m_bHeaderOnly)
        return 0;
    // Items mean encapsulated data, whatever the transfer syntax is called.
    const bool native = element ? element->GetItemCount() == 0 && IsNative(header) : IsNative(header);
    const uint64_t held = native ? NativeFramesHeld(header, element) : EncapsulatedFramesHeld(header, element);
    // Taking the minimum first keeps the value within 32 bits before the cast.
    return static_cast<uint32_t>(std::min<uint64_t>(header.m_nFrames, held));
}

uint64_t DecodeBudgetBytes() { return std::min(AvailableBytes() / 2, kBudgetCeiling); }

bool FitsDecodeBudget(uint64_t bytes) { return bytes <= DecodeBudgetBytes(); }

uint64_t FrameDecodeBytes(const CDicomHeader& header)
{
    const uint64_t pixels = uint64_t(header.m_nRows) * header.m_nColumns;
    const uint64_t samples = uint64_t(std::max(1, EncapsulatedFrameSamples(header)));
    return 2 * EncapsulatedFrameSize(header) + pixels * 4 * samples;
}
