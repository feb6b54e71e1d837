/*
 * Derives the store's folder and file names from patient names, IDs and UIDs. Each path level
 * builds on the one above, and a rejected UID yields an empty path that is handed down to the
 * deeper level.
 */
#include "localdb/storepaths.h"

#include "dicom/predicates.h"
#include "platform/foldernames.h"

#include <QByteArray>
#include <cstdint>

namespace vlstore {

namespace {
QString WithoutSlash(QString folder)
{
    // "/store//" becomes "/store", while a lone "/" stays as it is.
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
    // The parentheses are written even for an empty ID, so a patient without name and ID gets
    // "Anonymous ()".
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
    // The check looks at the normalised text, and that same text goes into the path, so what was
    // checked is what is used.
    if (!IsValidUid(t)) return {};
    return PatientFolderPath(storeFolder, patientName, patientId) + QLatin1Char('/') + t;
}

QString SeriesFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId,
                         const QString& studyUid, const QString& seriesUid)
{
    const QString study = StudyFolderPath(storeFolder, patientName, patientId, studyUid);
    const QString r = NormalizedUid(seriesUid);
    // Without the test for an empty study path, the result would be "/" and the series UID, a
    // folder at the root.
    if (study.isEmpty() || !IsValidUid(r)) return {};
    return study + QLatin1Char('/') + r;
}

QString InstanceFileName(const QString& sopInstanceUid, int probe)
{
    // FNV-1a over the UID and the probe: stable across runs and builds, as the names on disk must be.
    QByteArray key = sopInstanceUid.toLatin1();
    // A valid UID holds no '#', so the key for a later probe, such as the UID followed by "#2",
    // cannot equal another valid UID's own key.
    if (probe > 0) key += '#' + QByteArray::number(probe);
    uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        // The cast keeps the hash independent of whether char is signed on the platform.
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString name(8, QLatin1Char('0'));
    // Writes the hash in base 36 from the last character to the first; a remainder of 37 would end
    // in "11". Eight characters hold only 36^8 values, so different UIDs can meet and the caller
    // must be ready to probe.
    for (int i = 7; i >= 0; --i) {
        name[i] = QLatin1Char(kDigits[hash % 36]);
        hash /= 36;
    }
    return name;
}

}  // namespace vlstore
