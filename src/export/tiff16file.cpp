/*
 * Reads a 16-bit grey TIFF in one pass: the 8-byte header gives the position of the entry table,
 * the entries give size and format, and the pixel bytes are then read as one block. Le16 and Le32
 * build numbers from the file's little-endian bytes, and EntryValue picks the right width for an
 * entry. The file position carries state from step to step, so the order of the reads matters. A
 * failed check or a short read returns null.
 */
#include "export/tiff16file.h"

#include "imaging/mcimage.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
    // by 24, would not fit in a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The value field of an entry: SHORT values sit in its first two bytes.
uint32_t EntryValue(const unsigned char* e)
{
    const uint16_t type = Le16(e + 2);
    return type == 3 ? Le16(e + 8) : Le32(e + 8);
}

}  // namespace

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
    if (ifd != 0 && !f.seek(ifd))
        return nullptr;
    unsigned char countBytes[2];
    if (f.read(reinterpret_cast<char*>(countBytes), 2) != 2)
        return nullptr;
    const uint16_t count = Le16(countBytes);
    if (count == 0)
        return nullptr;
    // An entry takes 12 bytes: tag at 0, type at 2, count at 4 and value at 8. The 16-bit count
    // limits the table to 786,420 bytes, so it is read whole.
    std::vector<unsigned char> entries(size_t(count) * 12);
    if (f.read(reinterpret_cast<char*>(entries.data()), qint64(entries.size())) != qint64(entries.size()))
        return nullptr;
    uint32_t width = 0, height = 0, bits = 1, photometric = 1, stripOffset = 0, strips = 1;
    // Absent Compression and SamplesPerPixel take the TIFF defaults (none, one sample), as other
    // writers of 16-bit grey files leave them out.
    uint32_t compression = 1, samples = 1;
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
        default: break;
        }
    }
    // bits starts at 1, so a file without tag 258 is refused here.
    if (width == 0 || height == 0 || bits != 16 || compression != 1 || samples != 1 || photometric > 1)
        return nullptr;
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
    // 50000 x 50000 pixels need 5,000,000,000 bytes, more than 32 bits hold, hence the widening
    // before the first product.
    const uint64_t bytes = uint64_t(width) * height * 2;
    if (bytes > uint64_t(f.size()))   // never allocate more than the file could hold
        return nullptr;
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (f.read(reinterpret_cast<char*>(pixels.data()), qint64(bytes)) != qint64(bytes))
        return nullptr;
    auto* image = new (std::nothrow) MCImage(pixels.data(), width, height, 16, false, 0, 0);
    // A null from the nothrow new passes through as the result, while an image without a pixel
    // block is deleted here. Otherwise the caller owns the image.
    if (image && !image->GetBlock()) {
        delete image;
        return nullptr;
    }
    return image;
}
