// The Series Preview's decisions without a window: caption, picture placement, the window
// centre of the corner texts, tag rows and what a double-click opens.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "media/studypreview.h"
#include "support/testsupport.h"

#include <vector>

namespace {

// The patient's name is fixed in the test body, so a row varies just the two descriptions; an
// empty string stands for a description that is not there.
struct CaptionCase {
    const char* name;
    const char* study;
    const char* series;
    const char* caption;
};

class PreviewCaption : public testing::TestWithParam<CaptionCase> {};

// The series description wins over the study's, which is the fallback. With neither, the separator
// goes as well: "DOE^JOHN", not "DOE^JOHN - ".
TEST_P(PreviewCaption, FollowsTheDescriptionsThere)
{
    const CaptionCase& c = GetParam();
    EXPECT_EQ(SeriesPreviewCaption(QStringLiteral("DOE^JOHN"), QString::fromLatin1(c.study), QString::fromLatin1(c.series)),
              QString::fromLatin1(c.caption));
}

INSTANTIATE_TEST_SUITE_P(Rules, PreviewCaption,
                         testing::Values(CaptionCase{"SeriesDescription", "HEAD", "AXIAL", "DOE^JOHN - AXIAL"},
                                         CaptionCase{"SeriesWithoutStudy", "", "AXIAL", "DOE^JOHN - AXIAL"},
                                         CaptionCase{"StudyOnly", "HEAD", "", "DOE^JOHN - HEAD"},
                                         CaptionCase{"PatientAlone", "", "", "DOE^JOHN"}),
                         vltest::CaseName());

// drawn is left, top, width and height within the control; a default QRect means there is nothing
// to draw.
struct PlaceCase {
    const char* name;
    int clientW, clientH, w, h;
    QRect drawn;
};

class PreviewPlacement : public testing::TestWithParam<PlaceCase> {};

// The smaller of the two ratios decides, so the whole picture stays visible. For 50 x 100 in 402 x
// 202, 400 / 50 = 8 and 200 / 100 = 2, so it is drawn 100 x 200 with its left edge at (402 - 100)
// / 2 = 151.
TEST_P(PreviewPlacement, ScalesIntoTheControlLessTwoPixelsAndCentres)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(PreviewPictureRect(QSize(c.clientW, c.clientH), c.w, c.h), c.drawn);
}

// The last two rows are the limits: a width of 0 gives no ratio to scale by, and a 2 x 2 control
// less two pixels has no room left.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PreviewPlacement,
    testing::Values(PlaceCase{"SmallPictureGrows", 402, 202, 100, 50, QRect(1, 1, 400, 200)},
                    PlaceCase{"LargePictureShrinks", 402, 202, 1000, 500, QRect(1, 1, 400, 200)},
                    PlaceCase{"TallPictureCentredAcross", 402, 202, 50, 100, QRect(151, 1, 100, 200)},
                    PlaceCase{"WidePictureCentredDown", 202, 402, 100, 50, QRect(1, 151, 200, 100)},
                    // 98 / 3 = 32.67: 98 pixels truncated, (100 - 98) / 2 on each side.
                    PlaceCase{"ScaleTruncated", 100, 100, 3, 3, QRect(1, 1, 98, 98)},
                    PlaceCase{"NoPicture", 402, 202, 0, 50, QRect()},
                    PlaceCase{"ControlTooSmall", 2, 2, 10, 10, QRect()}),
    vltest::CaseName());

// The result is stored x slope + intercept, with halves going away from zero. The row 3 x 0.5 - 10
// = -8.5 tells the rules apart: it must give -9, where adding 0.5 and rounding down gives -8.
TEST(PreviewWindowCenter, RoundsToNearestInModalityUnits)
{
    struct Case {
        int32_t stored;
        bool rescale;
        double slope, intercept;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {40, true, 1.0, -1024.0, -984},   // the CT centre: truncation after + 0.5 gave -983
        {1064, true, 1.0, -1024.0, 40},
        {40, true, 0.0, -1024.0, -984},   // slope 0 counts as 1
        {3, true, 0.5, -10.0, -9},        // -8.5 rounds away from zero
        {7, true, 0.4, 0.0, 3},           // 2.8
        {40, false, 1.0, 0.0, 40},        // no rescale: as stored
    };
    for (const Case& c : cases) {
        // Filled in by hand, so a case needs no file on disk.
        CDicomFile f;
        f.m_Window.nCenter = c.stored;
        f.m_bRescalePresent = c.rescale;
        f.m_dRescaleSlope = c.slope;
        f.m_dRescaleIntercept = c.intercept;
        EXPECT_EQ(PreviewWindowCenter(f), c.expected) << c.stored << " x " << c.slope << " + " << c.intercept;
    }
}

// A US element of these values; its value text is each value, a blank, a backslash between.
CDicomTag NumberList(std::vector<uint16_t> values)
{
    // The length is in bytes, two for each US value: {512, 512} gives the 4 that the length cell
    // shows below.
    return CDicomTag(0x0028, 0x0010, uint32_t(values.size() * 2), values.data());
}

TEST(PreviewTagRow, CellsAndTheCutOfLongValues)
{
    const CDicomTag rows = NumberList({512, 512});
    // Name and value are compared with the tag's own getters, so the test fixes the order of the
    // cells and not the wording of the dictionary.
    EXPECT_EQ(PreviewTagRow(rows, QString()),
              (QStringList{"0028, 0010", rows.GetName(), "US", "4", rows.GetValueText()}));

    CDicomTag sequence(0x0008, 0x1140);
    sequence.m_Value.m_nLongLength = CTagData::kUndefinedLength;
    // The undefined length shows as eight hex digits, not as the decimal 4294967295.
    EXPECT_EQ(PreviewTagRow(sequence, QString()).at(3), "FFFFFFFF");

    // "1 " per value and a backslash between: 2731 values are 8192 characters.
    struct Case {
        size_t count;
        uint16_t last;
        int textLength;
        bool cut;
    };
    // n ones make 3n - 1 characters: 2730 give 8189, and the last value 10 adds one for 8190,
    // which stays whole. 2000 values of 100 make 5 x 2000 - 1 = 9999, and the last value 1000
    // brings that to 10000.
    for (const Case& c : {Case{2730, 10, 8190, false}, Case{2731, 1, 8192, true}, Case{2000, 1000, 10000, true}}) {
        std::vector<uint16_t> values(c.count, c.count == 2000 ? 100 : 1);
        values.back() = c.last;
        const CDicomTag list = NumberList(values);
        const QString text = list.GetValueText();
        // Checked first, because a text of another length would no longer test the limit it was
        // built for.
        ASSERT_EQ(text.size(), c.textLength);
        const QString shown = PreviewTagRow(list, QString()).at(4);
        // A cut text keeps 8188 characters and gets three dots, 8191 in all.
        EXPECT_EQ(shown, c.cut ? text.left(8188) + "..." : text) << c.textLength;
    }
}

// Length and items count as well as the VR: SQ, and UN of undefined length, open as a sequence,
// and as an empty one when there are no items.
TEST(PreviewOpenKind, SequencesBytesNumbersAndTheRest)
{
    CDicomHeader explicitSet;
    CDicomHeader implicitSet;
    implicitSet.m_bExplicitVR = false;
    struct Case {
        const char* vr;
        bool undefined;
        bool item;
        bool implicitVR;
        MCPreviewOpen expected;
    };
    // The two OB rows of undefined length differ by the header's VR mode and by the item: implicit
    // with an item opens as a sequence, explicit without one as bytes. An empty VR also falls to
    // the bytes.
    const std::vector<Case> cases = {
        {"SQ", false, false, false, MCPreviewOpen::EmptySequence},
        {"SQ", true, true, false, MCPreviewOpen::Sequence},
        {"UN", true, false, false, MCPreviewOpen::EmptySequence},
        {"UN", false, false, false, MCPreviewOpen::Hex},
        {"OB", true, true, true, MCPreviewOpen::Sequence},   // undefined length read implicitly
        {"OB", false, false, false, MCPreviewOpen::Hex},
        {"OW", false, false, false, MCPreviewOpen::Hex},
        {"", false, false, false, MCPreviewOpen::Hex},
        {"SS", false, false, false, MCPreviewOpen::Numbers},
        {"US", false, false, true, MCPreviewOpen::Numbers},
        {"SL", false, false, false, MCPreviewOpen::Numbers},
        {"UL", false, false, false, MCPreviewOpen::Numbers},
        {"FL", false, false, false, MCPreviewOpen::Numbers},
        {"FD", false, false, false, MCPreviewOpen::Numbers},
        {"PN", false, false, false, MCPreviewOpen::Nothing},
        {"DS", false, false, false, MCPreviewOpen::Nothing},
        {"OB", true, false, false, MCPreviewOpen::Hex},   // encapsulated pixel data in explicit VR
    };
    for (const Case& c : cases) {
        CDicomTag element(0x0009, 0x1010);
        element.SetVR(QString::fromLatin1(c.vr));
        if (c.undefined) element.m_Value.m_nLongLength = CTagData::kUndefinedLength;
        // A bare item (FFFE,E000) is enough, since the cases depend on an item being there and not
        // on what it holds.
        if (c.item) element.AddItem(new CDicomTag(0xFFFE, 0xE000));
        EXPECT_EQ(PreviewOpenKind(c.implicitVR ? implicitSet : explicitSet, element), c.expected)
            << c.vr << (c.undefined ? " undefined" : "") << (c.implicitVR ? " implicit" : "");
    }
}

}  // namespace
