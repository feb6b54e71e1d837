#pragma once
// What a DICOMDIR tree shows of a model, without a widget: one entry per item in insertion
// order, each with its record (level, model indices, node), its parent entry and its label.
#include <QString>
#include <cstdint>
#include <vector>

class CDicomDir;
class CDicomDirContent;
class CDicomDirImage;
class CDicomDirPatient;
class CDicomDirSeries;
class CDicomDirStudy;

// The record of one tree item. Fields that do not apply to the level are 0; the indices are
// list positions in the model when the tree was filled.
struct MCTreeDicomDirItem {
    int32_t nLevel = 0;     // 0 root, 1 patient, 2 study, 3 series, 4 image
    int32_t nPatient = 0;
    int32_t nStudy = 0;
    int32_t nSeries = 0;
    int32_t nImage = 0;
    CDicomDirContent* pNode = nullptr;   // none for the root
};

struct MCDicomDirTreeEntry {
    MCTreeDicomDirItem item;
    int parent = -1;        // index of the parent entry; -1 for the root
    QString text;
};

// The labels, by level. Numbers are the running numbers the tree gives (patients, studies and
// series from 1, images by their index from 0).
QString DicomDirRootLabel(const CDicomDir& dir);
QString DicomDirPatientLabel(int number, const CDicomDirPatient& patient);
QString DicomDirStudyLabel(int number, const CDicomDirStudy& study, const QString& rootFolder);
QString DicomDirSeriesLabel(int number, const CDicomDirSeries& series);
QString DicomDirImageLabel(int index, const CDicomDirImage& image);
// A row of a study's series list: "description, (modality, Files: n)" with ", Path: folder/"
// when the first image lies in a sub-folder.
QString DicomDirSeriesRowLabel(const CDicomDirSeries& series);

// The whole tree: the root first, then each patient followed by its studies, each study by
// its series (showSeries), each series by its images (showSeries and showImages). Null entries
// of the model are skipped but keep their index.
std::vector<MCDicomDirTreeEntry> DicomDirTreeEntries(const CDicomDir& dir, bool showSeries, bool showImages);
