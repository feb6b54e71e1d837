/*
 * Checks the texts laid over a displayed DICOM image, first as strings and then as pixels. The
 * string tests cover dates, times, numbers and the patient, study and frame lines. The detail line
 * tests feed setup strings through a map-backed profile reader and look at the parsed prefix, tag
 * and suffix. The last tests paint on a black image and look for coloured pixels by region. The
 * default locale, the profile reader and the display options are global, so a test that changes
 * one holds a guard object while it runs.
 */
#include "frame/cornertext.h"
#include "frametest.h"
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <gtest/gtest.h>
#include <cstring>

using namespace frametest;

namespace {

// Profile strings served from a map while a test runs.
struct ProfileGuard {
    // A key that is not in the map reads as an empty string, so an empty map stands for a profile
    // without any setup.
    QMap<QString, QString> values;   // "section/key"
    // Each section is listed once however many of its keys are read, which lets a test compare the
    // list with a single name.
    QStringList asked;               // sections asked for
    ProfileGuard()
    {
        // The reader captures this, so the guard has to stay where it was built; a copy or a move
        // would leave the reader pointing at the old object.
        SetFrameProfileReader([this](const QString& section, const QString& key) {
            if (!asked.contains(section))
                asked << section;
            return values.value(section + '/' + key);
        });
    }
    // The reader points into this object and must be taken out before the map is destroyed.
    ~ProfileGuard() { SetFrameProfileReader(nullptr); }
};

struct LocaleGuard {
    // A default-constructed QLocale takes the current default. Members are initialised before the
    // constructor body runs, so this holds the old locale when setDefault replaces it.
    QLocale saved;
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

}  // namespace

TEST(CornerText, DatesFollowTheShortDatePattern)
{
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // The pattern settles only the order of day, month and year; the separator is "/" even where
    // the pattern has dots or dashes. A pattern that names just the day gives day, month, year,
    // and one that opens with quoted text leaves the date as stored.
    const Case cases[] = {
        {"dd.MM.yyyy", "31/01/1970"}, {"M/d/yyyy", "01/31/1970"}, {"yyyy-MM-dd", "1970/01/31"},
        {"yyyy-dd-MM", "1970/31/01"}, {"ddd", "31/01/1970"},      {"'x'yyyy", "19700131"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDicomDate("19700131", c.pattern), c.expected) << c.pattern;
    // Dots between the parts are accepted in the stored date. A value with too few digits, with
    // letters or with nothing in it comes back unchanged, so the user still sees what the file
    // holds.
    EXPECT_EQ(FormatDicomDate("1970.01.31", "dd.MM.yyyy"), "31/01/1970");
    EXPECT_EQ(FormatDicomDate("197001", "dd.MM.yyyy"), "197001");
    EXPECT_EQ(FormatDicomDate("1970AB31", "dd.MM.yyyy"), "1970AB31");
    EXPECT_EQ(FormatDicomDate("", "dd.MM.yyyy"), "");

    // Through the default locale: three locales, three orders.
    const struct {
        QLocale locale;
        const char* expected;
    } locales[] = {
        {QLocale(QLocale::German, QLocale::Germany), "31/01/1970"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "01/31/1970"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "1970/01/31"},
    };
    for (const auto& l : locales) {
        // The guard lives for one pass of the loop, so each locale is undone before the next one
        // is set.
        LocaleGuard guard(l.locale);
        EXPECT_EQ(FormatDicomDate("19700131"), l.expected) << l.locale.name().toStdString();
    }
}

TEST(CornerText, Times)
{
    // Six digits are split by colons and a fraction is kept with all its digits. Anything else is
    // returned as stored: "1230" does not become "12:30".
    EXPECT_EQ(FormatDicomTime("123045"), "12:30:45");
    EXPECT_EQ(FormatDicomTime("123045.05"), "12:30:45.05");
    EXPECT_EQ(FormatDicomTime("070809.123456"), "07:08:09.123456");
    EXPECT_EQ(FormatDicomTime("1230"), "1230");
    EXPECT_EQ(FormatDicomTime("12:30:45"), "12:30:45");   // 8 characters, no point at the seventh
    EXPECT_EQ(FormatDicomTime("ab3045"), "ab3045");
}

TEST(CornerText, FontPixelSize)
{
    OptionsGuard options;
    struct Case {
        int32_t type, factor, height;
        uint16_t columns;
        double zoom;
        int expected;
    };
    // For type 1 the size is columns / factor in whole numbers: 1000 / 40 = 25, moved up to 26,
    // and zoom 0.5 then gives 13. 30 / 40 is 0 and takes the fixed size, while 8000 / 40 = 200 is
    // held at 96. The other types start from the height: 12 at zoom 2.5 gives 30.
    const Case cases[] = {
        {1, 40, 12, 1000, 1.0, 26},   // v = 25 rounds up to 26
        {1, 40, 12, 1000, 0.5, 13},
        {1, 40, 12, 30, 1.0, 6},      // v = 0: the fixed 6, zoom not applied
        {1, 40, 12, 30, 0.1, 6},
        {1, 40, 12, 8000, 1.0, 96},   // at most 96
        {0, 40, 12, 1000, 1.0, 12},
        {0, 40, 12, 1000, 0.1, 0},    // 1.2 rounds to 1: nothing drawn
        {0, 40, 12, 1000, 2.5, 30},
        {2, 40, 15, 1000, 1.0, 15},   // only type 1 is relative
    };
    for (const Case& c : cases) {
        FrameDisplayOptions().nFontSizeType = c.type;
        FrameDisplayOptions().nFontSizeFactor = c.factor;
        FrameDisplayOptions().nAnnoHeight = c.height;
        // A fresh header for each case keeps the columns of the previous case out of the result.
        CDicomFile h;
        PutUS(h, 0x0028, 0x0011, c.columns);
        PutUS(h, 0x0028, 0x0010, 4);
        Refresh(h);
        EXPECT_EQ(CornerTextPixelSize(&h, c.zoom), c.expected) << c.columns << " at " << c.zoom;
    }
}

TEST(CornerText, PatientStudyAndFrameLines)
{
    // The lines below contain dates, so the locale is pinned to one with the day first; otherwise
    // the result would depend on the machine.
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char *name, *sex, *birth, *expected;
    };
    // A null pointer means the tag is not written at all. A missing part takes its comma with it,
    // so no line starts or ends with a separator, and the caret in the name becomes a space.
    const Case cases[] = {
        {nullptr, "F", "19700131", "F, 31/01/1970"},
        {"Doe^Jane", "F", "19700131", "Doe Jane, F, 31/01/1970"},
        {"Doe^Jane", nullptr, "19700131", "Doe Jane, 31/01/1970"},
        {"Doe^Jane", "M", nullptr, "Doe Jane, M"},
        {nullptr, nullptr, "19700131", "31/01/1970"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        CDicomFile h;
        if (c.name)
            PutText(h, 0x0010, 0x0010, c.name);
        if (c.sex)
            PutText(h, 0x0010, 0x0040, c.sex);
        if (c.birth)
            PutText(h, 0x0010, 0x0030, c.birth);
        EXPECT_EQ(CornerPatientLine(&h), c.expected);
    }

    CDicomFile h;
    PutText(h, 0x0020, 0x0010, "S77");
    PutText(h, 0x0008, 0x0020, "20240229");
    // The trailing blank is padding and must not show up before the comma in the frame line.
    PutText(h, 0x0020, 0x0013, "12 ");
    PutUS(h, 0x0028, 0x0010, 8);
    PutUS(h, 0x0028, 0x0011, 8);
    Refresh(h);
    // The frame line depends on the number of frames, so the single-frame case is made certain
    // first.
    ASSERT_EQ(h.m_nFrames, 1u);
    EXPECT_EQ(CornerStudyLine(&h), "S77, 29/02/2024");
    // With a single frame the number shown is the Instance Number, 12, and not the position.
    EXPECT_EQ(CornerFrameLine(&h, 0, 40, 400), "Fr: 12, WL: 40, WW: 400");
    // A negative position stands for no frame, and the whole line is left out, window values
    // included.
    EXPECT_EQ(CornerFrameLine(&h, -1, 40, 400), "");
    // With ten frames the position is shown instead, counted from one: index 4 reads "Fr: 5"
    // although the Instance Number is still 12.
    PutText(h, 0x0028, 0x0008, "10");
    Refresh(h);
    EXPECT_EQ(CornerFrameLine(&h, 4, 40, 400), "Fr: 5, WL: 40, WW: 400");
}

TEST(CornerText, DefaultDetailLinesOfCTAndMR)
{
    ProfileGuard profile;
    MCDetailLines lines;
    CDicomFile ct;
    PutText(ct, 0x0008, 0x0060, "CT");
    GetModalityDetailLines(&ct, lines);
    // The section name is the Modality value followed by "Details". It is asked for first; the
    // defaults apply because the map has nothing for it.
    EXPECT_EQ(profile.asked, QStringList{"CTDetails"});
    auto is = [](const MCDetailLine& l, const char* prefix, uint16_t g, uint16_t e, const char* suffix) {
        return l.strPrefix == prefix && l.nGroup == g && l.nElement == e && l.strSuffix == suffix;
    };
    EXPECT_TRUE(is(lines[0], "", 0x0008, 0x0080, ""));
    EXPECT_TRUE(is(lines[3], "", 0x0008, 0x1090, ""));
    EXPECT_TRUE(is(lines[4], "kV: ", 0x0018, 0x0060, ""));
    EXPECT_TRUE(is(lines[5], "mA: ", 0x0018, 0x1151, ""));
    EXPECT_TRUE(is(lines[6], "", 0x0018, 0x0050, " mm"));
    EXPECT_TRUE(is(lines[7], "Tilt: ", 0x0018, 0x1120, ""));
    EXPECT_TRUE(is(lines[8], "", 0x0018, 0x1150, " ms"));
    EXPECT_TRUE(is(lines[9], "DFOV: ", 0x0018, 0x1100, " mm"));
    EXPECT_TRUE(lines[10].IsEmpty());

    CDicomFile mr;
    PutText(mr, 0x0008, 0x0060, "MR");
    // The same array is passed again while it still holds the CT lines, so the MR lines have to
    // replace them.
    GetModalityDetailLines(&mr, lines);
    EXPECT_TRUE(is(lines[4], "TR: ", 0x0018, 0x0080, " ms"));
    EXPECT_TRUE(is(lines[5], "TE: ", 0x0018, 0x0081, " ms"));
    EXPECT_TRUE(is(lines[6], "", 0x0018, 0x0087, " T"));
    EXPECT_TRUE(is(lines[7], "", 0x0018, 0x0050, " mm"));
    EXPECT_TRUE(is(lines[8], "Tilt: ", 0x0018, 0x1120, ""));

    CDicomFile ot, none;
    PutText(ot, 0x0008, 0x0060, "OT");
    GetModalityDetailLines(&ot, lines);
    EXPECT_TRUE(is(lines[2], "", 0x0008, 0x0070, ""));
    EXPECT_TRUE(lines[4].IsEmpty());
    // A header without a Modality tag still gets the general lines.
    GetModalityDetailLines(&none, lines);
    EXPECT_TRUE(is(lines[1], "", 0x0008, 0x0090, ""));
}

TEST(CornerText, NumbersShowWithoutTrailingZeros)
{
    // Zeros go from both ends, a minus sign goes when the value is zero, and a bare ".250" gains
    // its leading zero. Values separated by a backslash are handled one by one. An exponent, a
    // word or a lone point is no plain decimal and stays as stored.
    const std::pair<const char*, const char*> cases[] = {
        {"5.000000", "5"},     {"0.000000", "0"},      {"2.50", "2.5"},      {"-0.50", "-0.5"},
        {"-0.000", "0"},       {"+7.10", "7.1"},       {"120", "120"},       {"100.", "100"},
        {".250", "0.25"},      {"007.0", "7"},         {"0.5\\0.50", "0.5\\0.5"},
        {" 1.0 \\ 2.0 ", "1\\2"}, {"1.50E+01", "1.50E+01"}, {"abc", "abc"}, {".", "."},
        {"", ""},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(CornerNumberText(stored), shown) << stored;

    // The CT defaults as drawn: DS values in the detail lines, FD values too; other VRs as stored.
    ProfileGuard profile;
    CDicomFile ct;
    PutText(ct, 0x0008, 0x0060, "CT");
    PutText(ct, 0x0018, 0x0050, "5.000000");
    PutText(ct, 0x0018, 0x1120, "0.00");
    PutText(ct, 0x0018, 0x1100, "350.0000");
    PutText(ct, 0x0018, 0x1151, "0250");   // IS: as stored
    // FD is stored as eight binary bytes, not as text. 12.5 has an exact double form, so no
    // rounding can creep into the expected string.
    const double fd = 12.5;
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &fd, 8);
    PutBytes(ct, 0x0018, 0x9306, bytes, "FD");
    MCDetailLines lines;
    GetModalityDetailLines(&ct, lines);
    EXPECT_EQ(DetailLineText(&ct, lines[6]), "5 mm");
    EXPECT_EQ(DetailLineText(&ct, lines[7]), "Tilt: 0");
    EXPECT_EQ(DetailLineText(&ct, lines[9]), "DFOV: 350 mm");
    EXPECT_EQ(DetailLineText(&ct, lines[5]), "mA: 0250");
    // This line is built by hand because none of the CT defaults checked above points at an FD
    // tag.
    EXPECT_EQ(DetailLineText(&ct, MCDetailLine{"", 0x0018, 0x9306, " mm"}), "12.5 mm");
}

TEST(CornerText, ProfileSetupLines)
{
    ProfileGuard profile;
    // A setup is prefix, group, element and suffix between bars, with the numbers in decimal: 24
    // and 4433 are 0x0018 and 0x1151. Key n fills lines[n - 1]. With group and element both 0
    // there is no value to look up and the text is shown as it is.
    profile.values["CTDetails/1"] = "|0|0|For research use";
    profile.values["CTDetails/2"] = "Dose |24|4433| mA";
    profile.values["CTDetails/3"] = "x|24|";             // a group but no element
    profile.values["CTDetails/4"] = "|0|0|";             // nothing at all
    profile.values["CTDetails/13"] = "a|8|128|b|c";      // the rest is the suffix
    CDicomFile ct;
    PutText(ct, 0x0008, 0x0060, "CT");
    PutText(ct, 0x0018, 0x1151, "250");
    PutText(ct, 0x0008, 0x0080, "Clinic^North");
    MCDetailLines lines;
    GetModalityDetailLines(&ct, lines);
    EXPECT_EQ(DetailLineText(&ct, lines[0]), "For research use");
    EXPECT_EQ(DetailLineText(&ct, lines[1]), "Dose 250 mA");
    EXPECT_TRUE(lines[2].IsEmpty());
    EXPECT_TRUE(lines[3].IsEmpty());
    EXPECT_EQ(lines[12].strSuffix, "b|c");
    EXPECT_EQ(DetailLineText(&ct, lines[12]), "aClinic^Northb|c");   // LO keeps its carets
    EXPECT_TRUE(lines[4].IsEmpty());   // a setup replaces the defaults entirely

    // Thirteen empty values: the defaults.
    profile.values.clear();
    // The reader looks into the live map, so clearing it takes effect on this very call; nothing
    // of the earlier setup is kept.
    GetModalityDetailLines(&ct, lines);
    EXPECT_EQ(lines[4].strPrefix, "kV: ");
}

// The stored texts as the Default Annotations dialog and the view share them.
TEST(CornerText, DetailLineTextsReadAndWritten)
{
    struct Case {
        const char* stored;
        // The expected return value: whether the stored text yields a line that shows anything.
        bool shows;
        const char *prefix;
        uint16_t group, element;
        const char* suffix;
    };
    // Group and element are stored as signed 16-bit decimals, so tags from 0x8000 up appear
    // negative: -32768 is 0x8000 and -2 is 0xFFFE. Blanks around the numbers are ignored, but a
    // blank in the prefix counts. When parsing fails, the whole line is empty, prefix included.
    const Case cases[] = {
        {"kV: |24|96|", true, "kV: ", 0x0018, 0x0060, ""},
        {"|-32768|-2|", true, "", 0x8000, 0xFFFE, ""},
        {"a|8|128|b|c", true, "a", 0x0008, 0x0080, "b|c"},   // the rest is the suffix
        {" | 8 | 16 |", true, " ", 0x0008, 0x0010, ""},
        {"|0|0|fixed", true, "", 0, 0, "fixed"},
        {"no bars at all", false, "", 0, 0, ""},
        {"p|xyz|16|s", false, "", 0, 0, ""},                 // a group that is no number
        {"p|8|-|s", false, "", 0, 0, ""},
        {"p|0|0|", false, "", 0, 0, ""},                     // empty: the prefix goes too
        {"p||16|s", false, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        MCDetailLine l;
        EXPECT_EQ(ParseDetailLineText(c.stored, l), c.shows) << c.stored;
        EXPECT_EQ(l.strPrefix, c.prefix) << c.stored;
        EXPECT_EQ(l.nGroup, c.group) << c.stored;
        EXPECT_EQ(l.nElement, c.element) << c.stored;
        EXPECT_EQ(l.strSuffix, c.suffix) << c.stored;
    }

    // All 13 keys written, empty lines as "|0|0|", and read back unchanged.
    ProfileGuard profile;
    MCDetailLines lines;
    // Covers the two risky parts of the round trip: a group that turns negative when written, and
    // a suffix with a bar in it, which survives because the suffix is the last field.
    lines[0] = {"x ", 0x8000, 0x0010, " y|z"};
    lines[12] = {"", 0, 0, "fixed"};
    // The writer stores under the same "section/key" form that the guard's reader looks up, so
    // ReadDetailLines below sees exactly what was saved.
    ASSERT_TRUE(SaveDetailLines("USDetails", lines, [&](const QString& s, const QString& k, const QString& v) {
        profile.values[s + '/' + k] = v;
        return true;
    }));
    EXPECT_EQ(profile.values.size(), 13);
    EXPECT_EQ(profile.values["USDetails/1"], "x |-32768|16| y|z");
    EXPECT_EQ(profile.values["USDetails/2"], "|0|0|");
    MCDetailLines back;
    ReadDetailLines("USDetails", back);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].strPrefix, lines[i].strPrefix) << i;
        EXPECT_EQ(back[i].nGroup, lines[i].nGroup) << i;
        EXPECT_EQ(back[i].nElement, lines[i].nElement) << i;
        EXPECT_EQ(back[i].strSuffix, lines[i].strSuffix) << i;
    }
    // A writer that reports failure makes the save report failure too.
    EXPECT_FALSE(SaveDetailLines("USDetails", lines, [](const QString&, const QString&, const QString&) {
        return false;
    }));
}

// A Modality value is only a section name when it is a code string: "/" or
// "\" must not reach another profile section.
TEST(CornerText, InvalidModalityNamesNoSection)
{
    ProfileGuard profile;
    profile.values["CTDetails/1"] = "|0|0|CT only";
    // A code string allows capitals, digits, blanks and underscores, up to 16 characters. The list
    // breaks this with separators, small letters, 17 characters and a point.
    for (const char* modality : {"CT/../X", "C\\T", "ct", "ABCDEFGHIJKLMNOPQ", "C.T"}) {
        CDicomFile h;
        PutText(h, 0x0008, 0x0060, modality);
        EXPECT_TRUE(DetailSectionName(&h).isEmpty()) << modality;
        MCDetailLines lines;
        GetModalityDetailLines(&h, lines);
        EXPECT_EQ(lines[0].nElement, 0x0080) << modality;   // the defaults
        EXPECT_TRUE(lines[4].IsEmpty());
    }
    // Checking the defaults alone would not do: the reader must not have been called at all for
    // such a value.
    EXPECT_TRUE(profile.asked.isEmpty());
    CDicomFile ok;
    // Exactly 16 characters, with a digit and an underscore: the longest value that still names a
    // section.
    PutText(ok, 0x0008, 0x0060, "SEG_16CHARS_1234");
    EXPECT_EQ(DetailSectionName(&ok), "SEG_16CHARS_1234Details");
}

namespace {

// The limits are loose because smoothed glyph edges blend with the black background and are darker
// than full yellow.
bool IsYellow(QRgb p) { return qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < 60; }

// Yellow pixels per quadrant: top-left, top-right, bottom-left, bottom-right.
std::array<int, 4> YellowQuadrants(const QImage& img)
{
    std::array<int, 4> n{};
    // The index is 2 for the lower half plus 1 for the right half, so in a 400 x 400 image pixel
    // (399, 0) counts in entry 1.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (IsYellow(img.pixel(x, y)))
                ++n[size_t((y >= img.height() / 2 ? 2 : 0) + (x >= img.width() / 2 ? 1 : 0))];
    return n;
}

QImage Render(const CDicomHeader& h, int position, double zoom = 1.0)
{
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    DrawOverlayTexts(&p, position, &h, 40, 400, 0, 0, 400, 400, zoom);
    // Painting has to end before the image is returned, since the painter would otherwise still be
    // active on it.
    p.end();
    return img;
}

}  // namespace

TEST(CornerText, RenderedOnlyInTheConfiguredCorners)
{
    EnsureGuiApp();
    OptionsGuard options;
    ProfileGuard profile;
    // A fixed size keeps the text independent of the image width, which this header does not have.
    FrameDisplayOptions().nFontSizeType = 0;
    FrameDisplayOptions().nAnnoHeight = 14;

    CDicomFile h;
    PutText(h, 0x0008, 0x0060, "CT");
    PutText(h, 0x0010, 0x0010, "Doe^Jane");
    Refresh(h);
    // Patient line only (position -1): top left alone.
    auto q = YellowQuadrants(Render(h, -1));
    EXPECT_GT(q[0], 0);
    EXPECT_EQ(q[1] + q[2] + q[3], 0);

    // An institution (line 0) adds top right; kV (line 4) bottom left; DFOV (line 9) bottom right.
    PutText(h, 0x0008, 0x0080, "Clinic");
    q = YellowQuadrants(Render(h, 0));
    EXPECT_GT(q[0], 0);
    EXPECT_GT(q[1], 0);
    EXPECT_EQ(q[2] + q[3], 0);
    PutText(h, 0x0018, 0x0060, "120");
    q = YellowQuadrants(Render(h, 0));
    EXPECT_GT(q[2], 0);
    EXPECT_EQ(q[3], 0);
    PutText(h, 0x0018, 0x1100, "350");
    q = YellowQuadrants(Render(h, 0));
    EXPECT_GT(q[3], 0);

    // The colour is "DAnnoColor": red in the low byte.
    FrameDisplayOptions().crAnnoColor = 0x0000FF;
    const QImage red = Render(h, 0);
    bool anyRed = false;
    // Searches only the strip at the top left, where the patient line is drawn.
    for (int y = 0; y < 40 && !anyRed; ++y)
        for (int x = 0; x < 200 && !anyRed; ++x)
            anyRed = qRed(red.pixel(x, y)) > 150 && qGreen(red.pixel(x, y)) < 60;
    EXPECT_TRUE(anyRed);
    // Back to yellow, since the quadrant counts below recognise no other colour.
    FrameDisplayOptions().crAnnoColor = 0xFFFF;

    // Too small at this zoom: nothing at all.
    q = YellowQuadrants(Render(h, 0, 0.1));
    EXPECT_EQ(q[0] + q[1] + q[2] + q[3], 0);

    // Ultrasound with the option off: neither texts nor labels.
    CDicomFile us;
    PutText(us, 0x0008, 0x0060, "US");
    PutText(us, 0x0010, 0x0010, "Doe^Jane");
    // With a patient orientation present there would be edge labels to draw as well, so a count of
    // zero covers both kinds of text.
    PutText(us, 0x0020, 0x0020, "L\\F");
    q = YellowQuadrants(Render(us, 0));
    EXPECT_EQ(q[0] + q[1] + q[2] + q[3], 0);
    FrameDisplayOptions().bShowAnnotationsInUS = true;
    q = YellowQuadrants(Render(us, 0));
    EXPECT_GT(q[0], 0);
}

TEST(CornerText, OrientationLabelsAtTheEdgeMiddles)
{
    EnsureGuiApp();
    OptionsGuard options;
    ProfileGuard profile;
    FrameDisplayOptions().nFontSizeType = 0;
    FrameDisplayOptions().nAnnoHeight = 16;
    CDicomFile h;
    PutText(h, 0x0020, 0x0037, "1\\0\\0\\0\\1\\0");   // axial: left R, right L, top A, bottom P
    const QImage img = Render(h, -1);
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    auto yellowIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (IsYellow(img.pixel(x, y)))
                    return true;
        return false;
    };
    EXPECT_TRUE(yellowIn(QRect(0, 180, 30, 40)));      // left middle
    EXPECT_TRUE(yellowIn(QRect(370, 180, 30, 40)));    // right middle
    EXPECT_TRUE(yellowIn(QRect(180, 0, 40, 25)));      // top middle
    EXPECT_TRUE(yellowIn(QRect(180, 375, 40, 25)));    // bottom middle
    // A band clear of the corners and the edge middles, to show that labels do not stray into the
    // picture.
    EXPECT_FALSE(yellowIn(QRect(60, 60, 280, 100)));
}

TEST(CornerText, WeightOtherThan400DrawsBold)
{
    EnsureGuiApp();
    OptionsGuard options;
    ProfileGuard profile;
    FrameDisplayOptions().nFontSizeType = 0;
    FrameDisplayOptions().nAnnoHeight = 20;
    CDicomFile h;
    PutText(h, 0x0010, 0x0010, "Doe^Jane");
    // Renders anew on each call, so it picks up the weight set in between.
    auto count = [&] {
        const auto q = YellowQuadrants(Render(h, -1));
        return q[0] + q[1] + q[2] + q[3];
    };
    const int regular = count();
    // 401 is the smallest step above the regular 400; it already has to switch to bold.
    FrameDisplayOptions().nAnnoWeight = 401;
    const int bold = count();
    EXPECT_GT(regular, 0);
    // Asks for over a tenth more pixels, so a slight difference in smoothing cannot pass for bold.
    EXPECT_GT(bold, regular + regular / 10);
}
