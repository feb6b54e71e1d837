// The export sheet's rules as tables: default names, the type switch, the movie's rates and
// path, the size arithmetic and the frame buttons' enable rule.
#include "export/exportpagerules.h"

#include <gtest/gtest.h>

// The last suffix is dropped unless it reads as a number: .dcm goes, while .10, .0 and .-5 stay in
// the name. The text .00 goes although .0 stays. Folders are cut at either kind of slash, and a
// path that leaves no name, such as /x/ or /x/.dcm, gives the title passed as second argument.
TEST(ExportPageRules, DefaultFileNames)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/x/knee.dcm", "knee"},         {"C:\\x\\knee.dcm", "knee"}, {"/x/1.2.840.10", "1.2.840.10"},
                 {"/x/img.0", "img.0"},           {"/x/img.00", "img"},        {"/x/img.123", "img.123"},
                 {"/x/trail.", "trail"},          {"/x/plain", "plain"},       {"/x/a.b.dcm", "a.b"},
                 {"/x/m.-5", "m.-5"},             {"/x/", "Title"},            {"", "Title"},
                 {"/x/.dcm", "Title"}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultExportFileName(QString::fromUtf8(c.path), QStringLiteral("Title")), QString::fromUtf8(c.name))
            << c.path;
}

TEST(ExportPageRules, TypeSwitchAndQuality)
{
    struct Row {
        int type, quality, header, anon;
        bool headerOn, anonOn, qualityOn;
    };
    // Stored quality 75, "HTML Export Header" 1, "HTML Export Anonymized Header" 1.
    const Row rows[] = {{0, 0, 0, 0, false, false, false}, {1, 75, 0, 0, false, false, true},
                        {2, 0, 0, 0, false, false, false}, {3, 0, 0, 0, false, false, false},
                        {4, 75, 1, 1, true, true, true},   {5, 0, 0, 0, false, false, false},
                        {6, 75, 0, 0, false, false, true}};
    for (const Row& r : rows) {
        // The stored values are passed as they are, and the type decides which of them show: type
        // 1 shows quality 75 but header 0, although the stored header is 1.
        const MCExportTypeState s = ExportTypeState(r.type, 75, 1, 1);
        EXPECT_EQ(s.quality, r.quality) << r.type;
        EXPECT_EQ(s.exportHeader, r.header) << r.type;
        EXPECT_EQ(s.anonymizedHeader, r.anon) << r.type;
        EXPECT_EQ(s.headerEnabled, r.headerOn) << r.type;
        EXPECT_EQ(s.anonymizedEnabled, r.anonOn) << r.type;
        EXPECT_EQ(s.qualityEnabled, r.qualityOn) << r.type;
        // The separate predicate has to agree with the state's own quality flag for every type in
        // the table.
        EXPECT_EQ(TypeKeepsQuality(r.type), r.qualityOn) << r.type;
    }
    // HTML with the header off keeps "Anonymized Header" disabled.
    EXPECT_FALSE(ExportTypeState(4, 75, 0, 1).anonymizedEnabled);
    EXPECT_EQ(ExportTypeFolderKey(5), QStringLiteral("PNG Export Directory"));
    EXPECT_EQ(ExportTypeFolderKey(6), QStringLiteral("JPEG2000 Export Directory"));
    EXPECT_EQ(ExportTypeText(6), QStringLiteral("Jpeg2000 File (.j2k)"));
    // Position, spin delta and result. The delta is subtracted, so -1 raises 75 to 76, and the
    // result is held within 0 to 100: 50 - (-80) = 130 gives 100.
    const int spins[][3] = {{75, -1, 76}, {75, 1, 74}, {100, -1, 100}, {0, 1, 0}, {50, -80, 100}};
    for (const auto& s : spins)
        EXPECT_EQ(QualityAfterSpin(s[0], s[1]), s[2]);
}

TEST(ExportPageRules, MovieRatesAndPath)
{
    // The same function turns a frame time into a rate and back: 1000 / 30 = 33.333 gives 33.33.
    // Zero and negative input give 0 instead of a division.
    const double rates[][2] = {{40, 25}, {30, 33.33}, {100, 10}, {0, 0}, {-3, 0}, {3, 333.33}, {7, 142.86}};
    for (const auto& r : rates)
        EXPECT_DOUBLE_EQ(ReciprocalRate(r[0]), r[1]) << r[0];
    EXPECT_DOUBLE_EQ(RoundToHundredths(33.3333), 33.33);
    EXPECT_DOUBLE_EQ(RoundToHundredths(1000.0 / 7), 142.86);
    // The header's value is worth offering when there is one and it differs from the current
    // value.
    EXPECT_TRUE(FromHeaderEnabled(40, 33.33));
    EXPECT_FALSE(FromHeaderEnabled(40, 40));
    EXPECT_FALSE(FromHeaderEnabled(0, 40));
    // Folder, typed name and expected path. A missing slash is added, and clip.AVI keeps its own
    // extension and its case.
    const char* paths[][3] = {{"/m/", "clip.AVI", "/m/clip.AVI"},
                              {"/m/", "run.1.avi", "/m/run.1.avi.avi"},
                              {"/m", "clip", "/m/clip.avi"},
                              {"/m/", "a.avi.x", "/m/a.avi.x.avi"}};
    for (const auto& p : paths)
        EXPECT_EQ(MovieFilePath(QString::fromUtf8(p[0]), QString::fromUtf8(p[1])), QString::fromUtf8(p[2]));
}

TEST(ExportPageRules, FrameSizeArithmetic)
{
    using M = MCFrameSizeModel;
    {
        M m(512, 256, 1.0);
        m.SetMode(M::kUser);
        // The sides are constrained from the start, so the width's 50 % is applied to the height
        // too: 256 rows become 128.
        m.Edit(M::kWidthPercent, 50);
        EXPECT_EQ(m.m_shown, (MCFrameSizeSet{256, 128, 50, 50}));
        EXPECT_EQ(m.m_user, m.m_shown);
        // The link works from the height as well: 64 of 256 is 25 %, which gives 128 of 512
        // columns.
        m.Edit(M::kHeight, 64);
        EXPECT_EQ(m.m_shown, (MCFrameSizeSet{128, 64, 25, 25}));
        m.m_bConstrain = false;
        m.Edit(M::kWidth, 300);  // 300 / 512 = 58.59 %
        EXPECT_EQ(m.m_shown, (MCFrameSizeSet{300, 64, 59, 25}));
        m.Spin(M::kWidth, -1);
        EXPECT_EQ(m.m_shown.width, 301);
        // 25 - 30 would be -5, so the percent stops at 0 and the height follows it.
        m.Spin(M::kHeightPercent, 30);
        EXPECT_EQ(m.m_shown.heightPercent, 0);
        EXPECT_EQ(m.m_shown.height, 0);
    }
    {
        // Zoom 0.333: 512 -> 170 -> 33 % -> 169; 256 -> 85 -> 33 % -> 84.
        M m(512, 256, 0.333);
        EXPECT_EQ(m.m_scaled, (MCFrameSizeSet{169, 84, 33, 33}));
        m.SetMode(M::kScaled);
        EXPECT_TRUE(m.ResampleEnabled());
        EXPECT_FALSE(m.SizeEditsEnabled());
        m.Edit(M::kWidthPercent, 10);  // outside user mode: only the value moves
        EXPECT_EQ(m.m_shown, (MCFrameSizeSet{169, 84, 10, 33}));
        m.SetMode(M::kActual);
        EXPECT_EQ(m.m_shown, (MCFrameSizeSet{512, 256, 100, 100}));
        EXPECT_FALSE(m.ResampleEnabled());
        m.SetMode(M::kUser);
        // The first change to user mode starts from the actual size; the 10 % entered in scaled
        // mode is not carried over.
        EXPECT_EQ(m.m_shown, m.m_actual);
        EXPECT_TRUE(m.ResampleEnabled());
    }
    {
        M m(512, 256, 1.0);
        m.SetMode(M::kScaled);
        // At zoom 1.0 the scaled size equals the actual one, so there is nothing to resample.
        EXPECT_FALSE(m.ResampleEnabled());
        // With no columns or rows a percent has no base to divide by, so it has to come out as 0.
        M none(0, 0, 2.0);
        none.SetMode(M::kUser);
        none.Edit(M::kWidth, 10);
        EXPECT_EQ(none.m_shown, (MCFrameSizeSet{10, 0, 0, 0}));
    }
}

TEST(ExportPageRules, FrameButtonsEnableRule)
{
    struct Row {
        std::vector<uint8_t> include;
        std::vector<int> selected;
        int frames;
        bool selectedChoice;
        MCSelectFramesEnables want;
    };
    // The wanted flags are include, exclude and continual numeration. Include needs an excluded
    // frame in the selection, exclude an included one. Numeration needs a gap before some included
    // frame: 1,1,1,0,0 has none, 0,1,1,0,0 has one.
    const Row rows[] = {
        {{1, 1, 1, 0, 0}, {}, 5, true, {false, false, false}},
        {{1, 1, 1, 1, 1}, {}, 5, true, {false, false, false}},
        {{1, 1, 1, 0, 1}, {}, 5, true, {false, false, true}},
        {{0, 1, 1, 0, 0}, {}, 5, true, {false, false, true}},
        {{1, 0, 1, 0, 0}, {0, 1}, 5, true, {true, true, true}},
        {{1, 1, 0, 0, 0}, {3}, 5, true, {true, false, false}},
        {{1, 1, 0, 0, 0}, {0}, 5, true, {false, true, false}},
        {{1, 0, 1, 0, 0}, {0, 1}, 5, false, {false, false, false}},
        {{1}, {0}, 1, true, {false, false, false}},
        {{}, {}, 0, true, {false, false, false}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SelectFramesEnables(r.include, r.selected, r.frames, r.selectedChoice), r.want)
            << int(r.include.size());
}
