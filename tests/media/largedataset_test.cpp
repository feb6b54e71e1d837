// What Open Large Dataset proposes, corrects, estimates and opens, on in-memory DICOMDIR trees.
#include "media/dicomdir.h"
#include "media/largedataset.h"

#include "support/testsupport.h"

#include <QStringList>
#include <array>

namespace {

constexpr uint64_t kMB = 1048576;

MCLargeDatasetMemory Memory(int64_t images, double fileMB, double availableMB)
{
    return MCLargeDatasetMemory{images, double(images) * fileMB, availableMB};
}

MCLargeDatasetFields Fields(const char* from, const char* to, const char* rangeStep, const char* size,
                            const char* subStep, const char* subsetStep)
{
    return MCLargeDatasetFields{from, to, rangeStep, size, subStep, subsetStep};
}

// Patients x studies x series below one root; series (p, s, r) holds images named
// "p<p>s<s>r<r>/<i>" of one MB each (estimates set, so no file is read).
void Build(CDicomDir& dd, int patients, int studies, int series, int images)
{
    dd.m_strFolder = "/media/";
    for (int p = 0; p < patients; ++p) {
        auto* patient = new CDicomDirPatient(&dd, nullptr);
        patient->m_strPatientName = QString("P%1").arg(p);
        dd.m_patients.push_back(patient);
        for (int s = 0; s < studies; ++s) {
            auto* study = new CDicomDirStudy(patient, nullptr);
            patient->m_studies.push_back(study);
            for (int r = 0; r < series; ++r) {
                auto* sr = new CDicomDirSeries(study, nullptr);
                sr->m_strSeriesNumber = QString::number(r + 1);
                sr->m_strSeriesInstanceUID = QString("1.2.%1.%2.%3").arg(p).arg(s).arg(r);
                study->AddSeries(sr);
                for (int i = 0; i < images; ++i) {
                    sr->AddImageRecord(QString("p%1s%2r%3/%4").arg(p).arg(s).arg(r).arg(i), 0, nullptr);
                    sr->m_images.back()->m_nEstimatedBytes = kMB;
                }
            }
        }
    }
}

// The positions (image numbers of the names) each series of the copy's one study holds.
QList<QList<int>> Positions(const CDicomDir& copy)
{
    QList<QList<int>> result;
    if (copy.m_patients.size() != 1 || copy.m_patients[0]->m_studies.size() != 1) return result;
    for (const CDicomDirSeries* s : copy.m_patients[0]->m_studies[0]->m_series) {
        QList<int> positions;
        for (const CDicomDirImage* image : s->m_images) positions << image->m_strFileName.section('/', 1).toInt();
        result << positions;
    }
    return result;
}

}  // namespace

TEST(LargeDataset, FitIsNeverBelowOneFile)
{
    const MCLargeDatasetMemory m = Memory(1000, 1.0, 400.0);
    EXPECT_EQ(m.Fit(1000), 400);
    EXPECT_EQ(m.Fit(300), 300);     // they fit
    EXPECT_EQ(m.FilesThatFit(), 400);
    const MCLargeDatasetMemory small = Memory(10, 100.0, 50.0);
    EXPECT_EQ(small.Fit(10), 1);
    EXPECT_EQ(small.Fit(1), 1);
    EXPECT_EQ(small.FilesThatFit(), 1);
    const MCLargeDatasetMemory unknown = Memory(7, 0.0, 0.0);   // no estimate: all of them
    EXPECT_EQ(unknown.Fit(7), 7);
    EXPECT_EQ(unknown.FilesThatFit(), 7);
    EXPECT_EQ(Memory(5, 1.0, 0.0).Fit(5), 1);                    // nothing available at all
}

struct ProposalCase {
    const char* name;
    int64_t images;
    double fileMB;
    double availableMB;
    MCLargeDatasetFields expected;
};

class LargeDatasetProposal : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(LargeDatasetProposal, SeriesItemProposesValuesThatFit)
{
    const ProposalCase& c = GetParam();
    const MCLargeDatasetMemory m = Memory(c.images, c.fileMB, c.availableMB);
    MCLargeDatasetFields f;
    ProposeForSeries(f, m);
    EXPECT_EQ(f, c.expected) << f.from.toStdString() << " " << f.to.toStdString() << " "
                             << f.rangeStep.toStdString() << " " << f.subSeriesSize.toStdString() << " "
                             << f.subsetStep.toStdString();
    // Whatever the method, what the proposal opens fits, or is the one file that must open.
    for (int method : {kLargeDatasetRange, kLargeDatasetSubSeries, kLargeDatasetSubset}) {
        const int64_t opened = LargeDatasetOpenedCount(method, f, c.images);
        EXPECT_GE(opened, 1) << method;
        EXPECT_TRUE(opened == 1 || double(opened) * c.fileMB <= c.availableMB) << method << ": " << opened;
        EXPECT_DOUBLE_EQ(LargeDatasetRequired(method, f, m).mb, double(opened) * c.fileMB) << method;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeDatasetProposal,
    ::testing::Values(
        ProposalCase{"thousand of 1 MB in 400 MB", 1000, 1.0, 400.0, Fields("0", "999", "3", "400", "1", "3")},
        ProposalCase{"series that fits", 10, 1.0, 400.0, Fields("0", "9", "1", "10", "1", "1")},
        // Less than one file fits: one file, and the figure shows 100 MB against 50.
        ProposalCase{"files of 100 MB in 50 MB", 10, 100.0, 50.0, Fields("0", "9", "11", "1", "1", "10")},
        ProposalCase{"one file of 100 MB in 50 MB", 1, 100.0, 50.0, Fields("0", "0", "2", "1", "1", "1")},
        ProposalCase{"sizes unknown", 20, 0.0, 10.0, Fields("0", "19", "1", "20", "1", "1")}),
    vltest::CaseName());

TEST(LargeDataset, ShortfallShowsTheOneFileThatStillOpens)
{
    const MCLargeDatasetMemory m = Memory(10, 100.0, 50.0);
    MCLargeDatasetFields f;
    ProposeForSeries(f, m);
    const MCLargeDatasetRequired r = LargeDatasetRequired(kLargeDatasetSubSeries, f, m);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_DOUBLE_EQ(r.mb, 100.0);
    EXPECT_GT(r.mb, m.availableMB);
    // Corrections divide by the same fit: a typed step opens one file per step.
    const MCLargeDatasetSelection sel{&m, true, true};
    f.rangeStep = "5";
    CorrectLargeDatasetField(f, MCLargeDatasetField::kRangeStep, sel);
    EXPECT_EQ(f.to, "4");
    f.subSeriesStep = "1";
    f.subSeriesSize = "8";
    CorrectLargeDatasetField(f, MCLargeDatasetField::kSubSeriesSize, sel);
    EXPECT_EQ(f.subSeriesStep, "8");
    CorrectLargeDatasetField(f, MCLargeDatasetField::kSubSeriesStep, sel);
    EXPECT_EQ(f.subSeriesSize, "8");
    EXPECT_EQ(LargeDatasetOpenedCount(kLargeDatasetSubSeries, f, 10), 1);
}

TEST(LargeDataset, CtrlAndShiftClicksSetFromAndToWithoutResettingEachOther)
{
    const MCLargeDatasetMemory m = Memory(1000, 1.0, 400.0);
    MCLargeDatasetFields f;
    ProposeForSeries(f, m);
    ProposeForImage(f, m, 300, true, false, false);   // Ctrl, first click in this series
    EXPECT_EQ(f.from, "300");
    EXPECT_EQ(f.to, "999");
    EXPECT_EQ(f.rangeStep, "2");                       // 700 / 400 + 1
    ProposeForImage(f, m, 500, false, true, true);    // Shift, same series
    EXPECT_EQ(f.from, "300");
    EXPECT_EQ(f.to, "500");
    EXPECT_EQ(f.rangeStep, "1");
    ProposeForImage(f, m, 700, false, false, true);   // plain click: both kept
    EXPECT_EQ(f.from, "300");
    EXPECT_EQ(f.to, "500");
    ProposeForImage(f, m, 20, false, true, false);    // Shift in another series: From resets
    EXPECT_EQ(f.from, "0");
    EXPECT_EQ(f.to, "20");
    ProposeForImage(f, m, 40, false, false, false);   // plain click in another series
    EXPECT_EQ(f.from, "0");
    EXPECT_EQ(f.to, "999");
    EXPECT_EQ(f.rangeStep, "3");
    ProposeForImage(f, Memory(1000, 1.0, 4000.0), 40, true, true, true);
    EXPECT_EQ(f.from, "40");
    EXPECT_EQ(f.to, "40");
    EXPECT_EQ(f.rangeStep, "1");                       // the whole series fits
}

struct CorrectionCase {
    const char* name;
    MCLargeDatasetField edited;
    MCLargeDatasetFields before;
    bool seriesItem;
    bool estimate;
    MCLargeDatasetFields after;
    bool editedRewritten;
};

class LargeDatasetCorrection : public ::testing::TestWithParam<CorrectionCase> {};

// 1000 files of 1 MB with 400 MB available.
TEST_P(LargeDatasetCorrection, TypedValuesAreCorrected)
{
    const CorrectionCase& c = GetParam();
    const MCLargeDatasetMemory m = Memory(1000, 1.0, 400.0);
    MCLargeDatasetFields f = c.before;
    EXPECT_EQ(CorrectLargeDatasetField(f, c.edited, {&m, c.seriesItem, c.estimate}), c.editedRewritten);
    EXPECT_EQ(f, c.after) << f.from.toStdString() << " " << f.to.toStdString() << " " << f.rangeStep.toStdString()
                          << " " << f.subSeriesSize.toStdString() << " " << f.subSeriesStep.toStdString() << " "
                          << f.subsetStep.toStdString();
}

using F = MCLargeDatasetField;
INSTANTIATE_TEST_SUITE_P(
    Cases, LargeDatasetCorrection,
    ::testing::Values(
        CorrectionCase{"From above To becomes To", F::kFrom, Fields("1200", "999", "3", "400", "1", "3"), true, true,
                       Fields("999", "999", "1", "400", "1", "3"), true},
        CorrectionCase{"negative From becomes 0", F::kFrom, Fields("-4", "99", "3", "400", "1", "3"), true, false,
                       Fields("0", "99", "3", "400", "1", "3"), true},
        CorrectionCase{"From sets the step of the range left", F::kFrom, Fields("100", "999", "3", "400", "1", "3"),
                       true, true, Fields("100", "999", "3", "400", "1", "3"), false},
        CorrectionCase{"From of an image item stays", F::kFrom, Fields("1200", "999", "3", "400", "1", "3"), false,
                       true, Fields("1200", "999", "3", "400", "1", "3"), false},
        CorrectionCase{"To past the last image", F::kTo, Fields("0", "5000", "1", "400", "1", "3"), true, true,
                       Fields("0", "999", "3", "400", "1", "3"), true},
        CorrectionCase{"To below From counts one file", F::kTo, Fields("50", "10", "3", "400", "1", "3"), true, true,
                       Fields("50", "10", "1", "400", "1", "3"), false},
        CorrectionCase{"range step 0 becomes 1 and To the widest range that fits", F::kRangeStep,
                       Fields("100", "999", "0", "400", "1", "3"), false, true,
                       Fields("100", "499", "1", "400", "1", "3"), true},
        CorrectionCase{"range step 2 widens the range", F::kRangeStep, Fields("0", "999", "2", "400", "1", "3"), true,
                       true, Fields("0", "799", "2", "400", "1", "3"), false},
        CorrectionCase{"range step above the series", F::kRangeStep, Fields("0", "999", "4000", "400", "1", "3"),
                       true, false, Fields("0", "999", "1000", "400", "1", "3"), true},
        CorrectionCase{"sub-series size above the series", F::kSubSeriesSize,
                       Fields("0", "999", "3", "2000", "1", "3"), true, true,
                       Fields("0", "999", "3", "1000", "3", "3"), true},
        CorrectionCase{"sub-series size 0", F::kSubSeriesSize, Fields("0", "999", "3", "0", "7", "3"), true, true,
                       Fields("0", "999", "3", "1", "7", "3"), true},
        CorrectionCase{"sub-series step above the size", F::kSubSeriesStep,
                       Fields("0", "999", "3", "400", "900", "3"), true, true,
                       Fields("0", "999", "3", "1000", "400", "3"), true},
        CorrectionCase{"sub-series step 2", F::kSubSeriesStep, Fields("0", "999", "3", "400", "2", "3"), true, true,
                       Fields("0", "999", "3", "800", "2", "3"), false},
        CorrectionCase{"sub-series step with an empty size", F::kSubSeriesStep, Fields("0", "999", "3", "", "-2", "3"),
                       true, false, Fields("0", "999", "3", "", "1", "3"), true},
        CorrectionCase{"subset step above the series", F::kSubsetStep, Fields("0", "999", "3", "400", "1", "5000"),
                       true, true, Fields("0", "999", "3", "400", "1", "1000"), true},
        CorrectionCase{"subset step of an image item", F::kSubsetStep, Fields("0", "999", "3", "400", "1", "-1"),
                       false, true, Fields("0", "999", "3", "400", "1", "1"), true}),
    vltest::CaseName());

struct OpenCase {
    const char* name;
    int method;
    MCLargeDatasetFields fields;
    int images;
    QList<QList<int>> expected;
};

class LargeDatasetOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(LargeDatasetOpen, CopyHoldsTheChosenFilesAndTheEstimateCountsThem)
{
    const OpenCase& c = GetParam();
    CDicomDir source;
    Build(source, 2, 2, 2, c.images);
    CDicomDir copy;
    QString message;
    ASSERT_EQ(PruneLargeDatasetCopy(source, 1, 0, 1, c.method, c.fields, copy, message), MCLargeDatasetOpen::kOpen)
        << message.toStdString();
    EXPECT_EQ(Positions(copy), c.expected);
    const CDicomDirSeries* first = copy.GetSeriesAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_strSeriesInstanceUID, "1.2.1.0.1");
    EXPECT_EQ(first->GetImageFileName(0).section('/', 0, 0), "p1s0r1");
    EXPECT_EQ(copy.m_patients[0]->m_strPatientName, "P1");
    EXPECT_EQ(copy.GetFolder(), "/media/");
    EXPECT_TRUE(copy.SelectSeries(0, 0, 0));
    // The figure counts what opens, one MB a file.
    const MCLargeDatasetMemory m = Memory(c.images, 1.0, 1.0e6);
    EXPECT_EQ(LargeDatasetOpenedCount(c.method, c.fields, c.images), c.expected.front().size());
    EXPECT_DOUBLE_EQ(LargeDatasetRequired(c.method, c.fields, m).mb, double(c.expected.front().size()));
    // The dialog's own model keeps every image.
    EXPECT_EQ(source.CountImages(), size_t(8 * c.images));
    EXPECT_EQ(source.m_patients.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeDatasetOpen,
    ::testing::Values(
        OpenCase{"range 10 to 19 step 3", kLargeDatasetRange, Fields("10", "19", "3", "", "", ""), 30,
                 {{10, 13, 16, 19}}},
        OpenCase{"range past the end", kLargeDatasetRange, Fields("7", "100", "1", "", "", ""), 10, {{7, 8, 9}}},
        OpenCase{"sub-series of 4 on 10", kLargeDatasetSubSeries, Fields("", "", "", "4", "1", ""), 10,
                 {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
        OpenCase{"sub-series thinned", kLargeDatasetSubSeries, Fields("", "", "", "4", "3", ""), 10,
                 {{0, 3}, {4, 7}, {8}}},
        OpenCase{"sub-series larger than the series", kLargeDatasetSubSeries, Fields("", "", "", "40", "0", ""), 3,
                 {{0, 1, 2}}},
        OpenCase{"subset step 3", kLargeDatasetSubset, Fields("", "", "", "", "", "3"), 10, {{0, 3, 6, 9}}},
        OpenCase{"subset step 0", kLargeDatasetSubset, Fields("", "", "", "", "", "0"), 3, {{0, 1, 2}}},
        OpenCase{"complete series", kLargeDatasetComplete, Fields("", "", "", "", "", ""), 4, {{0, 1, 2, 3}}}),
    vltest::CaseName());

TEST(LargeDataset, UnusableValuesOpenNothingAndSayWhy)
{
    CDicomDir source;
    Build(source, 1, 1, 1, 10);
    const QString fromTo = kLargeDatasetSelectFromTo;
    const QString count = kLargeDatasetSelectCount;
    const struct {
        int method;
        MCLargeDatasetFields fields;
        QString message;
    } cases[] = {
        {kLargeDatasetRange, Fields("", "5", "1", "", "", ""), fromTo},
        {kLargeDatasetRange, Fields("-1", "5", "1", "", "", ""), fromTo},
        {kLargeDatasetRange, Fields("6", "5", "1", "", "", ""), fromTo},
        {kLargeDatasetRange, Fields("10", "12", "1", "", "", ""), fromTo},   // past the last image
        {kLargeDatasetRange, Fields("0", "5", "0", "", "", ""), count},
        {kLargeDatasetSubSeries, Fields("", "", "", "", "1", ""), count},
        {kLargeDatasetSubSeries, Fields("", "", "", "0", "1", ""), count},
        {kLargeDatasetSubSeries, Fields("", "", "", "-3", "1", ""), count},
        {kLargeDatasetSubset, Fields("", "", "", "", "", ""), count},
    };
    for (const auto& c : cases) {
        CDicomDir copy;
        QString message;
        EXPECT_EQ(PruneLargeDatasetCopy(source, 0, 0, 0, c.method, c.fields, copy, message),
                  MCLargeDatasetOpen::kMessage);
        EXPECT_EQ(message, c.message) << c.method << " " << c.fields.from.toStdString();
    }
    // Items that lead to no series with images end without a word.
    auto* empty = new CDicomDirSeries(source.m_patients[0]->m_studies[0], nullptr);
    empty->m_strSeriesNumber = "9";
    source.m_patients[0]->m_studies[0]->AddSeries(empty);
    const MCLargeDatasetFields any = Fields("0", "1", "1", "1", "1", "1");
    const std::array<std::array<size_t, 3>, 4> items{{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 1}}};
    for (const auto& item : items) {
        CDicomDir copy;
        QString message;
        EXPECT_EQ(PruneLargeDatasetCopy(source, item[0], item[1], item[2], kLargeDatasetComplete, any, copy, message),
                  MCLargeDatasetOpen::kNothing);
        EXPECT_TRUE(message.isEmpty());
    }
}

TEST(LargeDataset, EstimateAsksForMissingValuesAndShowsZeroForAnEmptyRange)
{
    const MCLargeDatasetMemory m = Memory(100, 2.0, 50.0);
    const struct {
        int method;
        MCLargeDatasetFields fields;
        const char* message;
        bool zero;
        double mb;
    } cases[] = {
        {kLargeDatasetRange, Fields("", "9", "1", "", "", ""), kLargeDatasetSelectFromTo, false, 200.0},
        {kLargeDatasetRange, Fields("0", "9", "0", "", "", ""), "", true, 0.0},
        {kLargeDatasetRange, Fields("9", "0", "1", "", "", ""), "", true, 0.0},
        {kLargeDatasetRange, Fields("0", "9", "1", "", "", ""), "", false, 20.0},
        {kLargeDatasetSubSeries, Fields("", "", "", "", "2", ""), kLargeDatasetSelectCount, false, 200.0},
        {kLargeDatasetSubSeries, Fields("", "", "", "5", "0", ""), "", false, 10.0},   // step 0 counts as 1
        {kLargeDatasetSubset, Fields("", "", "", "", "", ""), kLargeDatasetSelectCount, false, 200.0},
        {kLargeDatasetSubset, Fields("", "", "", "", "", "0"), "", false, 200.0},
        {kLargeDatasetSubset, Fields("", "", "", "", "", "3"), "", false, 68.0},       // 34 files
        {kLargeDatasetComplete, Fields("", "", "", "", "", ""), "", false, 200.0},
    };
    for (const auto& c : cases) {
        const MCLargeDatasetRequired r = LargeDatasetRequired(c.method, c.fields, m);
        EXPECT_EQ(r.message, QString::fromLatin1(c.message)) << c.method;
        EXPECT_EQ(r.zero, c.zero) << c.method;
        EXPECT_DOUBLE_EQ(r.mb, c.mb) << c.method << " " << c.fields.rangeStep.toStdString();
    }
}
