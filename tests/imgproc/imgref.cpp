/*
 * Builds seeded test images and selections, hands them with our results to a numpy program, and
 * checks every pixel of ours against what that program wrote. Add turns a case into .npy files and
 * a JSON entry in a scratch directory, Run writes cases.json and starts one python process, and
 * Compare reads each answer back. The JSON entries, the kept records and the file names are tied
 * by position: record i owns the files whose names start with c followed by i. Sweep drives all of
 * this over formats, sizes and selections, so cases must be added before the single Run that ends
 * the batch.
 */
#include "imgref.h"

#include "platform/memory.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace imgref {

namespace {

// SplitMix64: the state moves by a fixed odd constant and the output is a mix of it. Unsigned
// overflow wraps by definition, so a seed gives the same sequence on every platform.
struct Rng {
    uint64_t s;
    uint64_t Next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included. The span is computed in 64 bits, so even the full int32 range does
    // not overflow: -1024 to 3071 gives a modulus of 4096 and an offset of 0 to 4095.
    int32_t In(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint64_t(int64_t(hi) - lo + 1)); }
};

struct Range {
    int32_t lo;
    int32_t hi;
};

// The inclusive value range that MakeImage draws from and also writes into the header as minimum
// and maximum. The 8-bit and colour formats share the default, where the range applies to one
// byte.
Range RangeOf(Format f)
{
    switch (f) {
    case Format::Signed16: return {-1024, 3071};
    case Format::Unsigned12: return {0, 4095};
    case Format::Unsigned16: return {0, 65535};
    default: return {0, 255};
    }
}

unsigned BitsOf(Format f)
{
    switch (f) {
    case Format::Gray8:
    case Format::Palette8: return 8;
    case Format::RGB24: return 24;
    case Format::RGB32: return 32;
    default: return 16;
    }
}

// The byte length of the palette stored in a block, used for writing and for comparing it. An
// 8-bit image has 256 entries of 4 bytes, a 16-bit one as many as its header says (10 entries give
// 40 bytes), and colour images have none.
uint32_t PaletteBytes(const MCImageBlock* b)
{
    const MCImageHeader h = MCImageHeader::Read(b);
    if (h.bitsPerPixel == 8)
        return 1024;
    if (h.bitsPerPixel == 16)
        return 4 * h.paletteEntries;
    return 0;
}

// numpy's version 1.0 file: magic, header dict padded to 64 bytes, raw data.
QByteArray Npy(const char* descr, const std::vector<std::size_t>& shape, const void* data, std::size_t bytes)
{
    // Every dimension is written with a trailing comma and space, then trimmed. Shape {47, 61}
    // becomes "47, 61", while a single {9} keeps its comma as "9,", because Python reads (9) as a
    // number and not a tuple. The shape needs at least one dimension.
    std::string dims;
    for (std::size_t s : shape) dims += std::to_string(s) + ", ";
    if (shape.size() > 1)
        dims.resize(dims.size() - 2);
    else
        dims.resize(dims.size() - 1);
    // The 10 counts the 8 bytes of magic and version plus the 2 length bytes, and the 1 the
    // closing newline, so the pixel data starts at a multiple of 64.
    std::string header = std::string("{'descr': '") + descr + "', 'fortran_order': False, 'shape': (" + dims + "), }";
    while ((10 + header.size() + 1) % 64) header += ' ';
    header += '\n';
    // The length is given explicitly because the version ends in a zero byte, at which a plain C
    // string would stop.
    QByteArray out("\x93NUMPY\x01\x00", 8);
    // The length covers the dict, its padding and the newline, and is stored low byte first
    // whatever the host's order.
    const uint16_t len = uint16_t(header.size());
    out.append(char(len & 0xFF));
    out.append(char(len >> 8));
    out.append(header.data(), qsizetype(header.size()));
    out.append(static_cast<const char*>(data), qsizetype(bytes));
    return out;
}

// Serves two ends: Add sends these fields to the reference as part of the case, and Compare looks
// up in them whatever header fields the reference states. A key renamed here must be renamed on
// the python side too.
QJsonObject HeaderJson(const MCImage& image)
{
    const MCImageHeader h = MCImageHeader::Read(image.GetBlock());
    QJsonObject o;
    o["width"] = double(h.width);
    o["height"] = double(h.height);
    o["bits"] = h.bitsPerPixel;
    o["monochrome1"] = h.monochrome1;
    o["signed"] = h.isSigned;
    o["kind"] = h.kind;
    o["pixelBytes"] = double(h.pixelBytes);
    o["windowCenter"] = h.windowCenter;
    o["windowWidth"] = h.windowWidth;
    o["minimum"] = h.minimum;
    o["maximum"] = h.maximum;
    o["paletteEntries"] = double(h.paletteEntries);
    o["paletteIndex"] = image.GetPaletteIndex();
    return o;
}

// One pixel's value(s) for a failure message.
std::string PixelText(const unsigned char* px, unsigned bits, bool isSigned, std::size_t i)
{
    std::ostringstream s;
    if (bits == 8) {
        // The cast to int makes the stream print a number; an unsigned char would come out as a
        // character.
        s << int(px[i]);
    } else if (bits == 16) {
        uint16_t v;
        // Copied bytewise, since the pixel pointer carries no promise of 16-bit alignment. The
        // same bits print as -37 when signed and 65499 when not.
        std::memcpy(&v, px + 2 * i, 2);
        s << (isSigned ? int(int16_t(v)) : int(v));
    } else {
        const unsigned n = bits / 8;
        s << '(';
        for (unsigned c = 0; c < n; ++c) s << (c ? "," : "") << int(px[n * i + c]);
        s << ')';
    }
    return s.str();
}

}  // namespace

const std::vector<Format>& AllFormats()
{
    static const std::vector<Format> all{Format::Gray8,      Format::Palette8,   Format::Signed16, Format::Unsigned12,
                                         Format::Unsigned16, Format::RGB24,      Format::RGB32};
    return all;
}

const char* FormatName(Format f)
{
    switch (f) {
    case Format::Gray8: return "gray8";
    case Format::Palette8: return "palette8";
    case Format::Signed16: return "s16";
    case Format::Unsigned12: return "u12";
    case Format::Unsigned16: return "u16";
    case Format::RGB24: return "rgb24";
    case Format::RGB32: return "rgb32";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new format is left out.
    return "?";
}

// Only 61 x 47 reaches 8 in both directions, so it alone gets the flat patch and the step from
// MakeImage. The others exercise borders, where a filter window is larger than the image.
const std::vector<Size>& AllSizes()
{
    static const std::vector<Size> all{{1, 9}, {9, 1}, {2, 9}, {9, 2}, {3, 3}, {61, 47}};
    return all;
}

// The same arguments give the same image. Each pixel starts random and is then overwritten in a
// fixed order: flat patch, step, and for grey formats the two end values, so the later ones win.
MCImage MakeImage(Format f, uint32_t w, uint32_t h, uint64_t seed)
{
    // Format and size enter the seed, so images of one sweep differ in more than their dimensions.
    Rng rng{seed * 7919 + uint64_t(f) * 104729 + w * 31 + h};
    const Range r = RangeOf(f);
    const unsigned bits = BitsOf(f);
    const std::size_t count = std::size_t(w) * h;
    const bool isSigned = f == Format::Signed16;
    // For 61 x 47 the flat patch covers columns 15 to 30 and rows 11 to 23, both ends included.
    auto inFlat = [&](uint32_t x, uint32_t y) {
        return w >= 8 && h >= 8 && x >= w / 4 && x <= w / 2 && y >= h / 4 && y <= h / 2;
    };
    // The step: the bottom-right quadrant, its left half at the minimum and its right half at the maximum.
    auto stepValue = [&](uint32_t x, uint32_t y, int32_t& v) {
        // The size test must come first: the arithmetic is unsigned, and 3 * w / 4 - 4 would wrap
        // for a very narrow image. At 61 x 47 the step starts at column 41 and row 35.
        if (w < 8 || h < 8 || x < 3 * w / 4 - 4 || y < 3 * h / 4)
            return false;
        // At 61 x 47 columns 41 to 47 get the minimum and 48 to 60 the maximum, a hard vertical
        // edge. Outside the step v is left as it was.
        v = x < 3 * w / 4 + 3 ? r.lo : r.hi;
        return true;
    };
    std::vector<unsigned char> px(count * (bits / 8));
    if (bits <= 16) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                // Drawn even for pixels that are overwritten below, so the random sequence does
                // not depend on where the patch and the step lie.
                int32_t v = rng.In(r.lo, r.hi);
                if (inFlat(x, y))
                    v = isSigned ? -37 : (r.lo + r.hi) / 3;
                stepValue(x, y, v);
                // The first two pixels pin both ends of the range, so the minimum and maximum in
                // the header really occur. An image of one pixel keeps its random value.
                if (i == 0 && count > 1) v = r.lo;
                if (i == 1) v = r.hi;
                if (bits == 8) {
                    px[i] = uint8_t(v);
                } else {
                    // The conversion keeps the low 16 bits, so -37 is stored as 65499 and reads
                    // back as -37 through int16_t.
                    const uint16_t s = uint16_t(v);
                    std::memcpy(&px[2 * i], &s, 2);
                }
            }
    } else {
        const unsigned n = bits / 8;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                for (unsigned c = 0; c < n; ++c) px[n * i + c] = uint8_t(rng.Next());
                int32_t v;
                if (inFlat(x, y)) {
                    px[n * i] = 100;
                    px[n * i + 1] = 50;
                    px[n * i + 2] = 200;
                } else if (stepValue(x, y, v)) {
                    // Only the first three channels are set, here and in the flat patch. The
                    // fourth byte of a 32-bit pixel stays random, so an operation that overwrites
                    // it is noticed.
                    px[n * i] = px[n * i + 1] = px[n * i + 2] = uint8_t(v);
                }
            }
    }
    MCImage image(px.data(), w, h, int(bits), isSigned, 0, 0);
    MCImageBlock* b = image.GetBlock();
    // This is a copy of the header; the changes below reach the block only through the Write at
    // the end.
    MCImageHeader hd = MCImageHeader::Read(b);
    hd.minimum = r.lo;
    hd.maximum = r.hi;
    if (bits == 16) {
        // The window spans the whole range: -1024 to 3071 gives centre 1024 and width 4096, and 0
        // to 65535 gives 32768 and 65536.
        hd.windowCenter = (r.lo + r.hi + 1) / 2;
        hd.windowWidth = r.hi - r.lo + 1;
    }
    if (f == Format::Palette8) {
        hd.kind = MCImageKindPalette8;
        unsigned char* pal = GetImageBlockPalette(b);
        for (int e = 0; e < 256; ++e) {
            pal[4 * e] = uint8_t(rng.Next());
            pal[4 * e + 1] = uint8_t(rng.Next());
            // The third byte runs with the index, so all 256 entries differ and a mixed-up index
            // always shows as another colour.
            pal[4 * e + 2] = uint8_t(e);
            pal[4 * e + 3] = 0;
        }
        image.SetPaletteIndex(-1);
    }
    hd.Write(b);
    return image;
}

MCImage FromValues(uint32_t w, uint32_t h, int bits, bool isSigned, const std::vector<int32_t>& values, int32_t lo,
                   int32_t hi)
{
    // Values per pixel: one for grey, 3 or 4 for colour. A 2 x 2 image of 24 bits therefore takes
    // 12 values.
    const std::size_t per = bits > 16 ? std::size_t(bits / 8) : 1;
    EXPECT_EQ(values.size(), std::size_t(w) * h * per) << "values for a " << w << "x" << h << "x" << bits << " image";
    std::vector<unsigned char> px(std::size_t(w) * h * std::size_t(bits / 8));
    // Bounded by the values and by the buffer, because a wrong count is only reported above and
    // does not stop the function. Surplus values are dropped and absent ones stay zero.
    for (std::size_t i = 0; i < values.size() && i * (bits == 16 ? 2 : 1) < px.size(); ++i) {
        if (bits == 16) {
            const uint16_t v = uint16_t(values[i]);
            std::memcpy(&px[2 * i], &v, 2);
        } else {
            px[i] = uint8_t(values[i]);
        }
    }
    MCImage image(px.data(), w, h, bits, isSigned, 0, 0);
    if (image.GetBlock()) {
        MCImageHeader hd = MCImageHeader::Read(image.GetBlock());
        hd.minimum = lo;
        hd.maximum = hi;
        hd.Write(image.GetBlock());
    }
    return image;
}

// Undoes FromValues: 16-bit samples are sign-extended when the image is signed, so a table can be
// compared with the numbers it was written in.
std::vector<int32_t> ValuesOf(const MCImage* image)
{
    std::vector<int32_t> out;
    if (!image || !image->GetBlock())
        return out;
    const int bits = image->GetBitsPerPixel();
    const std::size_t n = std::size_t(image->GetWidth()) * image->GetHeight() * (bits > 16 ? std::size_t(bits / 8) : 1);
    const unsigned char* px = image->GetPixels();
    for (std::size_t i = 0; i < n; ++i) {
        if (bits == 16) {
            uint16_t v;
            std::memcpy(&v, px + 2 * i, 2);
            out.push_back(image->IsSigned() ? int32_t(int16_t(v)) : int32_t(v));
        } else {
            out.push_back(px[i]);
        }
    }
    return out;
}

// Builds the region by hand: the mask first, then the count and the box derived from it, so the
// three agree. The same arguments give the same selection.
std::unique_ptr<MCRegion> MakeSelection(uint32_t w, uint32_t h, uint64_t seed)
{
    Rng rng{seed * 6151 + w * 131 + h};
    auto region = std::make_unique<MCRegion>();
    region->Reset(int32_t(w), int32_t(h));
    const std::size_t count = std::size_t(w) * h;
    auto* mask = static_cast<uint8_t*>(VLAlloc(count));
    static const uint8_t others[] = {1, 64, 127, 254};
    for (std::size_t i = 0; i < count; ++i) {
        // Of 100 draws about 45 are inside, 20 edge, 27 outside and 8 one of the other bytes; 92
        // to 99 modulo 4 hits each of those four twice.
        const uint64_t k = rng.Next() % 100;
        mask[i] = k < 45 ? kRegionInside : k < 65 ? kRegionEdge : k < 92 ? kRegionOutside : others[k % 4];
    }
    // Every small grid still holds an edge, an unselected and an inside pixel.
    const uint8_t firsts[] = {kRegionEdge, kRegionOutside, kRegionInside};
    for (std::size_t i = 0; i < 3 && i < count; ++i) mask[i] = firsts[i];
    region->mask = mask;
    int32_t selected = 0;
    // Starts inverted, so the first selected pixel sets all four sides. Right and bottom are the
    // last selected column and row, not one past them.
    MCRegionRect box{int32_t(w), int32_t(h), -1, -1};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = mask[std::size_t(y) * w + x];
            // Selected means exactly the inside or the edge value. A byte such as 254 counts as
            // unselected, and Compare applies the same test.
            if (v != kRegionInside && v != kRegionEdge)
                continue;
            ++selected;
            box.left = std::min(box.left, int32_t(x));
            box.top = std::min(box.top, int32_t(y));
            box.right = std::max(box.right, int32_t(x));
            box.bottom = std::max(box.bottom, int32_t(y));
        }
    region->pixelCount = selected;
    region->box = box;
    // Three corners of the box stand in for an outline; the points do not trace the mask.
    region->AppendOutlinePoint(QPoint(box.left, box.top));
    region->AppendOutlinePoint(QPoint(box.right, box.top));
    region->AppendOutlinePoint(QPoint(box.right, box.bottom));
    return region;
}

// The state of one batch. Run replaces the whole object, which empties it in one step.
struct Reference::Impl {
    // What Compare needs once the caller's objects may be gone: our image, owned here, and copies
    // of the source and of the mask.
    struct Rec {
        std::string label;
        std::unique_ptr<MCImage> ours;
        MCImage source;
        std::vector<uint8_t> mask;   // empty: no selection
        unsigned checks = kFrame;
    };
    vltest::ScratchDir dir;
    QJsonArray cases;
    std::vector<Rec> recs;

    // Reports its own failure with the file name, so callers only have to stop.
    bool Write(const QString& name, const QByteArray& bytes)
    {
        if (vltest::WriteFileBytes(dir.file(name), bytes))
            return true;
        ADD_FAILURE() << "cannot write " << name.toStdString();
        return false;
    }
    bool Compare(const Rec& rec, const QString& id);
};

Reference::Reference() : d(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Reference::~Reference() = default;
std::size_t Reference::size() const { return d->recs.size(); }

void Reference::Add(const std::string& label, const MCImage& source, const MCRegion* selection,
                    const std::string& op, const std::string& args, MCImage* ours, unsigned checks)
{
    Impl::Rec rec;
    rec.label = label;
    // Adopted before any check, so our image is freed on every early return as well.
    rec.ours.reset(ours);
    rec.source = source;
    rec.checks = checks;
    // The number the record will get. After an early return nothing was recorded, so the next case
    // reuses the id and writes its files anew.
    const QString id = QStringLiteral("c%1").arg(d->recs.size());
    QJsonParseError err{};
    const QJsonDocument argsDoc = QJsonDocument::fromJson(QByteArray::fromStdString(args), &err);
    if (!argsDoc.isObject()) {
        ADD_FAILURE() << label << ": arguments are not a JSON object: " << args;
        return;
    }
    const MCImageBlock* b = source.GetBlock();
    if (!b) {
        ADD_FAILURE() << label << ": the reference needs a source with pixels";
        return;
    }
    QJsonObject c = HeaderJson(source);
    c["id"] = id;
    c["label"] = QString::fromStdString(label);
    c["op"] = QString::fromStdString(op);
    c["args"] = argsDoc.object();

    const MCImageHeader h = MCImageHeader::Read(b);
    const std::size_t w = h.width, ht = h.height;
    const unsigned char* px = GetImageBlockPixels(b);
    QByteArray npy;
    // The shape is height first, as numpy counts rows before columns: an image 9 wide and 1 high
    // is (1, 9). The "<" marks 16-bit samples as little-endian, and the bytes go out as they lie
    // in memory.
    switch (h.bitsPerPixel) {
    case 8: npy = Npy("|u1", {ht, w}, px, w * ht); break;
    case 16: npy = Npy(h.isSigned ? "<i2" : "<u2", {ht, w}, px, 2 * w * ht); break;
    case 24: npy = Npy("|u1", {ht, w, 3}, px, 3 * w * ht); break;
    case 32: npy = Npy("|u1", {ht, w, 4}, px, 4 * w * ht); break;
    default: ADD_FAILURE() << label << ": no reference for " << int(h.bitsPerPixel) << " bits"; return;
    }
    if (!d->Write(id + ".src.npy", npy))
        return;
    c["source"] = id + ".src.npy";
    const uint32_t palBytes = PaletteBytes(b);
    if (palBytes) {
        // One row of 4 bytes per entry, so the 1024 bytes of an 8-bit palette become shape (256,
        // 4).
        if (!d->Write(id + ".pal.npy", Npy("|u1", {palBytes / 4, 4}, GetImageBlockPalette(b), palBytes)))
            return;
        c["palette"] = id + ".pal.npy";
    }
    // The selection as the processor keeps it: a region it drops selects every pixel.
    MCImageProcessor kept(const_cast<MCImage*>(&source), const_cast<MCRegion*>(selection));
    if (kept.GetSelection()) {
        const MCRegion* s = kept.GetSelection();
        // The copy below reads w * ht mask bytes, which is right only when the region has the
        // image's grid.
        if (std::size_t(s->width) != w || std::size_t(s->height) != ht) {
            ADD_FAILURE() << label << ": the selection's grid is not the image's";
            return;
        }
        // An empty mask in the record means no selection, so it is filled only when the processor
        // kept the region.
        rec.mask.assign(s->mask, s->mask + w * ht);
        if (!d->Write(id + ".mask.npy", Npy("|u1", {ht, w}, rec.mask.data(), rec.mask.size())))
            return;
        c["mask"] = id + ".mask.npy";
    }
    // Both lists grow together, and only after every file was written; Run relies on record i
    // being case c followed by i.
    d->cases.append(c);
    d->recs.push_back(std::move(rec));
}

// Checks one case from coarse to fine. A missing result or a wrong size ends it at once, since
// later steps index by that size; after that pixels, frame and header are all examined, so one run
// shows every kind of difference.
bool Reference::Impl::Compare(const Rec& rec, const QString& id)
{
    const QByteArray metaBytes = vltest::ReadFileBytes(dir.file(id + ".out.json"));
    const QJsonObject meta = QJsonDocument::fromJson(metaBytes).object();
    // Bytes that are empty or not a JSON object also end up here as an empty object.
    if (meta.isEmpty()) {
        ADD_FAILURE() << rec.label << ": the reference wrote no result";
        return false;
    }
    const MCImage* ours = rec.ours.get();
    // The reference can state that an operation gives no image; then ours must be null, and there
    // is nothing further to compare.
    if (meta.value("none").toBool()) {
        EXPECT_EQ(ours, nullptr) << rec.label << ": the reference gives no image";
        return ours == nullptr;
    }
    if (!ours || !ours->GetBlock()) {
        ADD_FAILURE() << rec.label << ": we gave no image, the reference one";
        return false;
    }
    const MCImageHeader oh = MCImageHeader::Read(ours->GetBlock());
    const MCImageHeader sh = MCImageHeader::Read(rec.source.GetBlock());
    const unsigned bits = unsigned(meta.value("bits").toInt());
    const uint32_t w = uint32_t(meta.value("width").toInt()), h = uint32_t(meta.value("height").toInt());
    if (oh.bitsPerPixel != bits || oh.width != w || oh.height != h) {
        ADD_FAILURE() << rec.label << ": ours is " << oh.width << "x" << oh.height << "x" << int(oh.bitsPerPixel)
                      << ", the reference " << w << "x" << h << "x" << bits;
        return false;
    }
    bool ok = true;
    const QByteArray expected = vltest::ReadFileBytes(dir.file(id + ".out"));
    const unsigned bpp = bits / 8;
    const std::size_t count = std::size_t(w) * h;
    const unsigned char* op = GetImageBlockPixels(ours->GetBlock());
    const unsigned char* sp = GetImageBlockPixels(rec.source.GetBlock());
    // Source and result can be compared pixel by pixel only on the same grid and depth. For an
    // operation that changes either, the source checks below are skipped.
    const bool sameGeometry = oh.width == sh.width && oh.height == sh.height && oh.bitsPerPixel == sh.bitsPerPixel;
    // Must precede the loop, which reads count * bpp bytes of the expected data.
    if (std::size_t(expected.size()) != count * bpp) {
        ADD_FAILURE() << rec.label << ": the reference wrote " << expected.size() << " bytes";
        return false;
    }
    // Every pixel; the first few that differ are named.
    std::size_t bad = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::memcmp(op + bpp * i, expected.constData() + bpp * i, bpp) == 0)
            continue;
        // Every differing pixel is counted but only the first six are described. The position
        // comes from the index: 130 in a row of 61 is column 8, row 2.
        if (bad++ < 6) {
            first << "\n  (" << i % w << "," << i / w << "): ours "
                  << PixelText(op, bits, oh.isSigned, i) << ", reference "
                  << PixelText(reinterpret_cast<const unsigned char*>(expected.constData()), bits, oh.isSigned, i);
            if (sameGeometry)
                first << ", source " << PixelText(sp, bits, sh.isSigned, i);
            if (!rec.mask.empty())
                first << ", mask " << int(rec.mask[i]);
        }
    }
    if (bad) {
        ADD_FAILURE() << rec.label << ": " << bad << " of " << count << " pixels differ from the reference"
                      << first.str();
        ok = false;
    }
    // The frame, against the source alone.
    if ((rec.checks & kUnselectedKept) && !rec.mask.empty() && sameGeometry) {
        std::size_t changed = 0;
        // Compares whole pixels, so in a 32-bit image the fourth byte of an unselected pixel
        // counts too.
        for (std::size_t i = 0; i < count; ++i)
            if (rec.mask[i] != kRegionInside && rec.mask[i] != kRegionEdge && std::memcmp(op + bpp * i, sp + bpp * i, bpp))
                ++changed;
        EXPECT_EQ(changed, 0u) << rec.label << ": unselected pixels changed";
        ok = ok && changed == 0;
    }
    if ((rec.checks & kFourthByteKept) && bits == 32 && sameGeometry) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < count; ++i) changed += op[4 * i + 3] != sp[4 * i + 3];
        EXPECT_EQ(changed, 0u) << rec.label << ": fourth bytes changed";
        ok = ok && changed == 0;
    }
    // A header stated by the reference takes the place of the comparison with the source, whatever
    // the check flags say. Only the fields it names are looked at.
    if (meta.contains("header")) {
        const QJsonObject want = meta.value("header").toObject();
        const QJsonObject got = HeaderJson(*ours);
        for (auto it = want.begin(); it != want.end(); ++it) {
            EXPECT_EQ(got.value(it.key()).toDouble(), it.value().toDouble()) << rec.label << ": header field " << it.key().toStdString();
            ok = ok && got.value(it.key()).toDouble() == it.value().toDouble();
        }
        if (meta.contains("palette")) {
            const QByteArray pal = vltest::ReadFileBytes(dir.file(meta.value("palette").toString()));
            const uint32_t n = PaletteBytes(ours->GetBlock());
            // The sizes are compared first, so memcmp never reads past the shorter palette.
            const bool same = uint32_t(pal.size()) == n && std::memcmp(pal.constData(), GetImageBlockPalette(ours->GetBlock()), n) == 0;
            EXPECT_TRUE(same) << rec.label << ": palette differs from the reference";
            ok = ok && same;
        }
    } else if (rec.checks & kHeaderKept) {
        const MCImageBlock* ob = ours->GetBlock();
        const MCImageBlock* sb = rec.source.GetBlock();
        const bool header = std::memcmp(BlockBytes(ob), BlockBytes(sb), kImageBlockHeaderBytes) == 0;
        const uint32_t n = PaletteBytes(sb);
        // The two lengths must match before the bytes are compared, and with no palette on either
        // side there is nothing to read.
        const bool palette = PaletteBytes(ob) == n &&
                             (n == 0 || std::memcmp(GetImageBlockPalette(ob), GetImageBlockPalette(sb), n) == 0);
        EXPECT_TRUE(header) << rec.label << ": header differs from the source's";
        EXPECT_TRUE(palette) << rec.label << ": palette differs from the source's";
        EXPECT_EQ(ours->GetPaletteIndex(), rec.source.GetPaletteIndex()) << rec.label << ": palette index";
        ok = ok && header && palette && ours->GetPaletteIndex() == rec.source.GetPaletteIndex();
    }
    return ok;
}

bool Reference::Run()
{
    // An empty batch passes without starting python.
    if (d->recs.empty())
        return true;
    QJsonObject root;
    root["cases"] = d->cases;
    bool ok = d->Write("cases.json", QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (ok) {
        const vltest::ToolResult r = vltest::RunTool(
            "/usr/bin/python3", {vltest::SourceDir() + "/tests/imgproc/imgref/run.py", d->dir.path()}, 300000);
        if (r.exitCode != 0) {
            ADD_FAILURE() << "the numpy reference failed (exit " << r.exitCode << "): " << r.err.toStdString();
            ok = false;
        } else {
            // Compare stands before the && so that it runs for each record; the other way round
            // the first failure would hide the rest.
            for (std::size_t i = 0; i < d->recs.size(); ++i)
                ok = d->Compare(d->recs[i], QStringLiteral("c%1").arg(i)) && ok;
        }
    }
    // Drops the records, our images and the scratch directory after success and failure alike. The
    // next batch numbers its cases from c0 again.
    d = std::make_unique<Impl>();
    return ok;
}

// An operation without a format list yields 7 formats x 6 sizes x 2 selections = 84 cases. All are
// collected first, so python starts once however many operations there are.
bool Sweep(const std::vector<SweepOp>& ops)
{
    Reference ref;
    const auto& sizes = AllSizes();
    for (Format f : AllFormats())
        for (std::size_t si = 0; si < sizes.size(); ++si) {
            const Size sz = sizes[si];
            const MCImage image = MakeImage(f, sz.width, sz.height, si + 1);
            const std::unique_ptr<MCRegion> region = MakeSelection(sz.width, sz.height, si + 1);
            for (int withSelection = 0; withSelection < 2; ++withSelection)
                for (const SweepOp& op : ops) {
                    if (!op.formats.empty() && std::find(op.formats.begin(), op.formats.end(), f) == op.formats.end())
                        continue;
                    // Each operation works on its own copy, while image stays as the pattern that
                    // the copy is compared with afterwards.
                    MCImage source(image);
                    MCImageProcessor p(&source, withSelection ? region.get() : nullptr);
                    // A raw owning pointer until Add adopts it below; the checks in between only
                    // report and do not return.
                    MCImage* ours = op.run(p);
                    // Operations keep no state: a second call gives an equal, independent image.
                    const std::unique_ptr<MCImage> again(op.run(p));
                    // Either both calls give an image or neither does. With pixels, the blocks
                    // must be different memory with the same bytes, header included.
                    bool same = !ours == !again;
                    if (same && ours && ours->GetBlock())
                        same = again->GetBlock() && ours->GetBlock() != again->GetBlock() &&
                               ours->GetBlockSize() == again->GetBlockSize() &&
                               std::memcmp(ours->GetBlock(), again->GetBlock(), ours->GetBlockSize()) == 0;
                    const std::string label = op.label + " " + FormatName(f) + " " + std::to_string(sz.width) + "x" +
                                              std::to_string(sz.height) + (withSelection ? " selected" : "");
                    EXPECT_TRUE(same) << label << ": a second call gave another image";
                    // The reference gets the untouched image and not the copy the operation ran
                    // on, so a write into the source cannot alter the expected result.
                    ref.Add(label, image, withSelection ? region.get() : nullptr, op.op, op.args, ours, op.checks);
                    // The source is read only.
                    EXPECT_EQ(std::memcmp(source.GetBlock(), image.GetBlock(), image.GetBlockSize()), 0)
                        << label << ": the source was written";
                }
        }
    return ref.Run();
}

}  // namespace imgref
