/*
 * Lets the user open a DICOM file, edit its elements in a list and save the result under a chosen
 * name. MCDicomFileEditor owns the loaded data set, the current path and the recent list, while
 * MCDlgDicomEdit supplies the widgets and passes the user's actions on. Picking a file from the
 * combo, browsing and dropping all end in LoadSelectedFile(), which settles unsaved changes before
 * Load() replaces the data set. The tag model only points into the data set, so it is detached
 * before each swap and attached again afterwards. A successful save is followed by loading the
 * written file.
 */
#include "tagedit/dlgdicomedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "dicom/dicomfile.h"
#include "platform/pathparts.h"
#include "tagedit/dialogparts.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

namespace {

const char* const kNotFound = "The file could not be found    ";
const char* const kUnreadable = "The file could not be read    ";
const char* const kNoSR = "Structured Report file cannot be edited    ";
const char* const kNoPR = "Presentation State file cannot be edited    ";
const char* const kNotSaved = "The file could not be saved    ";
const char* const kSaveCurrent = "Save the current file?    ";
// Pairs of label and pattern separated by bars, closed by a double bar, as in MFC file dialogs.
const char* const kAllFiles = "All Files (*.*)|*.*||";
constexpr int kOverwritePrompt = 0x0002;
constexpr int kHideReadOnly = 0x0004;

}  // namespace

// ---------------------------------------------------------------------------------------------
MCDicomFileEditor::MCDicomFileEditor(MCTagDialogFactory& factory) : m_factory(factory) {}

// A model handed over with SetModel() must still exist at this point, because it is called once
// more.
MCDicomFileEditor::~MCDicomFileEditor()
{
    // The model keeps a pointer into the data set, which goes first.
    m_pModel->SetDataSet(nullptr);
}

// Null switches back to the editor's own model. The new model receives the current data set at
// once, so this may be called before or after a load.
void MCDicomFileEditor::SetModel(MCTagListModel* model)
{
    m_pModel = model ? model : &m_ownModel;
    m_pModel->SetDataSet(m_pDataSet.get());
}

// Gives up the present data set before trying the new file, so after any failure the editor is
// empty while the current path already names the refused file. Changes not yet saved are lost
// here; a caller has to ask ConfirmLeave() first.
DicomEditLoad MCDicomFileEditor::Load(const QString& path, QWidget* parent)
{
    m_bRecentRemoved = false;
    // Has to precede the reset, which frees the elements the model still points to.
    m_pModel->SetDataSet(nullptr);
    m_pDataSet.reset();
    m_strCurrentPath = path;

    DicomEditLoad outcome = DicomEditLoad::Loaded;
    // isFile() is false for a folder as well, so a folder is reported as not found.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        outcome = DicomEditLoad::NotFound;
        m_factory.ShowError(parent, QString::fromLatin1(kNotFound));
    } else {
        auto file = std::make_unique<CDicomFile>();
        if (!file->OpenAndDecode(path, false)) {
            outcome = DicomEditLoad::Unreadable;
            m_factory.ShowError(parent, QString::fromLatin1(kUnreadable));
        } else if (file->GetModality() == QLatin1String("SR")) {
            outcome = DicomEditLoad::StructuredReport;
            m_factory.ShowError(parent, QString::fromLatin1(kNoSR));
        } else if (file->GetModality() == QLatin1String("PR")) {
            outcome = DicomEditLoad::PresentationState;
            m_factory.ShowError(parent, QString::fromLatin1(kNoPR));
        } else {
            // Ownership moves only in this branch; in the others the local pointer frees the
            // refused file.
            m_pDataSet = std::move(file);
        }
    }

    // The flag still speaks of the former data set, so it is cleared whether or not the load
    // succeeded.
    m_pModel->SetChanged(false);
    m_pModel->SetDataSet(m_pDataSet.get());
    // Needed after a failure too, since the rows shown until now belong to the data set freed
    // above.
    m_pModel->Fill();

    bool listed = false;
    // The comparison is exact, including case: paths that differ only in case count as two
    // entries.
    for (const QString& entry : m_recent.m_strRecent) listed = listed || entry == path;
    if (m_pDataSet && !listed) {
        m_recent.Add(path);
    } else if (!m_pDataSet && listed) {
        // Any failed outcome drops the entry, so a listed Structured Report file goes just like a
        // missing one. The flag tells the dialog that its combo is out of date.
        m_recent.Remove(path);
        m_bRecentRemoved = true;
    }
    return outcome;
}

// For scan.dcm this proposes "copy of scan.dcm". Saving that copy again proposes the same name,
// because a name that contains the phrase anywhere, in this exact case, is kept.
QString MCDicomFileEditor::ProposedSaveName(const QString& path)
{
    const QString name = GetFileNamePart(path);
    return name.contains(QLatin1String("copy of")) ? name : QStringLiteral("copy of ") + name;
}

bool MCDicomFileEditor::WriteTo(const QString& path)
{
    if (!m_pDataSet || path.isEmpty()) return false;
    // A read-only target is made writable as the user asked to replace it; it gets its old
    // permissions back when the write does not complete.
    const QFileInfo info(path);
    // Read before any change, as these are the permissions to put back after a failed write.
    const QFile::Permissions before = info.exists() ? QFile::permissions(path) : QFile::Permissions();
    // True only if an existing file lacked the owner's write permission and the change succeeded,
    // so the restoring below touches nothing that was not altered here.
    const bool madeWritable = info.isFile() && !(before & QFile::WriteOwner)
                           && QFile::setPermissions(path, before | QFile::WriteOwner);
    // Straight through the atomic writer: the editors write every element they show, so the
    // palette hold-back of CDicomFile::SaveAs does not apply.
    const bool ok = m_pDataSet->Write(path);
    if (!ok && madeWritable) QFile::setPermissions(path, before);
    return ok;
}

// Returns the path only when the file was written and could be read back; a cancelled dialog, a
// failed write and a failed read-back all give an empty string. The editor's current path and data
// set stay as they were, and moving on to the new file is the caller's task.
QString MCDicomFileEditor::Save(QWidget* parent)
{
    if (!m_pDataSet) return {};
    TagFileDialogRequest request;
    request.open = false;
    request.fileName = ProposedSaveName(m_strCurrentPath);
    request.folder = GetFolderPart(m_strCurrentPath);
    request.flags = kOverwritePrompt | kHideReadOnly;
    request.filter = QString::fromLatin1(kAllFiles);
    QString path;
    if (!m_factory.RunFileDialog(parent, request, &path) || path.isEmpty()) return {};
    if (!WriteTo(path)) {
        m_factory.ShowError(parent, QString::fromLatin1(kNotSaved));
        return {};
    }
    // Reached only after a completed write. After a cancelled or failed save the data set
    // therefore still counts as changed, which ConfirmLeave() relies on.
    m_pModel->SetChanged(false);
    // The read-back goes into an object of its own and leaves the edited data set alone.
    CDicomFile check;
    return check.OpenAndDecode(path, false) ? path : QString();
}

// True means that the current data set may be replaced. Answering "no" gives up the changes and
// returns true at once; after "yes" the changed flag decides. written is set only if a save was
// attempted, so the caller should pass in an empty string.
bool MCDicomFileEditor::ConfirmLeave(QWidget* parent, QString* written)
{
    if (!m_pDataSet || !Changed()) return true;
    if (!m_factory.AskYesNo(parent, QString::fromLatin1(kSaveCurrent))) return true;
    const QString path = Save(parent);
    // The written file is not loaded now (the chosen one is), but it is a file of this editor.
    if (!path.isEmpty()) m_recent.Add(path);
    if (written) *written = path;
    return !Changed();
}

// ---------------------------------------------------------------------------------------------
MCDlgDicomEdit::MCDlgDicomEdit(QWidget* parent, MCTagDialogFactory* factory)
    : QDialog(parent ? parent : UiShell().MainWindow())
{
    // A factory passed in stays the caller's and must outlive the dialog, as the editor keeps
    // using it. The dialog's own one is held in a member for the same reason.
    if (!factory) {
        m_pOwnFactory = std::make_unique<MCQtTagDialogFactory>();
        factory = m_pOwnFactory.get();
    }
    m_pFactory = factory;
    m_pEditor = std::make_unique<MCDicomFileEditor>(*m_pFactory);

    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("DICOM Editor"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* fileFrame = VLEtchedFrame(this);
    auto* fileRow = new QHBoxLayout(fileFrame);
    fileRow->setContentsMargins(8, 4, 8, 4);
    fileRow->addWidget(VLNamedControl(new QLabel(QStringLiteral("File : "), fileFrame), IDC_FILE_LABEL));
    m_combo = VLNamedControl(new QComboBox(fileFrame), IDC_FILE_COMBO);
    m_combo->setEditable(false);
    m_combo->setMinimumContentsLength(40);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setAcceptDrops(true);
    // Lets eventFilter() see drags and drops before the combo handles them itself.
    m_combo->installEventFilter(this);
    fileRow->addWidget(m_combo, 5);
    m_btnBrowse = VLNamedControl(new QPushButton(QStringLiteral("Browse..."), fileFrame), IDC_BROWSE);
    fileRow->addWidget(m_btnBrowse);
    fileRow->addStretch(1);

    m_list = VLNamedControl(new MCTagListControl(TagListRules::FileEditor, kFileEditorTagColumns, this), IDC_LIST);
    // Must happen before the first load, so that Load() fills the model this list shows.
    m_pEditor->SetModel(&m_list->Model());
    QTabBar* tabs = VLNamedControl(m_list->TabBar(this), IDC_TAB);

    auto* switchFrame = VLEtchedFrame(this);
    auto* switchRow = new QHBoxLayout(switchFrame);
    switchRow->setContentsMargins(8, 2, 8, 2);
    switchRow->addWidget(VLNamedControl(m_list->HideZeroLengthBox(switchFrame), IDC_HIDE_ZERO));
    switchRow->addWidget(VLEtchedLine(switchFrame));
    switchRow->addWidget(VLNamedControl(m_list->HidePrivateBox(switchFrame), IDC_HIDE_PRIVATE));
    switchRow->addWidget(VLEtchedLine(switchFrame));
    switchRow->addStretch(1);
    m_btnEditTag = VLNamedControl(new QPushButton(QStringLiteral("Edit Tag..."), switchFrame), IDC_EDIT_TAG);
    m_btnDeleteTag = VLNamedControl(new QPushButton(QStringLiteral("Delete Tag"), switchFrame), IDC_DELETE_TAG);
    m_btnInsertTag = VLNamedControl(new QPushButton(QStringLiteral("Insert Tag..."), switchFrame), IDC_INSERT_TAG);
    m_btnUIDGenerator = VLNamedControl(new QPushButton(QStringLiteral("UID Generator..."), switchFrame), IDC_UID_GENERATOR);
    for (QPushButton* b : {m_btnEditTag, m_btnDeleteTag, m_btnInsertTag, m_btnUIDGenerator}) switchRow->addWidget(b);

    m_btnSave = VLNamedControl(new QPushButton(QStringLiteral("Save..."), this), IDOK);
    m_btnExport = VLNamedControl(new QPushButton(QStringLiteral("Export to text file..."), this), IDC_EXPORT);
    m_btnClose = VLNamedControl(new QPushButton(QStringLiteral("Close"), this), IDCANCEL);
    m_btnHelp = VLNamedControl(new QPushButton(QStringLiteral("Help..."), this), IDC_HELP);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {m_btnSave, m_btnExport, m_btnClose, m_btnHelp}) bottom->addWidget(b);
    // In a QDialog push buttons are auto-default, so a focused one would take the Enter key from
    // the default button. The loop reaches only buttons that already exist, so new ones belong
    // above it.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    m_btnSave->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(fileFrame);
    layout->addSpacing(4);
    layout->addWidget(tabs);
    layout->addWidget(m_list, 1);
    layout->addWidget(switchFrame);
    layout->addLayout(bottom);

    // activated comes only from the user's choice, not from setting the index in code. It also
    // comes when the current entry is picked again, which reloads that file.
    connect(m_combo, &QComboBox::activated, this, [this](int) { OnFileComboSelChange(); });
    connect(m_btnBrowse, &QPushButton::clicked, this, &MCDlgDicomEdit::OnBrowse);
    connect(m_list, &MCTagListControl::tagSelectionChanged, this, &MCDlgDicomEdit::UpdateRowButtons);
    connect(m_list, &MCTagListControl::tagRowActivated, this, [this](int) {
        if (m_pEditor->DataSet()) OnEditTag();
    });
    connect(m_btnEditTag, &QPushButton::clicked, this, &MCDlgDicomEdit::OnEditTag);
    connect(m_btnDeleteTag, &QPushButton::clicked, this, &MCDlgDicomEdit::OnDeleteTag);
    connect(m_btnInsertTag, &QPushButton::clicked, this, &MCDlgDicomEdit::OnInsertTag);
    connect(m_btnUIDGenerator, &QPushButton::clicked, this, &MCDlgDicomEdit::OnUIDGenerator);
    // "Save..." is the dialog's OK, which never ends it.
    connect(m_btnSave, &QPushButton::clicked, this, &MCDlgDicomEdit::OnSave);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgDicomEdit::OnExportToText);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgDicomEdit::OnHelp);

    resize(800, 600);
    // Last, because it fills the combo and disables buttons created above.
    OnInitDialog();
}

// Members are destroyed before QWidget deletes its child widgets, so the editor can still detach
// the model of m_list.
MCDlgDicomEdit::~MCDlgDicomEdit() = default;

int MCDlgDicomEdit::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// No file is loaded on opening, so everything that needs one starts disabled until UpdateButtons()
// runs after a load. The recent list has to be read before the combo is filled from it.
void MCDlgDicomEdit::OnInitDialog()
{
    m_pEditor->LoadRecentFiles();
    FillCombo();
    m_btnEditTag->setEnabled(false);
    m_btnInsertTag->setEnabled(false);
    m_btnDeleteTag->setEnabled(false);
    m_btnExport->setEnabled(false);
    m_btnSave->setEnabled(false);
}

void MCDlgDicomEdit::FillCombo()
{
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(m_pEditor->ComboEntries());
    // Adding entries to an empty combo selects the first one, which would name a file that is not
    // loaded.
    m_combo->setCurrentIndex(-1);
}

// A path that is not in the combo gives index -1 and so clears the selection.
void MCDlgDicomEdit::SelectComboText(const QString& path)
{
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(m_combo->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void MCDlgDicomEdit::OnFileComboSelChange()
{
    LoadSelectedFile();
    m_list->setFocus();
}

void MCDlgDicomEdit::OnBrowse()
{
    const QString current = m_pEditor->CurrentPath();
    TagFileDialogRequest request;
    request.open = true;
    request.fileName = GetFileNamePart(current);
    request.folder = GetFolderPart(current);
    request.flags = kHideReadOnly;
    request.filter = QString::fromLatin1(kAllFiles);
    QString path;
    if (m_pFactory->RunFileDialog(this, request, &path) && !path.isEmpty()) {
        // The path must be an entry before it can be selected, and LoadSelectedFile() takes the
        // file from the selected text. The search keeps a known path from being entered twice.
        if (m_combo->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            const QSignalBlocker block(m_combo);
            m_combo->addItem(path);
        }
        SelectComboText(path);
        LoadSelectedFile();
    }
    m_list->setFocus();
}

namespace {
// Takes the first local file and ignores the rest of a multiple drop; web addresses are skipped.
QString FirstLocalFile(const QMimeData* mime)
{
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) return url.toLocalFile();
    return {};
}
}  // namespace

bool MCDlgDicomEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_combo && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // The cast is valid for both event types, because QDragEnterEvent derives from
        // QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!FirstLocalFile(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
        else drag->ignore();
        // Also returned for a refused drag, so that the combo's own handling cannot accept it
        // after all.
        return true;
    }
    if (watched == m_combo && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = FirstLocalFile(drop->mimeData());
        // Without a local file the event goes on to the combo.
        if (path.isEmpty()) return false;
        drop->acceptProposedAction();
        OnFileDropped(path);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MCDlgDicomEdit::OnFileDropped(const QString& path)
{
    if (m_combo->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        const QSignalBlocker block(m_combo);
        m_combo->addItem(path);
    }
    SelectComboText(path);
    LoadSelectedFile();
}

// Loads whatever the combo shows, so callers select the entry first. Unsaved changes are settled
// before Load(), and if the user does not get them saved after asking for it, the load is called
// off.
void MCDlgDicomEdit::LoadSelectedFile()
{
    MCWaitCursor wait;
    // Kept in a copy, because the combo may get another entry before the load, and the user's
    // choice has to survive that.
    const QString chosen = m_combo->currentText();
    if (m_pEditor->DataSet() && m_pEditor->Changed()) {
        QString written;
        if (!m_pEditor->ConfirmLeave(this, &written)) {
            // The save was cancelled or failed: the edited file stays, and the combo shows it.
            SelectComboText(m_pEditor->CurrentPath());
            UpdateButtons();
            return;
        }
        if (!written.isEmpty()) {
            const QSignalBlocker block(m_combo);
            m_combo->addItem(written);
            SelectComboText(chosen);
        }
    }
    m_pEditor->Load(chosen, this);
    // Load() has dropped the path from the recent list; rebuilding takes over the editor's entries
    // and leaves nothing selected.
    if (m_pEditor->RecentRemoved()) FillCombo();
    UpdateButtons();
    m_list->setFocus();
}

// Goes on with the written file: after scan.dcm is saved as "copy of scan.dcm", further edits
// apply to the copy. Save() has already cleared the changed flag, so LoadSelectedFile() does not
// ask about saving again.
void MCDlgDicomEdit::OnSave()
{
    const QString written = m_pEditor->Save(this);
    if (!written.isEmpty()) {
        {
            // Covers the new entry and its selection, and ends with the inner block before the
            // load.
            const QSignalBlocker block(m_combo);
            m_combo->addItem(written);
            m_combo->setCurrentIndex(m_combo->count() - 1);
        }
        LoadSelectedFile();
    }
    UpdateButtons();
}

void MCDlgDicomEdit::UpdateButtons()
{
    const bool loaded = m_pEditor->DataSet() != nullptr;
    // Looks only at whether a file is loaded; UpdateRowButtons() later adjusts Edit and Delete to
    // the selected rows.
    for (QPushButton* b : {m_btnEditTag, m_btnInsertTag, m_btnDeleteTag, m_btnExport}) b->setEnabled(loaded);
    m_btnSave->setEnabled(m_pEditor->Changed());
}

// Insert is left out, as it does not depend on the selection. Without a data set the states set by
// UpdateButtons() stand.
void MCDlgDicomEdit::UpdateRowButtons()
{
    if (!m_pEditor->DataSet()) return;
    const TagButtonStates states = m_list->ButtonStates();
    m_btnEditTag->setEnabled(states.edit);
    m_btnDeleteTag->setEnabled(states.remove);
}

void MCDlgDicomEdit::OnEditTag()
{
    // Held as a copy, because editing can rebuild the list and with it the selection.
    const std::vector<int> rows = m_list->SelectedRows();
    if (!m_pEditor->DataSet() || rows.empty()) return;
    EditTagRow(m_list->Model(), *m_pFactory, this, rows);
    // The edit may have shortened the list, so the old row number is checked against the new count
    // before it is used.
    if (rows.front() < m_list->GetItemCount()) m_list->scrollToItem(m_list->topLevelItem(rows.front()));
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

void MCDlgDicomEdit::OnInsertTag()
{
    if (!m_pEditor->DataSet()) return;
    InsertTagByDialog(m_list->Model(), *m_pFactory, this);
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

void MCDlgDicomEdit::OnDeleteTag()
{
    if (!m_pEditor->DataSet()) return;
    DeleteTagRows(m_list->Model(), *m_pFactory, this, m_list->SelectedRows());
    // Deleting changes which rows exist and are selected, so the row buttons are worked out anew.
    UpdateRowButtons();
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

// Needs no loaded file, so unlike the other tag actions it has no test for a data set.
void MCDlgDicomEdit::OnUIDGenerator() { OpenUIDGenerator(*m_pFactory, this); }

void MCDlgDicomEdit::OnExportToText()
{
    if (m_pEditor->DataSet()) ExportTagListText(m_pEditor->DataSet(), *m_pFactory, this);
}

void MCDlgDicomEdit::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kResource)); }
