/*
 * Builds a 16-bit grey image into the bytes of a one-strip TIFF and reads such files back into a
 * new image. Writing assembles the whole file in memory, in file order, and passes it on to be
 * stored only once it is complete. Reading runs through header, directory, next-directory offset
 * and samples, and gives null at the first thing that does not fit. The file position carries the
 * reader from one part to the next, so its reads and seeks must keep their order.
 */
#include "imaging/tiff16file.h"

#include "imaging/mcimage.h"
#include "platform/replacefile.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by
    // 24 would not fit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The value field of an entry: SHORT values sit in its first two bytes.
uint32_t EntryValue(const unsigned char* e)
{
    // An entry is 12 bytes: tag at 0, type at 2, value count at 4, value or offset at 8.
    const uint16_t type = Le16(e + 2);
    return type == 3 ? Le16(e + 8) : Le32(e + 8);
}

void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
void PutEntry(QByteArray& b, uint16_t tag, uint16_t type, uint32_t value)
{
    Put16(b, tag);
    Put16(b, type);
    Put32(b, 1);
    Put32(b, value);   // a SHORT in the low two bytes, the other two zero
}

// Signed samples add an eleventh entry, SampleFormat 2, so that other readers do not take -1024
// for 64512; unsigned files keep the ten-entry layout.
uint32_t SamplesOffset(bool isSigned) { return (isSigned ? 11 : 10) * 12 + 14; }

}  // namespace

QByteArray Tiff16FileBytes(const MCImage* image)
{
    if (!image || !image->GetBlock() || image->GetBitsPerPixel() != 16)
        return {};
    const uint32_t w = image->GetWidth(), h = image->GetHeight();
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF)
        return {};
    const bool isSigned = image->IsSigned();
    // Header 8, entry count 2, 12 per entry and next offset 4: the samples start at byte 134 for
    // ten entries, 146 for eleven.
    const uint32_t samplesOffset = SamplesOffset(isSigned);
    const uint64_t sampleBytes = uint64_t(w) * h * 2;
    // File offsets and the strip's byte count are 32-bit fields. A side of 46,341 passes the test
    // above, but its square takes 4,294,976,562 bytes and is refused here.
    if (sampleBytes > 0xFFFFFFFFu - samplesOffset)
        return {};
    QByteArray b;
    b.reserve(qsizetype(samplesOffset + sampleBytes));
    b.append("II", 2);
    Put16(b, 42);
    Put32(b, 8);
    // This count, the entries below and SamplesOffset must change together, or the strip offset no
    // longer points at the first sample.
    Put16(b, isSigned ? 11 : 10);
    PutEntry(b, 254, 4, 0);
    PutEntry(b, 256, 3, w);
    PutEntry(b, 257, 3, h);
    PutEntry(b, 258, 3, 16);
    PutEntry(b, 259, 3, 1);
    PutEntry(b, 262, 3, 1);
    PutEntry(b, 273, 3, samplesOffset);
    PutEntry(b, 277, 3, 1);
    // RowsPerStrip equal to the height makes the whole picture one strip, so a single offset and a
    // single byte count describe it.
    PutEntry(b, 278, 3, h);
    PutEntry(b, 279, 4, uint32_t(sampleBytes));
    if (isSigned)
        PutEntry(b, 339, 3, 2);   // entries stay in ascending tag order
    Put32(b, 0);
    // Copied as one run of w * h words, so the block must hold its rows without padding and the
    // low byte first, as "II" promises.
    b.append(reinterpret_cast<const char*>(image->GetPixels()), qsizetype(sampleBytes));
    return b;
}

bool WriteTiff16File(const QString& path, const MCImage* image)
{
    const QByteArray bytes = Tiff16FileBytes(image);
    // An image that cannot be written gives no bytes, and the && then leaves the file at path
    // untouched.
    return !bytes.isEmpty() && WriteFileReplacing(path, bytes);
}

MCImage* ReadTiff16File(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    unsigned char header[8];
    if (f.read(reinterpret_cast<char*>(header), 8) != 8)
        return nullptr;
    if (header[0] != 'I' || header[1] != 'I' || Le16(header + 2) != 42)
        return nullptr;
    const uint32_t ifd = Le32(header + 4);
    // With a directory offset of 0 reading simply goes on at byte 8, right behind the header.
    if (ifd != 0 && !f.seek(ifd))
        return nullptr;
    unsigned char countBytes[2];
    if (f.read(reinterpret_cast<char*>(countBytes), 2) != 2)
        return nullptr;
    const uint16_t count = Le16(countBytes);
    if (count == 0)
        return nullptr;
    // The count is 16 bits wide, so a false one costs at most 786,420 bytes here.
    std::vector<unsigned char> entries(size_t(count) * 12);
    if (f.read(reinterpret_cast<char*>(entries.data()), qint64(entries.size())) != qint64(entries.size()))
        return nullptr;
    // These values stand for absent entries: a missing size or BitsPerSample fails the checks
    // below, a missing photometric entry passes.
    uint32_t width = 0, height = 0, bits = 1, photometric = 1, stripOffset = 0, strips = 1;
    // Absent Compression and SamplesPerPixel take the TIFF defaults (none, one sample), as other
    // writers of 16-bit grey files leave them out.
    uint32_t compression = 1, samples = 1, sampleFormat = 1;
    // Entries may come in any order; unknown tags are skipped, and of a repeated tag the last one
    // counts.
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char* e = entries.data() + size_t(i) * 12;
        const uint32_t value = EntryValue(e);
        switch (Le16(e)) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258: bits = value; break;
        case 259: compression = value; break;
        case 262: photometric = value; break;
        case 273:
            stripOffset = Le32(e + 8);
            strips = Le32(e + 4);
            break;
        case 277: samples = value; break;
        case 339: sampleFormat = value; break;
        default: break;
        }
    }
    if (width == 0 || height == 0 || bits != 16 || compression != 1 || samples != 1 || photometric > 1 ||
        (sampleFormat != 1 && sampleFormat != 2))   // floats and the rest are not 16-bit integers
        return nullptr;
    // The next-directory offset lies directly behind the entries, so it has to be read before any
    // seek to the samples.
    unsigned char nextBytes[4];
    if (f.read(reinterpret_cast<char*>(nextBytes), 4) != 4)
        return nullptr;
    const uint32_t next = Le32(nextBytes);
    if (next == 0) {
        if (stripOffset != 0) {
            if (!f.seek(stripOffset))
                return nullptr;
            if (strips > 1) {
                // The entry points at the table of strip offsets; the strips follow one another.
                unsigned char first[4];
                if (f.read(reinterpret_cast<char*>(first), 4) != 4)
                    return nullptr;
                if (Le32(first) != 0 && !f.seek(Le32(first)))
                    return nullptr;
            }
        }
    } else if (!f.seek(f.pos() + next)) {
        return nullptr;
    }
    const uint64_t bytes = uint64_t(width) * height * 2;
    if (bytes > uint64_t(f.size()))   // never allocate more than the file could hold
        return nullptr;
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The samples are taken as one run from the current position; a file that ends early gives
    // null, not a partly filled image.
    if (f.read(reinterpret_cast<char*>(pixels.data()), qint64(bytes)) != qint64(bytes))
        return nullptr;
    auto* image = new (std::nothrow) MCImage(pixels.data(), width, height, 16, sampleFormat == 2, 0, 0);
    // An image left without its block is deleted here, so callers have only null to test for;
    // otherwise the new image is theirs to delete.
    if (image && !image->GetBlock()) {
        delete image;
        return nullptr;
    }
    return image;
}
