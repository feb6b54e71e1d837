/*
 * Flattens a DICOMDIR model into a list of tree entries with finished labels, so that a view can
 * be filled in one pass. DicomDirTreeEntries walks the model depth first and appends a parent
 * before its children, so a parent index points to an earlier entry. It takes its texts from the
 * label functions, which keep no state; the series row label is separate and plays no part in the
 * walk. The entries hold plain pointers to the model's nodes, so they must not be used after those
 * nodes are gone.
 */
#include "media/dicomdirtree.h"

#include "media/dicomdir.h"

namespace {
// String-table texts 36101 to 36104.
const QString kPatient = QStringLiteral("Patient");
const QString kStudy = QStringLiteral("Study");
const QString kSeries = QStringLiteral("Series");
const QString kImage = QStringLiteral("Image");

// The tree record stores 32-bit indices, so a list position must stay below 2^31 to survive the
// cast.
int32_t Index(size_t i) { return static_cast<int32_t>(i); }
}  // namespace

QString DicomDirRootLabel(const CDicomDir& dir)
{
    return dir.m_patients.empty() ? QStringLiteral("DICOMDIR (empty)") : QStringLiteral("DICOMDIR");
}

QString DicomDirPatientLabel(int number, const CDicomDirPatient& patient)
{
    return QStringLiteral("%1 %2: %3").arg(kPatient).arg(number).arg(patient.GetPatientName());
}

QString DicomDirStudyLabel(int number, const CDicomDirStudy& study, const QString& rootFolder)
{
    // The last three texts go into a single arg call, which replaces them together: a "%4" inside
    // a description is then left as text and not filled in.
    return QStringLiteral("%1 %2: %3 (%4, %5)")
        .arg(kStudy)
        .arg(number)
        .arg(study.GetStudyDescription(), study.GetStudyDate(), rootFolder);
}

// The folder of the series' first image with its trailing '/', empty when it lies in the root:
// it tells series of a medium apart.
static QString FirstImageFolder(const CDicomDirSeries& series)
{
    // A series without a first image gives an empty name and so an empty folder, as if the image
    // lay in the root.
    const CDicomDirImage* firstImage = series.GetImage(0);
    const QString first = firstImage ? firstImage->GetFileName() : QString();
    // "A/B/IM1" has its last slash at 3, so left(4) gives "A/B/". Without a slash lastIndexOf
    // returns -1 and left(0) is empty.
    return first.left(first.lastIndexOf(u'/') + 1);
}

QString DicomDirSeriesLabel(int number, const CDicomDirSeries& series)
{
    // The parenthesis stays open because the folder may still follow: the label ends in ", A/B/)"
    // or directly in ")".
    const QString head = QStringLiteral("%1 %2: %3 (%4, %5")
                             .arg(kSeries)
                             .arg(number)
                             .arg(series.GetDescription(), series.GetModality())
                             .arg(series.GetImageCount());
    const QString folder = FirstImageFolder(series);
    if (folder.isEmpty()) return head + u')';
    return head + QStringLiteral(", ") + folder + u')';
}

QString DicomDirSeriesRowLabel(const CDicomDirSeries& series)
{
    // The substitute keeps the row from starting with a bare comma.
    const QString description =
        series.GetDescription().isEmpty() ? QStringLiteral("No description") : series.GetDescription();
    const QString head = QStringLiteral("%1, (%2, Files: %3").arg(description, series.GetModality()).arg(series.GetImageCount());
    const QString folder = FirstImageFolder(series);
    if (folder.isEmpty()) return head + u')';
    return head + QStringLiteral(", Path: ") + folder + u')';
}

QString DicomDirImageLabel(int index, const CDicomDirImage& image)
{
    return QStringLiteral("%1 %2: %3").arg(kImage).arg(index).arg(image.GetFileName());
}

std::vector<MCDicomDirTreeEntry> DicomDirTreeEntries(const CDicomDir& dir, bool showSeries, bool showImages)
{
    std::vector<MCDicomDirTreeEntry> entries;
    entries.push_back({MCTreeDicomDirItem{}, -1, DicomDirRootLabel(dir)});
    int patientNumber = 0;
    // Two counts run side by side. For patients {A, null, B}, B keeps model index 2 in its record
    // but is labelled "Patient 2", since a null entry uses up no running number.
    for (size_t p = 0; p < dir.m_patients.size(); ++p) {
        CDicomDirPatient* patient = dir.m_patients[p];
        if (!patient) continue;
        // Taken before the push, the size is the position the new entry will get. The children
        // store it as their parent, and unlike a pointer it stays valid when the vector grows.
        const int patientEntry = int(entries.size());
        entries.push_back({{1, Index(p), 0, 0, 0, patient}, 0, DicomDirPatientLabel(++patientNumber, *patient)});
        int studyNumber = 0;
        for (size_t s = 0; s < patient->m_studies.size(); ++s) {
            CDicomDirStudy* study = patient->m_studies[s];
            if (!study) continue;
            const int studyEntry = int(entries.size());
            entries.push_back({{2, Index(p), Index(s), 0, 0, study},
                               patientEntry,
                               DicomDirStudyLabel(++studyNumber, *study, dir.GetFolder())});
            // Leaving here also leaves out the images, so showImages has no effect without
            // showSeries.
            if (!showSeries) continue;
            int seriesNumber = 0;
            for (size_t r = 0; r < study->m_series.size(); ++r) {
                CDicomDirSeries* series = study->m_series[r];
                if (!series) continue;
                const int seriesEntry = int(entries.size());
                entries.push_back({{3, Index(p), Index(s), Index(r), 0, series},
                                   studyEntry,
                                   DicomDirSeriesLabel(++seriesNumber, *series)});
                if (!showImages) continue;
                // Images are labelled by index, so a null entry leaves a gap: {A, null, C} shows 0
                // and 2.
                for (size_t i = 0; i < series->m_images.size(); ++i) {
                    CDicomDirImage* image = series->m_images[i];
                    if (!image) continue;
                    entries.push_back({{4, Index(p), Index(s), Index(r), Index(i), image},
                                       seriesEntry,
                                       DicomDirImageLabel(Index(i), *image)});
                }
            }
        }
    }
    return entries;
}
