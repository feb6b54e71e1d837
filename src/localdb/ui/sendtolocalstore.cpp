/*
 * Copies open documents into the local study store, as database rows plus a folder of files for
 * each series. The command collects the chosen documents, and each one writes its patient, study
 * and series rows in that order, then its files, then the localizer series it refers to. A row
 * that already belongs to another owner stops the document, so existing data is not moved to a
 * different patient or study. File names are derived from instance UIDs, so sending a series again
 * meets its earlier copies. Questions and messages go through a replaceable host, and the copy
 * loops let events run.
 */
#include "localdb/ui/sendtolocalstore.h"

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/predicates.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "localdb/dbrecordsets.h"
#include "localdb/folderops.h"
#include "localdb/storepaths.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/dlgseriespickers.h"
#include "ui/dialogids.h"
#include "ui/dlgquestion.h"
#include "ui/dlgwait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

// The default level is warning, so the info line in StoreLocalizerSeries stays silent unless the
// category is turned up.
Q_LOGGING_CATEGORY(lcSendStore, "vl.localdb.send", QtWarningMsg)

// ---- host ---------------------------------------------------------------------------------------

void MCLocalStoreHost::ShowError(const QString& text) { VLShowMessage(text, MCMessageIcon::Error); }

void MCLocalStoreHost::ShowInformation(const QString& text) { VLShowMessage(text, MCMessageIcon::Information); }

bool MCLocalStoreHost::AskOkCancel(const QString& text)
{
    // A message box needs a QApplication. Without one the answer is Cancel, which makes the copy
    // loop in StoreSeries stop.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    return QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Varlo DICOM Viewer"), text,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

MCLocalStoreHost::Overwrite MCLocalStoreHost::AskOverwrite(const QString& text) { return AskOverwriteQuestion(text); }

// Lets the progress window repaint, but also lets other user actions run in the middle of a copy;
// CopyLoopGuard and the QPointers below exist because of that.
void MCLocalStoreHost::Pump() { QCoreApplication::processEvents(); }

namespace {

// Not owned. While it is null, LocalStoreHost falls back to the default host.
MCLocalStoreHost* g_host = nullptr;

// The document stays open while its copy loop pumps events.
class CopyLoopGuard {
public:
    // A count and not a flag, so that overlapping loops on one document don't release it early.
    // The destructor lowers it on every way out of the scope; doc must not be null and has to
    // outlive the guard.
    explicit CopyLoopGuard(CVarloDICOMDoc* doc) : m_doc(doc) { ++m_doc->m_nCopyLoops; }
    ~CopyLoopGuard() { --m_doc->m_nCopyLoops; }
    CopyLoopGuard(const CopyLoopGuard&) = delete;
    CopyLoopGuard& operator=(const CopyLoopGuard&) = delete;

private:
    CVarloDICOMDoc* m_doc;
};

void ShowStoreError(const QString& name, const QString& message)
{
    LocalStoreHost().ShowError(QStringLiteral("%1\n%2").arg(name, message));
}

QWidget* MainWindow()
{
    return VLFrameWindow();
}

// The store folder with its trailing '/', resolved so that containment can be checked; empty
// when the store is not there.
QString ResolvedStore()
{
    const QString store = AppShell().GetLocalStoreFolder();
    if (store.isEmpty()) return {};
    // canonicalFilePath resolves links and ".." and gives an empty string for a path that doesn't
    // exist, which is how a missing store is noticed.
    const QString canonical = QFileInfo(store).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

// Makes (or enters) each of the folders from the store down to path, one level at a time; a
// link or a file in the way fails, so nothing is written outside the store.
bool MakeStoreFolders(const QString& store, const QString& path)
{
    // The store's trailing slash matters here: with "/data/store/" a path such as "/data/store2/x"
    // fails the test, which it would pass without the slash.
    if (!path.startsWith(store)) return false;
    // Starts at the store itself and adds one part at a time: for "/data/store/A/1.2" it checks or
    // makes "/data/store/A" and then "/data/store/A/1.2".
    QString current = store.left(store.size() - 1);
    for (const QString& part : path.mid(store.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." would pass the folder test below, as it exists and is a directory, and would lead
        // back up out of the store.
        if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
        current += QLatin1Char('/') + part;
        const QFileInfo fi(current);
        // Tested before exists(), which follows links: a link to a folder would look like a plain
        // folder, and a dangling one like a free name.
        if (fi.isSymLink()) return false;
        if (fi.exists()) {
            if (!fi.isDir()) return false;
            continue;
        }
        if (!QDir().mkdir(current)) return false;
    }
    // A last look at the finished path: it equals its resolved form just when no link is involved.
    // The path must come without a trailing slash, because the resolved form has none and the
    // comparison would fail.
    return QFileInfo(path).canonicalFilePath() + QLatin1Char('/') == path + QLatin1Char('/');
}

void WriteFolderDicomDir(const QString& folder) { CreateDicomDirInFolder(folder, false, false, false); }

// The stored name of an instance in the series folder prefix: the first probe of its UID that is
// free or holds that instance already; empty when every probe is taken by something else.
QString StoredNameOf(const QString& prefix, const QString& sop)
{
    // The probe number gives one UID several candidate names. If the name for probe 0 is held by a
    // file with another UID and the one for probe 1 is free, the latter is returned. After 64
    // names the search gives up. sop has to be normalized already, as it is compared with the
    // normalized UID from each header.
    for (int probe = 0; probe < 64; ++probe) {
        const QString name = vlstore::InstanceFileName(sop, probe);
        const QFileInfo fi(prefix + name);
        // exists() is false for a dangling link, so the second test keeps such a name from
        // counting as free.
        if (!fi.exists() && !fi.isSymLink()) return name;
        CDicomHeader header;
        if (!fi.isSymLink() && fi.isFile() && header.ReadHeaderOnly(fi.filePath()) &&
            NormalizedUid(header.GetSOPInstanceUID()) == sop)
            return name;
    }
    return {};
}

// A file name for a localizer copy in its emptied folder: made from its SOP Instance UID, else
// "FILE%04d" from the slot number.
QString LocalizerFileName(const CDicomFile* file, int number, const QString& prefix)
{
    // An invalid UID is never used for a name, and neither is one whose probes are all taken;
    // number 2 then gives "FILE0002".
    const QString sop = NormalizedUid(file->GetSOPInstanceUID());
    const QString stored = IsValidUid(sop) ? StoredNameOf(prefix, sop) : QString();
    return stored.isEmpty() ? QString::asprintf("FILE%04d", number) : stored;
}

// A copy of the scout's data set without file meta, native pixel data rebuilt from its frame.
bool WriteLocalizerCopy(const CDicomFile* scout, MCEditableFrame* frame, const QString& path)
{
    MCImage* image = frame ? frame->GetImage() : nullptr;
    if (!scout || !image) return false;
    // The changes are made to a copy, so the scout shown in the document keeps its file meta and
    // pixel data. False comes back for a missing scout or frame, and for a copy that can't be
    // made, encoded or saved.
    std::unique_ptr<CDicomFile> copy(new (std::nothrow) CDicomFile(scout));
    if (!copy) return false;
    copy->RemoveFileMeta();
    if (!copy->EncodeFramesToPixelData(&image, 1)) return false;
    return copy->SaveAs(path);
}

// Fills the columns that a stored series and a localizer series share; image count and localizer
// UID are left to the caller. The two UIDs are passed in, already normalized, so the row holds the
// same key it was looked up by.
void AssignSeriesColumns(CDBSeriesSet& rs, const CDicomHeader& h, const QString& seriesUid, const QString& studyUid)
{
    rs.m_SERIES_INSTANCE_UID = seriesUid;
    rs.m_SERIES_NUMBER = h.GetSeriesNumber();
    rs.m_SERIES_DATE = h.GetSeriesDate();
    rs.m_SERIES_TIME = h.GetSeriesTime();
    rs.m_SERIES_DESCRIPTION = h.GetSeriesDescription();
    rs.m_MODALITY = h.GetModality();
    rs.m_PATIENT_POSITION = h.GetPatientPosition();
    rs.m_CONTRAST_BOLUS_AGENT = h.GetContrastBolusAgent();
    rs.m_MANUFACTURER = h.GetManufacturer();
    rs.m_MODEL_NAME = h.GetManufacturerModelName();
    rs.m_BODY_PART_EXAMINED = h.GetBodyPartExamined();
    rs.m_PROTOCOL_NAME = h.GetProtocolName();
    rs.m_FRAME_OF_REFERENCE_UID = h.GetFrameOfReferenceUID();
    rs.m_STUDY_INSTANCE_UID = studyUid;
}

// The steps every row writer shares: look the key up, refuse a row of another owner, edit or
// add, assign, update. conflict empty: refuse silently.
template <class Set, class Owner, class Assign>
bool WriteRow(const QString& name, const QString& keyColumn, const QString& key, Owner owner,
              const QString& expectedOwner, const QString& conflict, Assign assign)
{
    Set rs(AppShell().GetLocalStoreFolder());
    // The key is bound to the "?" while the column name becomes part of the query text, so
    // keyColumn has to be a fixed name such as PATIENT_ID and not a value from a file.
    rs.SetFilter(QLatin1Char('[') + keyColumn + QStringLiteral("] = ?"), {key});
    if (!rs.Open()) {
        qCWarning(lcSendStore) << "open:" << rs.GetLastError();
        ShowStoreError(name, QStringLiteral("I cannot open the database    "));
        return false;
    }
    const bool found = !rs.IsEOF();
    // The owner is whatever the row hangs on: the name for a patient, the patient ID for a study,
    // the study UID for a series. If ID 7 is stored for one name, a file with ID 7 and another
    // name is refused before anything is changed.
    if (found && owner(rs) != expectedOwner) {
        rs.Close();
        if (!conflict.isEmpty()) ShowStoreError(name, conflict);
        return false;
    }
    // A row that is found is edited in place, so sending again refreshes its columns instead of
    // adding a second row. The assignments have to stand between this call and Update.
    if (!(found ? rs.Edit() : rs.AddNew())) {
        rs.Close();
        ShowStoreError(name, QStringLiteral("I cannot add a new field in the database    "));
        return false;
    }
    assign(rs);
    if (!rs.Update()) {
        qCWarning(lcSendStore) << "update:" << rs.GetLastError();
        rs.Close();
        ShowStoreError(name, QStringLiteral("I cannot update the database    "));
        return false;
    }
    rs.Close();
    return true;
}

// The localizer image: the single scout, else the first scout slot; null without one.
const CDicomFile* LocalizerImage(const MCImageSet& set)
{
    return set.m_pScout ? set.m_pScout : set.m_pScouts[0];
}

// An empty result means there is no localizer to link or store, or that its header has no usable
// series UID.
QString LocalizerSeriesUid(const MCImageSet& set)
{
    const CDicomFile* scout = LocalizerImage(set);
    return scout ? NormalizedUid(scout->GetSeriesInstanceUID()) : QString();
}

CDicomFile* CurrentFile(CVarloDICOMDoc& doc)
{
    // Not a pure getter: it may move the document to its first visible frame, and it brings the
    // file index up to date before the header is read. Without those steps the header could belong
    // to a hidden frame or to the file shown before.
    if (!doc.IsFrameVisible(doc.GetCurrentFrameIndex())) doc.SelectFirstVisibleFrame();
    doc.UpdateFileIndex();
    return doc.m_ImageSet.GetCurrentHeader();
}

}  // namespace

MCLocalStoreHost& LocalStoreHost()
{
    static MCLocalStoreHost fallback;
    return g_host ? *g_host : fallback;
}

// The host is kept as a bare pointer and must live as long as it is set; passing null goes back to
// the default one.
void SetLocalStoreHost(MCLocalStoreHost* host) { g_host = host; }

// ---- the document's steps -----------------------------------------------------------------------

void CVarloDICOMDoc::SendToLocalStore()
{
    // All the identifiers are checked before the first row is written, so a file without them
    // leaves the database untouched. Missing and malformed UIDs are told apart to give the user
    // different messages.
    const CDicomFile* file = CurrentFile(*this);
    if (!file || !m_ImageSet.m_bDicom) return;
    const QString birthDate = file->GetPatientBirthDate();
    // This form of the name is used throughout: in the messages, as the patient row's owner value
    // and in the folder path.
    const QString name = vlstore::SafePatientName(file->GetPatientName());
    const QString study = NormalizedUid(file->GetStudyInstanceUID());
    if (study.isEmpty()) {
        ShowStoreError(name, QStringLiteral("Files do not contain Study Instance UID    "));
        return;
    }
    const QString series = NormalizedUid(file->GetSeriesInstanceUID());
    if (series.isEmpty()) {
        ShowStoreError(name, QStringLiteral("Files do not contain Series Instance UID    "));
        return;
    }
    // A UID names a folder of the store: anything but digits and dots could lead out of it.
    if (!IsValidUid(study)) {
        ShowStoreError(name, QStringLiteral("The Study Instance UID is not a valid UID    "));
        return;
    }
    if (!IsValidUid(series)) {
        ShowStoreError(name, QStringLiteral("The Series Instance UID is not a valid UID    "));
        return;
    }
    const QString patientId = file->GetPatientID();
    if (patientId.isEmpty()) {
        ShowStoreError(name, QStringLiteral("Files do not contain Patient ID    "));
        return;
    }
    // Read now, because StoreSeries lets events run and the document may have changed or gone by
    // the time the localizer's turn comes.
    const QString localizer = LocalizerSeriesUid(m_ImageSet);
    QPointer<CVarloDICOMDoc> self(this);
    // Each row refers to the one before it, so the order is patient, study, series, and the first
    // refusal ends the work. Rows written before that stay in the store.
    if (!StorePatientRow(name, patientId, birthDate)) return;
    if (!StoreStudyRow(name, patientId)) return;
    if (!StoreSeries(name, patientId, study, series)) return;
    // self becomes null if the document was destroyed while the series was being copied; a member
    // must not be called then.
    if (self && !localizer.isEmpty()) StoreLocalizerSeries(name, patientId, study, localizer);
}

// The name acts as the owner, so the same ID under another name is refused. For a matching
// patient, birth date and sex are overwritten with those of the current file.
bool CVarloDICOMDoc::StorePatientRow(const QString& name, const QString& patientId, const QString& birthDate)
{
    const CDicomFile* file = CurrentFile(*this);
    if (!file) return false;
    const QString sex = file->GetPatientSex();
    return WriteRow<CDBPatientSet>(
        name, QStringLiteral("PATIENT_ID"), patientId, [](const CDBPatientSet& rs) { return rs.m_PATIENT_NAME; }, name,
        QStringLiteral("There is a different Patient name with this ID    "), [&](CDBPatientSet& rs) {
            rs.m_PATIENT_ID = patientId;
            rs.m_PATIENT_NAME = name;
            rs.m_PATIENT_BIRTHDATE = birthDate;
            rs.m_PATIENT_SEX = sex;
        });
}

bool CVarloDICOMDoc::StoreStudyRow(const QString& name, const QString& patientId)
{
    const CDicomFile* file = CurrentFile(*this);
    if (!file) return false;
    // Normalized in the same way as in SendToLocalStore, so one study gives one key however its
    // UID is padded in the files.
    const QString study = NormalizedUid(file->GetStudyInstanceUID());
    return WriteRow<CDBStudySet>(
        name, QStringLiteral("STUDY_INSTANCE_UID"), study, [](const CDBStudySet& rs) { return rs.m_PATIENT_ID; },
        patientId, QStringLiteral("The Study Instance UID already exists in other Patient    "), [&](CDBStudySet& rs) {
            rs.m_STUDY_INSTANCE_UID = study;
            rs.m_STUDY_ID = file->GetStudyID();
            rs.m_STUDY_DATE = file->GetStudyDate();
            rs.m_STUDY_TIME = file->GetStudyTime();
            rs.m_STUDY_DESCRIPTION = file->GetStudyDescription();
            rs.m_ACCESSION_NUMBER = file->GetAccessionNumber();
            rs.m_REFER_PHYSICIAN = file->GetReferringPhysicianName();
            rs.m_MODALITIES_IN_STUDY = file->GetModalitiesInStudy();
            rs.m_STATION_NAME = file->GetStationName();
            rs.m_INSTITUTIONAL_DEPARTMENT_NAME = file->GetInstitutionalDepartmentName();
            rs.m_PATIENT_ID = patientId;
            rs.m_PATIENT_AGE = file->GetPatientAge();
            rs.m_PATIENT_WEIGHT = file->GetPatientWeight();
        });
}

// The row is written first, so a series UID that already belongs to another study is refused
// before a folder or file is touched. Files already in the folder are then brought to their stored
// names, and after that the document's files are copied.
bool CVarloDICOMDoc::StoreSeries(const QString& name, const QString& patientId, const QString& studyUid,
                                 const QString& seriesUid)
{
    const CDicomFile* file = CurrentFile(*this);
    if (!file) return false;
    const QString study = NormalizedUid(file->GetStudyInstanceUID());
    const QString series = NormalizedUid(file->GetSeriesInstanceUID());
    QString localizer = LocalizerSeriesUid(m_ImageSet);
    // A single space in the column stands for "no localizer"; StoreLocalizerSeries writes the same
    // value for its own row.
    if (localizer.isEmpty()) localizer = QStringLiteral(" ");
    const QString count = QString::number(m_ImageSet.m_nFileCount);
    if (!WriteRow<CDBSeriesSet>(
            name, QStringLiteral("SERIES_INSTANCE_UID"), series,
            [](const CDBSeriesSet& rs) { return rs.m_STUDY_INSTANCE_UID; }, study,
            QStringLiteral("The Series Instance UID already exists in other study    "), [&](CDBSeriesSet& rs) {
                AssignSeriesColumns(rs, *file, series, study);
                rs.m_IMAGE_COUNT = count;
                rs.m_LOCALIZER_INSTANCE_UID = localizer;
            }))
        return false;

    const QString store = ResolvedStore();
    const QString folder = store.isEmpty() ? QString()
                                           : vlstore::SeriesFolderPath(store, name, patientId, studyUid, seriesUid);
    if (folder.isEmpty() || !MakeStoreFolders(store, folder)) {
        ShowStoreError(name, QStringLiteral("I cannot create the series folder    "));
        return false;
    }
    const QString prefix = folder + QLatin1Char('/');
    // Holds the document until the method returns, since the loop below uses its headers between
    // calls to Pump.
    CopyLoopGuard guard(this);
    MCLocalStoreHost& host = LocalStoreHost();
    const int n = int(m_ImageSet.m_FileHeaders.size());
    MCDlgWaitProgress progress;
    progress.Create(MainWindow());
    progress.SetWindowText(QStringLiteral("Copy series files to Local Store DB"));
    progress.m_progress.SetRange32(0, n);

    // Files already there (an older store named them by the UID itself) take their stored
    // name, so the copies below meet them.
    int renamed = 0;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The DICOMDIR is an index and not an image, so it keeps its name and is rewritten
        // afterwards. Files that can't be read as DICOM or have no valid instance UID are left
        // alone as well.
        if (entry.isSymLink() || entry.fileName().compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0)
            continue;
        CDicomHeader header;
        if (!header.ReadHeaderOnly(entry.filePath())) continue;
        const QString sop = NormalizedUid(header.GetSOPInstanceUID());
        if (!IsValidUid(sop)) continue;
        const QString stored = StoredNameOf(prefix, sop);
        if (stored.isEmpty() || stored == entry.fileName()) continue;
        // A copy of that instance is already there under that name: this one keeps its name.
        if (QFileInfo(prefix + stored).exists() || QFileInfo(prefix + stored).isSymLink()) continue;
        // QFile::rename doesn't replace an existing file, so nothing is lost if the name is taken
        // after the check above.
        if (QFile::rename(entry.filePath(), prefix + stored)) ++renamed;
    }
    // The index would still list the old names, so it is brought up to date before the copying
    // starts instead of just at the end.
    if (renamed > 0) WriteFolderDicomDir(folder);

    // These last for the whole loop, so one "to all" answer settles the later files.
    bool yesToAll = false;
    bool noToAll = false;
    for (int i = 0; i < n; ++i) {
        host.Pump();
        progress.m_strMessage = QString::asprintf("Copy file %d from %d...", i + 1, n);
        progress.UpdateData(false);
        progress.ShowWindow(true);
        progress.m_progress.SetPos(i + 1);
        // A file that can't be built is passed over and the rest of the series still goes on.
        std::unique_ptr<CDicomFile> built(BuildDicomFile(uint32_t(i), false));
        if (!built) continue;
        const CDicomFile* source = m_ImageSet.m_FileHeaders[size_t(i)];
        const QString sop = NormalizedUid(source->GetSOPInstanceUID());
        // An invalid UID would name something other than a file of this folder.
        if (!IsValidUid(sop)) {
            // Frees the built file before the question waits for the user. Cancel ends the copying
            // but not the method: the DICOMDIR is still written for what is in the folder. OK
            // skips just this file.
            built.reset();
            if (!host.AskOkCancel(QStringLiteral("The file %1 does not have SOP Instance UID").arg(source->GetFileName())))
                break;
            continue;
        }
        const QString stored = StoredNameOf(prefix, sop);
        if (stored.isEmpty()) {
            qCWarning(lcSendStore) << "no free name for" << sop;
            continue;
        }
        const QString target = prefix + stored;
        const QFileInfo existing(target);
        // An existing file under this name holds the same instance, because StoredNameOf passes
        // over names taken by others. "No" skips this file, "No to all" this and every later one
        // already present, while new files are still written either way.
        if ((existing.exists() || existing.isSymLink()) && !yesToAll) {
            if (noToAll) continue;
            const MCLocalStoreHost::Overwrite answer =
                host.AskOverwrite(QStringLiteral("Overwrite existing file\n%1?\n").arg(sop));
            if (answer == MCLocalStoreHost::Overwrite::YesToAll) yesToAll = true;
            if (answer == MCLocalStoreHost::Overwrite::NoToAll) noToAll = true;
            if (answer == MCLocalStoreHost::Overwrite::No || answer == MCLocalStoreHost::Overwrite::NoToAll) continue;
        }
        // A failed write is logged without stopping, so one bad file doesn't cost the rest of the
        // series.
        if (!built->SaveAs(target)) qCWarning(lcSendStore) << "cannot write" << target;
    }
    progress.m_strMessage = QStringLiteral("Create DICOMDIR...");
    progress.UpdateData(false);
    progress.ShowWindow(true);
    // Written after the loop, so it lists the folder as it now stands, with older files that were
    // kept as well as new ones.
    WriteFolderDicomDir(folder);
    if (progress.HasWindow()) progress.DestroyWindow();
    return true;
}

bool CVarloDICOMDoc::StoreLocalizerSeries(const QString& name, const QString& patientId, const QString& studyUid,
                                          const QString& localizerSeriesUid)
{
    const CDicomFile* scout = LocalizerImage(m_ImageSet);
    // Having nothing to store counts as success.
    if (!scout) return true;
    const CDicomFile* file = CurrentFile(*this);
    const QString localizer = NormalizedUid(localizerSeriesUid);
    // The localizer in the series just stored: that series' row and files must stay as written.
    if (file && localizer == NormalizedUid(file->GetSeriesInstanceUID())) {
        // Going on would give that row the localizer's image count and empty the folder that
        // StoreSeries has just filled.
        qCInfo(lcSendStore) << "the localizer images belong to the stored series; not stored again";
        return true;
    }
    if (!IsValidUid(localizer)) return true;
    // A single scout counts as 1; otherwise the filled slots are counted, so slots 0 and 2 in use
    // give 2.
    int count = 1;
    if (!m_ImageSet.m_pScout) {
        count = 0;
        for (const CDicomFile* s : m_ImageSet.m_pScouts)
            if (s) ++count;
    }
    const QString study = NormalizedUid(scout->GetStudyInstanceUID());
    // The empty conflict text makes a localizer that is stored under another study fail without a
    // message, as the main series is already in place.
    if (!WriteRow<CDBSeriesSet>(
            name, QStringLiteral("SERIES_INSTANCE_UID"), localizer,
            [](const CDBSeriesSet& rs) { return rs.m_STUDY_INSTANCE_UID; }, study, QString(), [&](CDBSeriesSet& rs) {
                AssignSeriesColumns(rs, *scout, localizer, study);
                rs.m_IMAGE_COUNT = QString::number(count);
                rs.m_LOCALIZER_INSTANCE_UID = QStringLiteral(" ");
            }))
        return false;

    const QString store = ResolvedStore();
    const QString folder = store.isEmpty() ? QString()
                                           : vlstore::SeriesFolderPath(store, name, patientId, studyUid, localizer);
    // Has to be asked before MakeStoreFolders, which creates the folder; afterwards the answer
    // would be yes every time.
    const bool existed = !folder.isEmpty() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink();
    if (folder.isEmpty() || !MakeStoreFolders(store, folder)) {
        ShowStoreError(name, QStringLiteral("I cannot create the series folder    "));
        return false;
    }
    // Clears the copies of an earlier send, so images no longer in the document don't stay in the
    // index. It runs after MakeStoreFolders has confirmed that the path lies in the store and
    // passes through no link.
    if (existed) EmptyFolder(folder);
    const QString prefix = folder + QLatin1Char('/');
    // One image is written without pumping events, so this branch needs neither the guard nor a
    // progress window.
    if (m_ImageSet.m_pScout) {
        WriteLocalizerCopy(m_ImageSet.m_pScout, m_ImageSet.m_pScoutFrame,
                           prefix + LocalizerFileName(m_ImageSet.m_pScout, 1, prefix));
    } else {
        CopyLoopGuard guard(this);
        MCDlgWaitProgress progress;
        progress.Create(MainWindow());
        progress.SetWindowText(QStringLiteral("Copy localizer files to Local Store DB"));
        progress.m_progress.SetRange32(0, 3);
        // Slots can be empty, and the file number follows the slot and not the count: a scout in
        // slot 2 without a usable UID becomes "FILE0003" even if slot 1 is empty.
        for (int k = 0; k < 3; ++k) {
            LocalStoreHost().Pump();
            progress.m_strMessage = QString::asprintf("Copy file %d from %d...", k + 1, 3);
            progress.UpdateData(false);
            progress.m_progress.SetPos(k);
            const CDicomFile* slot = m_ImageSet.m_pScouts[k];
            if (slot) WriteLocalizerCopy(slot, m_ImageSet.m_pScoutFrames[k], prefix + LocalizerFileName(slot, k + 1, prefix));
        }
        if (progress.HasWindow()) progress.DestroyWindow();
    }
    WriteFolderDicomDir(folder);
    return true;
}

// ---- the command --------------------------------------------------------------------------------

bool AnyOpenDocumentHoldsDicomData()
{
    // Goes through the open views and stops at the first one whose document holds DICOM data;
    // without a main frame the answer is no, which keeps the command disabled.
    IVLFrameShell* main = VLFrameShell();
    if (!main) return false;
    for (MCView* view : main->ChildFrameViews()) {
        if (view && MCDlgDocumentPicker::IsDicomData(view->GetDocument())) return true;
    }
    return false;
}

void OnSendToLocalStore()
{
    MCDlgImportSeries picker(MainWindow());
    if (picker.DoModal() != IDOK) return;
    // Storing one document lets events run, during which another chosen one could be closed. A
    // QPointer then turns null, and the loop at the end skips it.
    std::vector<QPointer<CVarloDICOMDoc>> documents;
    for (const int row : picker.m_selection) {
        MCDocument* doc = picker.GetRowDocument(row);
        if (MCDlgDocumentPicker::IsDicomData(doc))
            if (auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc)) documents.emplace_back(dicom);
    }
    if (documents.empty()) {
        LocalStoreHost().ShowInformation(QStringLiteral("Nothing to do    "));
        return;
    }
    for (const QPointer<CVarloDICOMDoc>& doc : documents)
        if (doc) doc->SendToLocalStore();
}

void VLRegisterLocalStoreCommands(MCCommandMap& commands)
{
    commands.On(vlshell::kCmdSendToLocalStore, [] { OnSendToLocalStore(); });
    // Asked at each update of the command's state, so it follows documents being opened and
    // closed.
    commands.OnUpdate(vlshell::kCmdSendToLocalStore, [](MCCmdUI& ui) { ui.Enable(AnyOpenDocumentHoldsDicomData()); });
}
