/*
 * Tests what a CDicomHeader concludes about its image: compression family, colour model, modality,
 * decoded size and palette. No file is parsed here. Each case builds a header in memory, appending
 * elements or setting the members directly, and then asks the const predicates or the size and
 * palette methods. Many answers come from an element when it is present and from members such as
 * the sample count when it is not, so the tests cover both routes. The transfer syntax table is
 * compared row by row as well.
 */
#include "dicom/dicomheader.h"
#include "dicom/predicates.h"
#include "platform/memory.h"

#include <cstring>
#include <string>
#include <gtest/gtest.h>

namespace {

// The length comes from the array and not from a terminator, so values with embedded zero bytes
// arrive whole. The tag is handed to the header and never deleted by the tests. Several callers
// pass a temporary array, so the tag must not depend on the caller's bytes after this call.
void Add(CDicomHeader& header, uint16_t group, uint16_t element, const QByteArray& value)
{
    header.AppendTag(new CDicomTag(group, element, uint32_t(value.size()), value.constData()));
}

using Predicate = bool (CDicomHeader::*)() const;

// Gives a header or tag a VLAlloc block to hold, with the bytes copied in and no terminator added.
// The tests do not free it themselves; they pass it on to a palette pointer or to SetRawValue.
uint8_t* Block(const QByteArray& bytes)
{
    uint8_t* block = static_cast<uint8_t*>(VLAlloc(size_t(bytes.size())));
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    return block;
}

}  // namespace

TEST(TransferSyntaxTable, TwentyFiveRowsAsListed)
{
    // The position is part of the expectation, since row i is compared with table row i. A
    // kTransferSyntaxCount below 25 would not compile here, and a larger one would leave null
    // pairs at the end, which EXPECT_STREQ reports as different from the table's text.
    const char* const rows[kTransferSyntaxCount][2] = {
        {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
        {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
        {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian Transfer Syntax"},
        {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
        {"1.2.840.10008.1.2.4.50", "JPEG Baseline (Process 1)"},
        {"1.2.840.10008.1.2.4.51", "JPEG Extended (Process 2 & 4)"},
        {"1.2.840.10008.1.2.4.52", "JPEG Extended (Process 3 & 5)"},
        {"1.2.840.10008.1.2.4.53", "JPEG Spectral Selection, Non-Hierarchical (Process 6 & 8)"},
        {"1.2.840.10008.1.2.4.54", "JPEG Spectral Selection, Non-Hierarchical (Process 7 & 9)"},
        {"1.2.840.10008.1.2.4.55", "JPEG Full Progression, Non-Hierarchical (Process 10 & 12)"},
        {"1.2.840.10008.1.2.4.56", "JPEG Full Progression, Non-Hierarchical (Process 11 & 13)"},
        {"1.2.840.10008.1.2.4.57", "JPEG Lossless, Non-Hierarchical (Process 14)"},
        {"1.2.840.10008.1.2.4.58", "JPEG Lossless, Non-Hierarchical (Process 15)"},
        {"1.2.840.10008.1.2.4.59", "JPEG Extended, Hierarchical (Process 16 & 18)"},
        {"1.2.840.10008.1.2.4.60", "JPEG Extended, Hierarchical (Process 17 & 19)"},
        {"1.2.840.10008.1.2.4.61", "JPEG Spectral Selection, Hierarchical (Process 20 & 22)"},
        {"1.2.840.10008.1.2.4.62", "JPEG Spectral Selection, Hierarchical (Process 21 & 23)"},
        {"1.2.840.10008.1.2.4.63", "JPEG Full Progression, Hierarchical (Process 24 & 26)"},
        {"1.2.840.10008.1.2.4.64", "JPEG Full Progression, Hierarchical (Process 25 & 27)"},
        {"1.2.840.10008.1.2.4.65", "JPEG Lossless, Hierarchical(Process 28)"},
        {"1.2.840.10008.1.2.4.66", "JPEG Lossless, Hierarchical (Process 29)"},
        {"1.2.840.10008.1.2.4.70",
         "JPEG Lossless, Non-Hierarchical,First-Order Prediction (Process 14 [Selection Value 1])"},
        {"1.2.840.10008.1.2.4.90", "JPEG 2000 Image Compression (Lossless Only)"},
        {"1.2.840.10008.1.2.4.91", "JPEG 2000 Image Compression"},
        {"1.2.840.10008.1.2.5", "RLE Lossless"},
    };
    for (int i = 0; i < kTransferSyntaxCount; ++i) {
        const TransferSyntaxRow& row = g_TransferSyntaxTable[i];
        EXPECT_STREQ(row.szUID, rows[i][0]) << i;
        EXPECT_STREQ(row.szName, rows[i][1]) << i;
        // zero-padded fields
        for (size_t k = std::strlen(row.szUID); k < sizeof row.szUID; ++k) ASSERT_EQ(row.szUID[k], 0);
        // Both fields are char arrays, so sizeof gives their full capacity. The scan starts at the
        // terminator: for "RLE Lossless", 12 characters long, index 12 and all after it must be
        // zero.
        for (size_t k = std::strlen(row.szName); k < sizeof row.szName; ++k) ASSERT_EQ(row.szName[k], 0);
    }
}

// Runs all seven family predicates on each UID, so that a UID claimed by two families fails just
// like one claimed by none. The JPEG-LS UIDs ending in 4.80 and 4.81 have no row in the transfer
// syntax table, yet the predicates must recognise them.
TEST(TransferSyntaxPredicates, FamiliesOfEveryUid)
{
    const Predicate families[] = {&CDicomHeader::IsRLE,           &CDicomHeader::IsJPEGLossy,
                                  &CDicomHeader::IsJPEGLossless,  &CDicomHeader::IsJPEGLSLossy,
                                  &CDicomHeader::IsJPEGLSLossless, &CDicomHeader::IsJPEG2000Lossy,
                                  &CDicomHeader::IsJPEG2000Lossless};
    // The values are indexes into families, from RLE at 0 to J2kLossless at 6, so both lists must
    // keep the same order. None is -1, which no index equals, so every predicate is then expected
    // to be false.
    enum { None = -1, RLE, JLossy, JLossless, LSLossy, LSLossless, J2kLossy, J2kLossless };
    const struct {
        QByteArray uid;
        int family;
    } cases[] = {
        {"1.2.840.10008.1.2", None},         {"1.2.840.10008.1.2.1", None},
        {"1.2.840.10008.1.2.1.99", None},    {"1.2.840.10008.1.2.2", None},
        {"1.2.840.10008.1.2.4.50", JLossy},  {"1.2.840.10008.1.2.4.51", JLossy},
        {"1.2.840.10008.1.2.4.52", JLossy},  {"1.2.840.10008.1.2.4.53", JLossy},
        {"1.2.840.10008.1.2.4.54", JLossy},  {"1.2.840.10008.1.2.4.55", JLossy},
        {"1.2.840.10008.1.2.4.56", JLossy},  {"1.2.840.10008.1.2.4.57", JLossless},
        {"1.2.840.10008.1.2.4.58", JLossless}, {"1.2.840.10008.1.2.4.59", JLossless},
        {"1.2.840.10008.1.2.4.60", JLossy},  {"1.2.840.10008.1.2.4.61", JLossy},
        {"1.2.840.10008.1.2.4.62", JLossy},  {"1.2.840.10008.1.2.4.63", JLossy},
        {"1.2.840.10008.1.2.4.64", JLossy},  {"1.2.840.10008.1.2.4.65", JLossless},
        {"1.2.840.10008.1.2.4.66", JLossless}, {"1.2.840.10008.1.2.4.70", JLossless},
        {"1.2.840.10008.1.2.4.80", LSLossless}, {"1.2.840.10008.1.2.4.81", LSLossy},
        {"1.2.840.10008.1.2.4.90", J2kLossless}, {"1.2.840.10008.1.2.4.91", J2kLossy},
        {"1.2.840.10008.1.2.5", RLE},
        {QByteArray("1.2.840.10008.1.2.5\0", 20), RLE},   // padded with a zero byte
        {"1.2.840.10008.1.2.5 ", RLE},                     // or a blank
        {"1.2.840.10008.1.2.4.5", None},                   // no prefix matching
        {"1.2.3.4", None},
    };
    for (const auto& c : cases) {
        CDicomHeader header;
        Add(header, 0x0002, 0x0010, c.uid);
        for (int f = 0; f < int(std::size(families)); ++f)
            EXPECT_EQ((header.*families[f])(), f == c.family) << c.uid.constData() << " family " << f;
        // Native means that no compressed family applies. That takes in the deflated syntax and an
        // unknown UID such as 1.2.3.4.
        EXPECT_EQ(header.IsNativeTransferSyntax(), c.family == None) << c.uid.constData();
        // This has to follow the checks above, because it changes the same header: an RLE header
        // that was not native a line earlier now is.
        header.m_bLittleEndian = false;   // a big-endian data set is native whatever it names
        EXPECT_TRUE(header.IsNativeTransferSyntax()) << c.uid.constData();
    }
    // Without a (0002,0010) element the data counts as native.
    CDicomHeader none;
    EXPECT_TRUE(none.IsNativeTransferSyntax());
    EXPECT_FALSE(none.IsRLE());
}

TEST(PhotometricPredicates, ExactTerms)
{
    // Several terms contain one another, such as RGB in ARGB and RGBA, or YBR_FULL in
    // YBR_FULL_422, so a prefix or substring match would show up as an extra true answer.
    const struct {
        Predicate predicate;
        const char* term;
    } rows[] = {
        {&CDicomHeader::IsRGB, "RGB"},           {&CDicomHeader::IsHSV, "HSV"},
        {&CDicomHeader::IsCMYK, "CMYK"},         {&CDicomHeader::IsARGB, "ARGB"},
        {&CDicomHeader::IsRGBA, "RGBA"},         {&CDicomHeader::IsYBRFull, "YBR_FULL"},
        {&CDicomHeader::IsYBRFull422, "YBR_FULL_422"}, {&CDicomHeader::IsYBRPartial422, "YBR_PARTIAL_422"},
        {&CDicomHeader::IsYBRICT, "YBR_ICT"},    {&CDicomHeader::IsYBRRCT, "YBR_RCT"},
        {&CDicomHeader::IsPaletteColor, "PALETTE COLOR"}, {&CDicomHeader::IsMonochrome1, "MONOCHROME1"},
        {&CDicomHeader::IsMonochrome2, "MONOCHROME2"},
    };
    for (const auto& value : rows) {
        CDicomHeader header;
        Add(header, 0x0028, 0x0004, value.term);   // stored with its pad blank when odd
        header.m_nSamplesPerPixel = 3;             // the element decides, not the samples
        // The expected value compares pointers, not text. That works because both loops walk the
        // same array and each term is listed once.
        for (const auto& row : rows)
            EXPECT_EQ((header.*row.predicate)(), row.term == value.term) << value.term << " vs " << row.term;
        EXPECT_EQ(header.IsMonochrome(), QByteArray(value.term).startsWith("MONOCHROME")) << value.term;
        CDicomHeader lower;
        Add(lower, 0x0028, 0x0004, QByteArray(value.term).toLower());
        // Terms are case-sensitive, unlike the modality codes tested further down.
        for (const auto& row : rows) EXPECT_FALSE((lower.*row.predicate)()) << value.term;
    }
}

// The term is read as its text: white space and what follows a NUL are padding, any other
// byte (a control byte, a Latin-1 letter, the VR's own decoding) is part of the term.
TEST(PhotometricPredicates, PaddingAndBytesAroundTheTerm)
{
    using namespace std::string_literals;
    // The values are std::string so that the s suffix can keep embedded NULs: "RGB\0XY"s holds six
    // bytes, and the tag is given all six.
    const struct {
        const char* what;
        const char* vr;
        std::string value;
        bool rgb;
    } rows[] = {
        {"padded with blanks", "CS", "  RGB ", true},
        {"NUL padded", "CS", "RGB\0"s, true},
        {"bytes after a NUL", "CS", "RGB\0XY"s, true},
        {"tab padded", "CS", "\tRGB\t", true},
        {"a control byte inside", "CS", "RG\x01B", false},
        {"a Latin-1 blank after", "CS", "RGB\xA0", false},
        {"another word after", "CS", "RGB X", false},
        {"long text VR", "LO", "RGB ", true},
        {"empty", "CS", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CDicomHeader header;
        // Built without Add because the VR has to be set on the tag, which is done before the
        // header receives it.
        auto* tag = new CDicomTag(0x0028, 0x0004, uint32_t(row.value.size()), row.value.data());
        tag->SetVR(QString::fromLatin1(row.vr));
        header.AppendTag(tag);
        EXPECT_EQ(header.IsRGB(), row.rgb);
        EXPECT_FALSE(header.IsMonochrome2());
    }
}

// With no photometric element the answer is worked out from the sample count, the bits allocated
// and the palette. These guesses do not exclude one another: 3 samples of 16 bits answer true to
// both IsRGB and IsMonochrome2, and 1 sample of 16 bits with a palette is both palette colour and
// MONOCHROME2.
TEST(PhotometricPredicates, WithoutTheElement)
{
    const struct {
        int16_t samples, bits;
        bool bluePalette;
        bool rgb, argb, palette, mono2;
    } cases[] = {
        {3, 8, false, true, false, false, false},
        {4, 8, false, false, true, false, false},
        {1, 16, true, false, false, true, true},   // above 8 bits: MONOCHROME2 whatever else
        {1, 8, true, false, false, true, false},
        {1, 8, false, false, false, false, true},
        {0, 8, false, false, false, false, true},
        {1, 0, false, false, false, false, false},  // no bits allocated
        {3, 16, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        CDicomHeader header;
        header.m_nSamplesPerPixel = c.samples;
        header.m_nBitsAllocated = c.bits;
        // The blue table alone is enough for IsPaletteColor here; red and green stay unset.
        if (c.bluePalette) {
            header.m_pBlueData = static_cast<uint8_t*>(VLAllocZero(512));
            header.m_nBlueDataLength = 512;
        }
        EXPECT_EQ(header.IsRGB(), c.rgb) << c.samples << "/" << c.bits;
        EXPECT_EQ(header.IsARGB(), c.argb) << c.samples << "/" << c.bits;
        EXPECT_EQ(header.IsPaletteColor(), c.palette) << c.samples << "/" << c.bits;
        EXPECT_EQ(header.IsMonochrome2(), c.mono2) << c.samples << "/" << c.bits;
        // MONOCHROME1 and YBR_FULL are not guessed in any of these cases; they need the element.
        EXPECT_FALSE(header.IsMonochrome1());
        EXPECT_FALSE(header.IsYBRFull());
    }
    // A header with nothing set still reports one sample per pixel.
    CDicomHeader none;
    EXPECT_EQ(none.GetSamplesPerPixel(), 1);
}

TEST(ModalityPredicates, IgnoreCase)
{
    // The columns us, ct and mr are the expected answers. MG and an empty value must leave all
    // three false.
    const struct {
        const char* modality;
        bool us, ct, mr;
    } cases[] = {{"US", true, false, false}, {"us", true, false, false}, {"CT", false, true, false},
                 {"Mr", false, false, true}, {"MG", false, false, false}, {"", false, false, false}};
    for (const auto& c : cases) {
        CDicomHeader header;
        Add(header, 0x0008, 0x0060, c.modality);
        EXPECT_EQ(header.IsUltrasound(), c.us) << c.modality;
        EXPECT_EQ(header.IsCT(), c.ct) << c.modality;
        EXPECT_EQ(header.IsMR(), c.mr) << c.modality;
    }
}

// The estimate is frames x (decoded bytes + 3 bytes per pixel) + file size. For the first case,
// 512 x 512 is 262144 pixels: 524288 bytes at 16 bits plus 786432 makes 1310720, and the 524800
// bytes of the file bring it to 1835520. Bits are divided by 8 as whole numbers, which is why 12
// bits count as one byte and 1 bit as none.
TEST(DecodedSize, Estimate)
{
    const struct {
        uint32_t rows, columns, frames;
        int16_t bits, samples;
        const char* photometric;   // null: no element
        uint64_t fileSize, estimate;
    } cases[] = {
        {512, 512, 1, 16, 1, "MONOCHROME2", 524800, 1835520},
        {100, 100, 3, 8, 3, "RGB", 1000, 3 * (30000 + 30000) + 1000},
        {100, 100, 3, 8, 3, nullptr, 0, 3 * (30000 + 30000)},   // RGB by its samples
        {10, 10, 1, 12, 1, "MONOCHROME2", 0, 100 + 300},        // 12 bits: one byte
        {10, 10, 1, 1, 1, "MONOCHROME2", 0, 300},               // 1 bit: none
        {10, 10, 2, 8, 4, "CMYK", 5, 2 * (400 + 300) + 5},
        {10, 10, 1, 8, 3, "YBR_FULL_422", 0, 300 + 300},
        // large images do not wrap around
        {65535, 65535, 2, 16, 3, "RGB", 0, 2 * (65535ull * 65535 * 6 + 65535ull * 65535 * 3)},
    };
    for (const auto& c : cases) {
        CDicomHeader header;
        if (c.photometric) Add(header, 0x0028, 0x0004, c.photometric);
        header.m_nRows = c.rows;
        header.m_nColumns = c.columns;
        header.m_nFrames = c.frames;
        header.m_nBitsAllocated = c.bits;
        header.m_nSamplesPerPixel = c.samples;
        header.m_nFileSize = c.fileSize;
        // The call returns the frame count and leaves the size in m_nDecodedSizeEstimate, so it
        // must run before the next check.
        EXPECT_EQ(header.EstimateDecodedSize(), c.frames);
        EXPECT_EQ(header.m_nDecodedSizeEstimate, c.estimate) << c.rows << "x" << c.columns;
    }
}

TEST(ExtractPalette, NameAndTables)
{
    // Blanks inside the name become underscores. A null name stands for the overlong case, where
    // just the cut length of 127 is checked.
    const struct {
        QByteArray manufacturer;   // "-" for none
        const char* name;
    } cases[] = {
        {"ACME Co ", "ACME_Co"},                      // padding blank dropped
        {"Eighteen Letters X", "Eighteen_Letters_X"}, // no padding: keeps its last letter
        {"-", "NewPalette"},
        {QByteArray(200, 'm'), nullptr},              // at most 127 bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        CDicomHeader header;
        Add(header, 0x0028, 0x0004, "PALETTE COLOR");
        // A missing manufacturer and an empty one differ: the first gives NewPalette, the second
        // an empty name. For the empty one the tag is appended without a value.
        if (c.manufacturer != "-") {
            CDicomTag* tag = new CDicomTag(0x0008, 0x0070);
            if (!c.manufacturer.isEmpty()) tag->SetRawValue(uint16_t(c.manufacturer.size()), 0, Block(c.manufacturer));
            header.AppendTag(tag);
        }
        // red: 8-bit, 256 entries; green: 16-bit, 4 entries (short); blue: none
        QByteArray red;
        // A falling ramp, so that entry 0 is 255 and swapped or shifted entries show.
        for (int i = 0; i < 256; ++i) red.append(char(255 - i));
        header.m_RedDescriptor = {256, 8};
        header.m_pRedData = Block(red);
        header.m_nRedDataLength = 256;
        header.m_GreenDescriptor = {4, 16};
        // Eight bytes make four 16-bit entries, and the second byte of each pair is the one
        // expected in the palette: 00 20 gives 0x20 at index 1. fromHex skips the blanks.
        header.m_pGreenData = Block(QByteArray::fromHex("0010 0020 0030 0040"));
        header.m_nGreenDataLength = 8;
        MCCustomPalette palette;
        // The 0x55 fill exposes what ExtractPalette leaves unwritten. The missing blue table and
        // the green entries from 4 on must come out as zeros, not as 0x55.
        std::memset(&palette, 0x55, sizeof palette);
        ASSERT_TRUE(header.ExtractPalette(palette));
        if (c.name)
            EXPECT_STREQ(palette.name, c.name);
        else
            EXPECT_EQ(std::strlen(palette.name), 127u);
        // Every name here ends long before index 255, so a zero there shows that the buffer was
        // cleared beyond the terminator.
        EXPECT_EQ(palette.name[255], 0);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(palette.red[i], 255 - i);
            EXPECT_EQ(palette.green[i], i < 4 ? 0x10 * (i + 1) : 0) << i;
            EXPECT_EQ(palette.blue[i], 0);
        }
    }
    // For an image that is not palette colour the call returns false and leaves the caller's name
    // as it was.
    CDicomHeader grey;
    Add(grey, 0x0028, 0x0004, "MONOCHROME2");
    MCCustomPalette untouched;
    std::memset(&untouched, 0x55, sizeof untouched);
    EXPECT_FALSE(grey.ExtractPalette(untouched));
    EXPECT_EQ(untouched.name[0], 0x55);
}
