// Folder scans and series grouping over files written by pydicom.
#include "dicom/dicomheader.h"
#include "media/dicomdir.h"
#include "media/filenames.h"
#include "media/mediaprogress.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediatest;

TEST(FolderScan, CandidatesByNameAndOrder)
{
    vltest::ScratchDir dir;
    for (const char* name : {"IM5.CT", "IM1", "IM2.dcm", "IM3.001", "IM4.000", "IM6.txt", "IM7.", "DICOMDIR",
                             "dicomdir.old", "x.jpg", "x.MR", "x.0"})
        vltest::WriteFileBytes(dir.file(name), "x");
    for (const char* sub : {"b", "A", "a", "a.b"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
    vltest::WriteFileBytes(dir.file("a.b/IM1"), "x");
    vltest::WriteFileBytes(dir.file("b/Z"), "x");
    vltest::WriteFileBytes(dir.file("A/Z"), "x");
    vltest::WriteFileBytes(dir.file("a/Z"), "x");

    CFileNames flat;
    ASSERT_TRUE(flat.CollectFolder(dir.path(), false));
    EXPECT_EQ(flat, QStringList({"IM1", "IM2.dcm", "IM3.001", "IM5.CT", "IM7.", "x.0", "x.MR"}));
    CFileNames deep;
    ASSERT_TRUE(deep.CollectFolder(dir.path(), true));
    EXPECT_EQ(deep.mid(7), QStringList({"A/Z", "a/Z", "a.b/IM1", "b/Z"}));
    EXPECT_EQ(deep.GetAt(100), QString());

    CFileNames none;
    EXPECT_FALSE(none.CollectFolder(dir.file("missing"), true));
    EXPECT_FALSE(none.SetRelativeNames(dir.file("missing"), {dir.file("IM1")}));
    EXPECT_TRUE(none.SetRelativeNames(dir.path() + '/', {dir.file("IM1"), dir.file("a/Z")}));
    EXPECT_EQ(none, QStringList({"IM1", "a/Z"}));
    none.AddUnique("IM1");
    none.AddUnique("im1");
    EXPECT_EQ(none.size(), 3);
}

TEST(FolderScan, SymlinkedFoldersFifosAndDevicesAreNotEntered)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    vltest::WriteFileBytes(dir.file("sub/IM1"), "x");
    vltest::WriteFileBytes(dir.file("IM0"), "x");
    // A loop back to the top, a link to a folder elsewhere, a link to a file,
    // a FIFO (reading it would block) and a character device.
    ASSERT_EQ(::symlink("..", QFile::encodeName(dir.file("sub/loop")).constData()), 0);
    ASSERT_EQ(::symlink("/usr", QFile::encodeName(dir.file("usr")).constData()), 0);
    ASSERT_EQ(::symlink("IM0", QFile::encodeName(dir.file("IMLINK")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("FIFO")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.file("ZERO")).constData()), 0);
    CFileNames names;
    ASSERT_TRUE(names.CollectFolder(dir.path(), true));
    EXPECT_EQ(names, QStringList({"IM0", "IMLINK", "sub/IM1"}));

    // Names handed in by a caller that point at a FIFO or device are skipped too.
    CDicomDir dd;
    dd.m_strFolder = dir.path() + '/';
    CFileNames listed;
    listed << "FIFO" << "ZERO";
    EXPECT_TRUE(dd.AddFiles(listed, QString()));
    EXPECT_TRUE(dd.m_patients.empty());
}

namespace {

FileSpec Spec(QString path, QString pn, QString series, QString number, int instance, int rows = 4)
{
    FileSpec f;
    f.path = path;
    f.patientName = pn;
    f.seriesUID = series;
    f.seriesNumber = number;
    f.instance = instance;
    f.rows = rows;
    return f;
}

class CountingProgress : public MediaProgress {
public:
    explicit CountingProgress(qsizetype stopAt) : m_stopAt(stopAt) {}
    void SetTotal(qsizetype total) override { m_total = total; }
    // Stops the filing (after SetTotal), not the collection.
    bool Step(qsizetype done) override { return m_total < 0 || done < m_stopAt; }
    qsizetype m_total = -1;
    qsizetype m_stopAt;
};

}  // namespace

TEST(FolderScan, MixedFolderGroupsIntoPatientsStudiesSeries)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    QList<FileSpec> files{
        Spec("A1", "DOE^JOHN", "1.2.3.1.1", "2", 3),
        Spec("A2", "DOE^JOHN", "1.2.3.1.1", "2", 1),
        Spec("A3", "DOE^JOHN", "1.2.3.1.1", "2", 1),
        Spec("A4", "DOE^JOHN", "1.2.3.1.2", "1", 1),
        Spec("A5", "DOE^JOHN", "1.2.3.1.2", "1", 2, 8),   // other size: a series of its own
        Spec("B1", "DOE^JOHN", "1.2.3.1.3", "10", 1),
        Spec("C1", "DOE^JOHN^", "1.2.3.1.1", "2", 1),
        Spec("C2", "DOE^JANE", "1.2.3.1.1", "2", 1),
    };
    files[5].studyUID = "1.2.3.2";   // second study of the same patient
    files[6].patientName = "DOE^JOHN";
    files[6].patientID = "P9";       // same name, other ID: another patient
    files[7].patientName = "doe^john";   // names differ by case: another patient
    QString error;
    ASSERT_TRUE(WriteFiles(dir.path(), files, &error)) << error.toStdString();
    vltest::WriteFileBytes(dir.file("NOTDICOM"), QByteArray(500, 'z'));

    g_bUseSizesInDicomDir = true;
    CDicomDir dd;
    CountingProgress progress(1000);
    ASSERT_TRUE(dd.ScanFolder(dir.path(), false, QString(), false, &progress));
    EXPECT_EQ(progress.m_total, 9);
    EXPECT_EQ(dd.GetFolder(), dir.path() + '/');
    ASSERT_EQ(dd.m_patients.size(), 3u);
    const CDicomDirPatient* john = dd.m_patients[0];
    EXPECT_EQ(john->m_strPatientName, "DOE^JOHN");
    EXPECT_EQ(john->m_strPatientID, "P1");
    EXPECT_EQ(dd.m_patients[1]->m_strPatientID, "P9");
    EXPECT_EQ(dd.m_patients[2]->m_strPatientName, "doe^john");
    ASSERT_EQ(john->m_studies.size(), 2u);
    const CDicomDirStudy* study = john->m_studies[0];
    EXPECT_EQ(study->m_strStudyInstanceUID, "1.2.3.1");
    EXPECT_EQ(study->m_strStudyDescription, "HEAD");
    ASSERT_EQ(study->m_series.size(), 3u);
    // Series by number: 1 (4 rows), 1 (8 rows), 2.
    EXPECT_EQ(study->m_series[0]->m_strSeriesNumber, "1");
    EXPECT_EQ(study->m_series[1]->m_strSeriesNumber, "1");
    EXPECT_EQ(study->m_series[2]->m_strSeriesNumber, "2");
    QSet<int> rows{study->m_series[0]->m_nRows, study->m_series[1]->m_nRows};
    EXPECT_EQ(rows, QSet<int>({4, 8}));
    // Images by instance number; an equal number lands after the earlier one.
    const CDicomDirSeries* two = study->m_series[2];
    ASSERT_EQ(two->m_images.size(), 3u);
    EXPECT_EQ(two->GetImageFileName(0), "A2");
    EXPECT_EQ(two->GetImageFileName(1), "A3");
    EXPECT_EQ(two->GetImageFileName(2), "A1");
    EXPECT_EQ(two->GetImageType(0), "ORIGINAL\\PRIMARY\\AXIAL");
    EXPECT_EQ(two->m_strModality, "CT");
    EXPECT_EQ(two->m_nBitsStored, 12);
    EXPECT_GT(two->m_nTotalBytes, 0u);
    EXPECT_EQ(two->m_images[0]->GetFullPath(), dir.file("A2"));
    EXPECT_EQ(john->m_studies[1]->m_series.size(), 1u);

    // Without sizes the 4- and 8-row files share their series.
    g_bUseSizesInDicomDir = false;
    dd.ScanFolder(dir.path(), false, QString(), false);
    EXPECT_EQ(dd.m_patients[0]->m_studies[0]->m_series.size(), 2u);
    g_bUseSizesInDicomDir = true;

    // Root one level up: the folder's name leads every relative name.
    dd.ScanFolder(dir.path(), false, QString(), true);
    const QString last = QDir(dir.path()).dirName();
    EXPECT_EQ(dd.GetFolder(), QFileInfo(dir.path()).absolutePath() + '/');
    EXPECT_EQ(dd.m_patients[0]->m_studies[0]->m_series[2]->GetImageFileName(0), last + "/A2");
    EXPECT_TRUE(QFile::exists(dd.m_patients[0]->m_studies[0]->m_series[2]->m_images[0]->GetFullPath()));

    // Cancel stops the filing.
    CountingProgress stop(2);
    EXPECT_FALSE(dd.ScanFolder(dir.path(), false, QString(), false, &stop));
    EXPECT_EQ(dd.CountImages(), 2u);
}

TEST(FolderScan, SeriesTemplateSplitsOnDifferingValues)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    QList<FileSpec> files{Spec("F1", "A^B", "1.2.3.1.1", "1", 1), Spec("F2", "A^B", "1.2.3.1.1", "1", 2),
                          Spec("F3", "A^B", "1.2.3.1.1", "1", 3)};
    files[0].sliceThickness = "5";
    files[1].sliceThickness = "3";
    QString error;
    ASSERT_TRUE(WriteFiles(dir.path(), files, &error)) << error.toStdString();
    // The template: a bare implicit little endian data set holding Slice Thickness 5.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys
from pydicom.dataset import Dataset
ds = Dataset()
ds.SliceThickness = '5'
ds.is_little_endian = True
ds.is_implicit_VR = True
ds.save_as(sys.argv[1], write_like_original=True)
)PY", {dir.path() + "/../template.tpl"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    CDicomDir dd;
    dd.ScanFolder(dir.path(), false, dir.path() + "/../template.tpl", false);
    QFile::remove(dir.path() + "/../template.tpl");
    ASSERT_EQ(dd.m_patients.size(), 1u);
    const CDicomDirStudy* study = dd.m_patients[0]->m_studies[0];
    ASSERT_EQ(study->m_series.size(), 2u);
    EXPECT_EQ(study->m_series[0]->m_images.size(), 2u);   // F1 and F3 (no thickness)
    EXPECT_EQ(study->m_series[0]->m_templateTags.size(), 1u);
    EXPECT_EQ(study->m_series[1]->GetImageFileName(0), "F2");
}

// Scans add images one by one; the order must equal a full exchange pass after every
// addition, including how images with equal sort keys end up among themselves.
TEST(FolderScan, ImagesAddedOneByOneKeepTheExchangePassOrder)
{
    CDicomDirSeries series(nullptr, nullptr);
    std::vector<std::pair<uint64_t, QString>> reference;
    uint32_t seed = 12345;
    for (int n = 0; n < 300; ++n) {
        seed = seed * 1103515245u + 12345u;
        const uint64_t key = (seed >> 16) % 7;
        CDicomHeader file;
        file.m_strFileName = QString("f%1").arg(n);
        ASSERT_TRUE(series.TryAddFile(file, key, nullptr));
        reference.emplace_back(key, file.m_strFileName);
        for (size_t i = 0; i < reference.size(); ++i)
            for (size_t j = i + 1; j < reference.size(); ++j)
                if (reference[j].first < reference[i].first) std::swap(reference[i], reference[j]);
    }
    ASSERT_EQ(series.GetImageCount(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(series.GetImageFileName(i), reference[i].second) << i;
}
