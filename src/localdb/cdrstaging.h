#pragma once
// The staging folder of a DICOM CD: "CDR%04d" on the desktop (the first number not in use),
// holding the companion viewer files (when shipped), "DATA/" with one "SER%04d/" folder per series and,
// after the anonymizing step, a DICOMDIR. It becomes the root of the disc and is removed when
// the disc or image is written. No dialogs here: errors come back as codes with their texts.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "localdb/folderops.h"

enum class MCCdrError {
    None,
    NothingToDo,              // no document picked
    CannotCreateFolder,       // staging, "Data" or a series folder
    CannotWriteFiles,         // a companion file missing from a "CDRFiles/" folder that is there
    CannotFindSourceFolder,   // a store series folder, or the staging folder before the burn
    CannotFindSourceData,     // a selected row without its result row
    Cancelled,                // no message
    CopyFailed,               // a series folder not copied whole: no message
    NoDicomFile,              // the DICOMDIR scan found nothing
    CannotWriteDicomDir,
};

// The message of an error ("I cannot create temporary folder    ", ...); empty for None and
// Cancelled. Information tells the icon: information rather than error.
QString CdrErrorText(MCCdrError error);
bool CdrErrorIsInformation(MCCdrError error);

// desktopFolder (with trailing '/', or empty for the current folder) + "CDR%04d" with the first
// number from 1 that names no file, folder or link; empty when all are taken.
QString NextCdrStagingFolder(const QString& desktopFolder);
// staging + "/DATA/", and "%sSER%04d/" inside it with k from 1: names a Referenced File ID
// holds as strict readers want it (upper case, at most 8 characters).
QString CdrDataFolder(const QString& staging);
QString CdrSeriesFolder(const QString& staging, int k);
// "IMG%05u": the name of the n-th file of a staged series, n from 1.
QString CdrFileName(uint32_t n);

// Renames each file of folder (with trailing '/') whose name no file ID holds (an older store's
// UID names) to the first free CdrFileName, in name order: copies the program made, never the
// user's files. The number renamed; -1 when a rename fails.
int NameCopiesAsFileIds(const QString& folder);

// The companion files taken from the program's "CDRFiles/" folder by name; the help file only
// when withHelp (Send To DICOM CD-R, not Create CD).
QStringList CdrCompanionFiles(bool withHelp);

// Creates the staging folder (its path in staging), copies the companion files from
// companionFolder when that folder exists and makes "Data/" with seriesCount series folders. On any failure the staging
// folder is removed again (staging then empty) and the error says which step failed.
MCCdrError BeginCdrStaging(const QString& desktopFolder, const QString& companionFolder, bool withHelp,
                           int seriesCount, QString& staging);

// Create CD up to the anonymizing step: BeginCdrStaging without the help file, then the
// contents of each series folder (list order) into DATA/SER0001/ and on, each copy whose
// name is no file ID renamed to the first free CdrFileName. An empty entry is a
// selected row without its result row; a folder that is missing, a link or not inside
// storeFolder cannot be found. The store's own DICOMDIR of each series is left out: it would
// carry patient values past the anonymizer. Any failure or a cancel through progress removes
// the staging folder.
MCCdrError StageStoreSeriesForCdr(const QString& desktopFolder, const QString& companionFolder,
                                  const QString& storeFolder, const QStringList& seriesFolders, QString& staging,
                                  const FolderCopyProgress& progress = {});
