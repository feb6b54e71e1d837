#pragma once
// The local store's folder tree: <store>/<N> (<patient ID>)/<study UID>/<series UID>/.
// Sending and the query dialog's rebuild of a row's folders both name folders here, so the
// same row always leads to the same folder and no value can lead out of the store.
#include <QString>

namespace vlstore {

// The patient name N: the name made folder-safe (the ten characters ^ \ / : < > * " ? | become
// blanks; control characters, leading dots and surrounding blanks go; bounded in length), or
// "Anonymous" when nothing is left. Applying it to N again gives N.
QString SafePatientName(const QString& patientName);

// The patient folder's name "N (I)": N as above of patientName, and the patient ID made
// folder-safe by the same rules (empty allowed).
QString PatientFolderName(const QString& patientName, const QString& patientId);

// Absolute folders inside storeFolder (given with or without trailing '/'), no trailing '/'.
// Empty when a UID is not a valid UID (digits and dots, at most 64): such a value never names
// a folder.
QString PatientFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId);
QString StudyFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId,
                        const QString& studyUid);
QString SeriesFolderPath(const QString& storeFolder, const QString& patientName, const QString& patientId,
                         const QString& studyUid, const QString& seriesUid);

// The name of a stored instance in its series folder: 8 characters of 0-9 and A-Z made from the
// SOP Instance UID (probe 0), so that the folder's DICOMDIR names it with a valid file ID and a
// second copy of the same instance meets the first. Two UIDs of one folder that meet take the
// next probe.
QString InstanceFileName(const QString& sopInstanceUid, int probe = 0);

}  // namespace vlstore
