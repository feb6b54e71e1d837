#include "localdb/storepaths.h"

#include "dicom/predicates.h"
#include "platform/foldernames.h"

namespace vlstore {

namespace {
QString WithoutSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}
}  // namespace

QString SafePatientName(const QString& patientName)
{
    const QString n = SafeFolderPart(patientName);
    return n.isEmpty() ? QStringLiteral("Anonymous") : n;
}

QString PatientFolderName(const QString& patientName, const QString& patientId)
{
    return SafePatientName(patientName) + QStringLiteral(" (") + SafeFolderPart(patientId) + QLatin1Char(')');
}

QString PatientFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId)
{
    return WithoutSlash(storeFolder) + QLatin1Char('/') + PatientFolderName(patientName, patientId);
}

QString StudyFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId,
                        const QString& studyUid)
{
    const QString t = NormalizedUid(studyUid);
    if (!IsValidUid(t)) return {};
    return PatientFolderPath(storeFolder, patientName, patientId) + QLatin1Char('/') + t;
}

QString SeriesFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId,
                         const QString& studyUid, const QString& seriesUid)
{
    const QString study = StudyFolderPath(storeFolder, patientName, patientId, studyUid);
    const QString r = NormalizedUid(seriesUid);
    if (study.isEmpty() || !IsValidUid(r)) return {};
    return study + QLatin1Char('/') + r;
}

}  // namespace vlstore
