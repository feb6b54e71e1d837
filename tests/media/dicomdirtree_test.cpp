// What the DICOMDIR tree shows of a model: items, records and labels per level.
#include "media/dicomdir.h"
#include "media/dicomdirtree.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The constructor is given the parent, but the node becomes part of the model only when it is
// pushed into the parent's list. The same holds for the study and series helpers below.
CDicomDirPatient* AddPatient(CDicomDir& dd, const QString& name)
{
    auto* p = new CDicomDirPatient(&dd, nullptr);
    p->m_strPatientName = name;
    dd.m_patients.push_back(p);
    return p;
}

CDicomDirStudy* AddStudy(CDicomDirPatient* p, const QString& description, const QString& date)
{
    auto* s = new CDicomDirStudy(p, nullptr);
    s->m_strStudyDescription = description;
    s->m_strStudyDate = date;
    p->m_studies.push_back(s);
    return s;
}

CDicomDirSeries* AddSeries(CDicomDirStudy* s, const QString& description, const QString& modality,
                           const QStringList& files)
{
    auto* r = new CDicomDirSeries(s, nullptr);
    r->m_strSeriesDescription = description;
    r->m_strModality = modality;
    // The order of the names is the order of the images, which decides their numbers and which one
    // is first for the folder part of the label.
    for (const QString& f : files) r->AddImageRecord(f, 0, nullptr);
    s->m_series.push_back(r);
    return r;
}

// Keeps the labels in order, so one comparison covers wording, order and count.
QStringList Texts(const std::vector<MCDicomDirTreeEntry>& entries)
{
    QStringList t;
    for (const MCDicomDirTreeEntry& e : entries) t << e.text;
    return t;
}

}  // namespace

TEST(DicomDirTree, OneSeriesOfThreeImagesGivesSixItemsWithTheirRecords)
{
    CDicomDir dd;
    dd.m_strFolder = "/media/cd/";
    CDicomDirStudy* study = AddStudy(AddPatient(dd, "DOE^JOHN"), "CT HEAD", "20240102");
    CDicomDirSeries* series = AddSeries(study, "AXIAL", "CT", {"DIR001/IM0001", "DIR001/IM0002", "DIR001/IM0003"});

    const std::vector<MCDicomDirTreeEntry> e = DicomDirTreeEntries(dd, true, true);
    EXPECT_EQ(Texts(e), QStringList({"DICOMDIR", "Patient 1: DOE^JOHN", "Study 1: CT HEAD (20240102, /media/cd/)",
                                     "Series 1: AXIAL (CT, 3, DIR001/)", "Image 0: DIR001/IM0001",
                                     "Image 1: DIR001/IM0002", "Image 2: DIR001/IM0003"}));
    // The root plus six items: patient, study, series and three images. The size is asserted first
    // because the code below indexes into e.
    ASSERT_EQ(e.size(), 7u);
    // Each parent is an index into e itself and comes before its children; the root has -1. The
    // three images share parent 3, the series.
    const std::vector<int> parents = {-1, 0, 1, 2, 3, 3, 3};
    const std::vector<int> levels = {0, 1, 2, 3, 4, 4, 4};
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].parent, parents[i]) << i;
        EXPECT_EQ(e[i].item.nLevel, levels[i]) << i;
    }
    // The root stands for no record, so its node is null.
    EXPECT_EQ(e[0].item.pNode, nullptr);
    EXPECT_EQ(e[3].item.pNode, series);
    EXPECT_EQ(e[6].item.pNode, series->m_images[2]);
    EXPECT_EQ(e[6].item.nImage, 2);
}

TEST(DicomDirTree, FlagsNumbersAndFolderParts)
{
    CDicomDir dd;
    dd.m_strFolder = "/r/";
    CDicomDirPatient* p1 = AddPatient(dd, "A");
    CDicomDirStudy* s1 = AddStudy(p1, "S", "D");
    AddSeries(s1, "FLAT", "MR", {"IM0001"});
    AddSeries(s1, "DEEP", "MR", {"DIR1/DIR2/IM0001", "X"});
    dd.m_patients.push_back(nullptr);   // skipped, but keeps its index
    CDicomDirPatient* p2 = AddPatient(dd, "B");
    // A null first study puts study T at position 1 of the list.
    p2->m_studies.push_back(nullptr);
    AddSeries(AddStudy(p2, "T", "E"), "", "", {});

    const std::vector<MCDicomDirTreeEntry> all = DicomDirTreeEntries(dd, true, false);
    // Labels count the entries shown, while the items hold list positions. Patient B is at
    // position 2 behind the null entry but labelled 2, not 3, and study T at position 1 is
    // labelled 1. An empty description stays empty here, unlike in the row label below.
    EXPECT_EQ(Texts(all), QStringList({"DICOMDIR", "Patient 1: A", "Study 1: S (D, /r/)", "Series 1: FLAT (MR, 1)",
                                       "Series 2: DEEP (MR, 2, DIR1/DIR2/)", "Patient 2: B", "Study 1: T (E, /r/)",
                                       "Series 1:  (, 0)"}));
    // The second patient keeps its list position 2; its study its position 1.
    EXPECT_EQ(all[5].item.nPatient, 2);
    EXPECT_EQ(all[6].item.nStudy, 1);
    EXPECT_EQ(all[7].item.nSeries, 0);

    // The series list's rows: the path only for a first image in a sub-folder, a name with
    // a backslash lies in the root.
    EXPECT_EQ(DicomDirSeriesRowLabel(*s1->m_series[0]), "FLAT, (MR, Files: 1)");
    EXPECT_EQ(DicomDirSeriesRowLabel(*s1->m_series[1]), "DEEP, (MR, Files: 2, Path: DIR1/DIR2/)");
    CDicomDirSeries* empty = p2->m_studies[1]->m_series[0];
    EXPECT_EQ(DicomDirSeriesRowLabel(*empty), "No description, (, Files: 0)");
    // The same series now has a first image, so the count goes from 0 to 1.
    empty->AddImageRecord("A\\B", 0, nullptr);
    EXPECT_EQ(DicomDirSeriesRowLabel(*empty), "No description, (, Files: 1)");

    // Without series, no image either, whatever the image flag says.
    for (bool images : {false, true}) {
        const std::vector<MCDicomDirTreeEntry> e = DicomDirTreeEntries(dd, false, images);
        EXPECT_EQ(Texts(e), QStringList({"DICOMDIR", "Patient 1: A", "Study 1: S (D, /r/)", "Patient 2: B",
                                         "Study 1: T (E, /r/)"}));
    }
}

TEST(DicomDirTree, AnEmptyModelShowsOnlyTheEmptyRoot)
{
    CDicomDir dd;
    const std::vector<MCDicomDirTreeEntry> e = DicomDirTreeEntries(dd, true, true);
    ASSERT_EQ(e.size(), 1u);
    // The suffix belongs to a model without patients; the other tests expect a bare "DICOMDIR".
    EXPECT_EQ(e[0].text, "DICOMDIR (empty)");
}
