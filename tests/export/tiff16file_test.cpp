// The 16-bit TIFF reader on files laid out byte by byte: the program's own
// single-strip layout, a directory after the pixels, photometric 0, several
// strips, and hostile sizes and truncations that must give none.
#include "imaging/mcimage.h"
#include "imaging/tiff16file.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <cstring>
#include <memory>

using namespace vltest;

namespace {

// Describes one test file. The defaults give the program's own layout, and a test changes just the
// fields it is about. bits, compression, photometric and samples alter the directory entries
// alone: the pixel data is written as one 16-bit sample per pixel whatever they say.
struct TiffSpec {
    uint32_t width = 256, height = 256, bits = 16, compression = 1, photometric = 1, samples = 1;
    bool directoryAfterPixels = false;
    uint32_t strips = 1;
    int64_t cutPixels = 0;   // bytes of pixel data left out at the end
    uint32_t sampleFormat = 0;   // written as the last entry, in place of PlanarConfiguration, when set
};

// Writes the low byte first by shifting, so the files come out little endian on any host, as the
// II header promises.
void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
// Appends one 12-byte directory entry. A SHORT (type 3) sits in the first two bytes of the
// four-byte value field and the rest is zero; other types fill all four. Entry(b, 256, 3, 1, 256)
// gives 00 01, 03 00, 01 00 00 00, 00 01 00 00.
void Entry(QByteArray& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    if (type == 3) {
        Put16(b, uint16_t(value));
        Put16(b, 0);
    } else {
        Put32(b, value);
    }
}

// Makes the value depend on both coordinates, so swapped axes, a shifted strip or exchanged bytes
// show up. At (1, 2) it is 7 + 600 + 5 = 612. It wraps at 16 bits: (255, 255) gives 78290, stored
// as 12754.
uint16_t SampleAt(uint32_t x, uint32_t y) { return uint16_t(x * 7 + y * 300 + 5); }

// Header, ten entries, next offset 0, samples (or samples first when the directory follows them).
QByteArray MakeTiff(const TiffSpec& s)
{
    const uint32_t pixelBytes = s.width * s.height * 2;
    // A two-byte entry count, ten entries of 12 bytes and the four-byte offset of the next
    // directory: 126 bytes. With the directory first, the pixels therefore start at 134.
    const uint32_t dirBytes = 2 + 10 * 12 + 4;
    const uint32_t dirOffset = s.directoryAfterPixels ? 8 + pixelBytes : 8;
    uint32_t pixelOffset = s.directoryAfterPixels ? 8 : 8 + dirBytes;
    QByteArray stripTable;
    if (s.strips > 1) {
        // The table of strip offsets goes after the directory; the strips follow it.
        const uint32_t tableOffset = pixelOffset;
        // The offset table pushes the pixels back by four bytes per strip. For 16 x 12 in four
        // strips the table is at 134, the pixels start at 150, and strips of 96 bytes begin at
        // 150, 246, 342 and 438. The height has to divide evenly by the strip count.
        pixelOffset += 4 * s.strips;
        const uint32_t perStrip = pixelBytes / s.strips;
        for (uint32_t k = 0; k < s.strips; ++k)
            Put32(stripTable, pixelOffset + k * perStrip);
        (void)tableOffset;
    }
    QByteArray b("II");
    Put16(b, 42);
    Put32(b, dirOffset);
    QByteArray pixels;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            Put16(pixels, SampleAt(x, y));
    QByteArray dir;
    // The count is fixed at ten and dirBytes relies on it, so an added or removed entry must
    // change both. TIFF wants the entries in ascending tag order.
    Put16(dir, 10);
    Entry(dir, 256, 3, 1, s.width);
    Entry(dir, 257, 3, 1, s.height);
    Entry(dir, 258, 3, 1, s.bits);
    Entry(dir, 259, 3, 1, s.compression);
    Entry(dir, 262, 3, 1, s.photometric);
    // One offset fits in the entry's value field. Several do not, so the field then holds the
    // position of the offset table instead.
    Entry(dir, 273, 4, s.strips, s.strips > 1 ? (s.directoryAfterPixels ? 8 : 8 + dirBytes) : pixelOffset);
    Entry(dir, 277, 3, 1, s.samples);
    Entry(dir, 278, 3, 1, s.height / s.strips);
    Entry(dir, 279, 4, 1, pixelBytes);
    // Swapping one entry for the other keeps the count at ten, and either tag is higher than 279,
    // so the order holds too.
    if (s.sampleFormat)
        Entry(dir, 339, 3, 1, s.sampleFormat);
    else
        Entry(dir, 284, 3, 1, 1);
    Put32(dir, 0);
    // The cut comes after the directory is built, so the directory still claims the full size and
    // the reader has to notice that the file is shorter.
    if (s.cutPixels)
        pixels.chop(int(s.cutPixels));
    if (s.directoryAfterPixels)
        b += pixels + dir;
    else
        b += dir + stripTable + pixels;
    return b;
}

// Passes the bytes through a real file, since the reader takes a path. The same name is
// overwritten on each call. The reader hands over ownership of the image, or null when it refuses
// the file.
std::unique_ptr<MCImage> Read(const ScratchDir& dir, const QByteArray& bytes)
{
    const QString path = dir.file("t.tif");
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return std::unique_ptr<MCImage>(ReadTiff16File(path));
}

// Takes the size from the image itself, so callers check width and height first; a wrongly sized
// image could otherwise match. It expects rows without padding and samples in the host's byte
// order.
bool SamplesMatch(const MCImage& image)
{
    const unsigned char* px = image.GetPixels();
    for (uint32_t y = 0; y < image.GetHeight(); ++y)
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            uint16_t v;
            // memcpy avoids reading the byte buffer through a uint16_t pointer, which may break
            // aliasing and alignment rules.
            std::memcpy(&v, px + (size_t(y) * image.GetWidth() + x) * 2, 2);
            if (v != SampleAt(x, y))
                return false;
        }
    return true;
}

}  // namespace

TEST(Tiff16Read, OwnLayoutAndItsVariants)
{
    ScratchDir dir;
    const QByteArray own = MakeTiff({});
    EXPECT_EQ(own.size(), 131206);   // 8 + 126 + 131072
    struct Case {
        const char* name;
        TiffSpec spec;
    };
    TiffSpec after;
    after.width = 20;
    after.height = 10;
    after.directoryAfterPixels = true;
    TiffSpec black;
    black.width = black.height = 9;
    black.photometric = 0;
    TiffSpec strips;
    strips.width = 16;
    strips.height = 12;
    strips.strips = 4;
    for (const Case& c : {Case{"own", {}}, Case{"directory after pixels", after}, Case{"photometric 0", black},
                          Case{"four strips", strips}}) {
        std::unique_ptr<MCImage> image = Read(dir, MakeTiff(c.spec));
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->GetBitsPerPixel(), 16) << c.name;
        EXPECT_FALSE(image->IsSigned()) << c.name;
        ASSERT_EQ(image->GetWidth(), c.spec.width) << c.name;
        ASSERT_EQ(image->GetHeight(), c.spec.height) << c.name;
        EXPECT_TRUE(SamplesMatch(*image)) << c.name;   // photometric 0 is not inverted
    }
}

TEST(Tiff16Read, SampleFormatSaysWhetherTheSamplesAreSigned)
{
    ScratchDir dir;
    for (const auto& [format, isSigned] : {std::pair{1u, false}, std::pair{2u, true}}) {
        TiffSpec s;
        s.width = 6;
        s.height = 5;
        s.sampleFormat = format;
        std::unique_ptr<MCImage> image = Read(dir, MakeTiff(s));
        ASSERT_NE(image, nullptr) << format;
        EXPECT_EQ(image->IsSigned(), isSigned) << format;
        // The same bits are expected for both formats: the sign is a flag on the image, and no
        // sample is converted.
        EXPECT_TRUE(SamplesMatch(*image)) << format;
    }
    // Floating-point and undefined samples are not 16-bit integers.
    for (const uint32_t format : {3u, 4u}) {
        TiffSpec s;
        s.width = s.height = 4;
        s.sampleFormat = format;
        EXPECT_EQ(Read(dir, MakeTiff(s)), nullptr) << format;
    }
}

TEST(Tiff16Read, RefusesWhatItCannotRead)
{
    ScratchDir dir;
    // Starts from a valid 8 x 8 file and applies one change, so a refusal can be put down to that
    // change. The plain file is 8 + 126 + 128 = 262 bytes.
    auto with = [](auto change) {
        TiffSpec s;
        s.width = s.height = 8;
        change(s);
        return MakeTiff(s);
    };
    QByteArray bigEndian = with([](TiffSpec&) {});
    // Only the byte-order mark changes; the fields behind it stay little endian.
    bigEndian[0] = bigEndian[1] = 'M';
    QByteArray noEntries = with([](TiffSpec&) {});
    // The directory starts at offset 8, so these two bytes are its entry count.
    noEntries[8] = noEntries[9] = 0;
    // Cutting 3 bytes leaves 125 of the 128 pixel bytes. Keeping 40 bytes of the file leaves the
    // header, the entry count, two whole entries and half of the third. Zero width produces a
    // directory with no pixel data behind it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"8 bits", with([](TiffSpec& s) { s.bits = 8; })},
        {"two samples", with([](TiffSpec& s) { s.samples = 2; })},
        {"LZW", with([](TiffSpec& s) { s.compression = 5; })},
        {"RGB", with([](TiffSpec& s) { s.photometric = 2; })},
        {"zero width", with([](TiffSpec& s) { s.width = 0; })},
        {"big endian", bigEndian},
        {"no entries", noEntries},
        {"truncated pixels", with([](TiffSpec& s) { s.cutPixels = 3; })},
        {"truncated directory", with([](TiffSpec&) {}).left(40)},
        {"empty", QByteArray()},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(Read(dir, bytes), nullptr) << name;

    // A directory that claims 65535 x 65535 in a file of a few hundred bytes: no allocation, none.
    QByteArray huge = with([](TiffSpec&) {});
    // Offset 18: the 8-byte header, the two-byte count, then 8 bytes into the width entry. The
    // height entry is next, so its value lies 12 bytes further on.
    const int widthValue = 8 + 2 + 8;   // value field of the first entry
    // 65535 is the largest value a SHORT can state. Both sides at that size would need
    // 8,589,672,450 bytes of samples, more than a 32-bit size can hold.
    huge[widthValue] = huge[widthValue + 1] = char(0xFF);
    huge[widthValue + 12] = huge[widthValue + 13] = char(0xFF);
    EXPECT_EQ(Read(dir, huge), nullptr);
    EXPECT_EQ(std::unique_ptr<MCImage>(ReadTiff16File(dir.file("missing.tif"))), nullptr);
}
