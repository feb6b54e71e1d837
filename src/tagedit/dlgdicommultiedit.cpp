/*
 * Runs a dialog that edits several DICOM files as one: OnBrowse reads a DICOMDIR, has the picker
 * choose a series and passes its three indices to the MCMultiFileEditor, which loads the files.
 * The editor works on the tag list control's own model, joined to it in the constructor before any
 * load can happen. The edit, insert and delete handlers change that model, and OnSave lets the
 * editor write the changes out. Handlers that need a loaded series return at once without one, and
 * each change ends by setting the Save button from the editor's changed flag.
 */
#include "tagedit/dlgdicommultiedit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "media/ui/dlgseriespickers.h"
#include "platform/pathparts.h"
#include "tagedit/dialogparts.h"
#include "tagedit/multieditparts.h"
#include "tagedit/multiedit.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

namespace {

const char* const kInvalidDicomdir = "Invalid DICOMDIR file      ";
const char* const kDicomdirFilter = "DICOMDIR Files |DICOMDIR||";
constexpr int kHideReadOnly = 0x0004;

// The picker used when the constructor gets none. The three indices are written only after OK, so
// a cancelled choice leaves the caller's values alone.
bool PickWithDialog(CDicomDir& dicomDir, QWidget* parent, int* patient, int* study, int* series)
{
    MCDlgSelectSeries dialog(&dicomDir, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    *patient = dialog.m_nPatient;
    *study = dialog.m_nStudy;
    *series = dialog.m_nSeries;
    return true;
}

// The folder part of a path: up to and including its last backslash, else its last slash.
QString FolderOf(const QString& path)
{
    qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0)
        cut = path.lastIndexOf(u'/');
    // The separator stays in the result: "D:\CD1\DICOMDIR" gives "D:\CD1\", and "/DICOMDIR", cut
    // at 0, gives "/". A bare file name has no separator and gives an empty folder.
    return cut < 0 ? QString() : path.left(cut + 1);
}

}  // namespace

MCDlgDicomMultiEdit::MCDlgDicomMultiEdit(QWidget* parent, MCTagDialogFactory* factory, SeriesPicker picker)
    : QDialog(parent ? parent : UiShell().MainWindow()), m_pickSeries(std::move(picker))
{
    // A factory made here must live as long as the editor built on it. m_pOwnFactory is declared
    // before m_pEditor, so it is destroyed after it.
    if (!factory) {
        m_pOwnFactory = std::make_unique<MCQtTagDialogFactory>();
        factory = m_pOwnFactory.get();
    }
    m_pFactory = factory;
    if (!m_pickSeries)
        m_pickSeries = &PickWithDialog;
    m_pEditor = std::make_unique<MCMultiFileEditor>(*m_pFactory);

    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("DICOM Multi-File Editor"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* pathFrame = VLEtchedFrame(this);
    auto* pathRow = new QHBoxLayout(pathFrame);
    pathRow->setContentsMargins(8, 4, 8, 4);
    auto* label = VLNamedControl(new QLabel(QStringLiteral("DICOMDIR File : "), pathFrame), IDC_DICOMDIR_LABEL);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pathRow->addWidget(label);
    m_path = VLNamedControl(new MCEditDisabled(pathFrame), IDC_DICOMDIR_PATH);
    m_path->setReadOnly(true);
    pathRow->addWidget(m_path, 5);
    m_btnBrowse = VLNamedControl(new QPushButton(QStringLiteral("Browse..."), pathFrame), IDC_BROWSE);
    pathRow->addWidget(m_btnBrowse);
    pathRow->addStretch(2);

    m_list = VLNamedControl(new MCTagListControl(TagListRules::FileEditor, kFileEditorTagColumns, this), IDC_LIST);
    // The editor gets a pointer to the control's model. The control is a child widget, deleted by
    // the base class after the members, so the model is still there when the editor goes.
    m_pEditor->SetModel(&m_list->Model());
    QTabBar* tabs = VLNamedControl(m_list->TabBar(this), IDC_TAB);

    QHBoxLayout* switchRow = nullptr;
    QFrame* switchFrame = VLHideSwitchFrame(m_list, this, &switchRow);
    m_btnEditTag = VLNamedControl(new QPushButton(QStringLiteral("Edit Tag..."), switchFrame), IDC_EDIT_TAG);
    m_btnDeleteTag = VLNamedControl(new QPushButton(QStringLiteral("Delete Tag"), switchFrame), IDC_DELETE_TAG);
    m_btnInsertTag = VLNamedControl(new QPushButton(QStringLiteral("Insert Tag..."), switchFrame), IDC_INSERT_TAG);
    m_btnUIDGenerator =
        VLNamedControl(new QPushButton(QStringLiteral("UID Generator..."), switchFrame), IDC_UID_GENERATOR);
    for (QPushButton* b : {m_btnEditTag, m_btnDeleteTag, m_btnInsertTag, m_btnUIDGenerator})
        switchRow->addWidget(b);

    m_btnSave = VLNamedControl(new QPushButton(QStringLiteral("Save"), this), IDOK);
    m_btnClose = VLNamedControl(new QPushButton(QStringLiteral("Close"), this), IDCANCEL);
    m_btnHelp = VLNamedControl(new QPushButton(QStringLiteral("Help..."), this), IDC_HELP);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {m_btnSave, m_btnClose, m_btnHelp})
        bottom->addWidget(b);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the
    // focus. This has to run after the last button is made, because findChildren sees only those
    // that exist; Save alone is then made the default.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    m_btnSave->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(pathFrame);
    layout->addSpacing(4);
    layout->addWidget(tabs);
    layout->addWidget(m_list, 1);
    layout->addWidget(switchFrame);
    layout->addLayout(bottom);

    connect(m_btnBrowse, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnBrowse);
    connect(m_list, &MCTagListControl::tagSelectionChanged, this, &MCDlgDicomMultiEdit::UpdateRowButtons);
    connect(m_list, &MCTagListControl::tagRowActivated, this, [this](int) {
        if (m_pEditor->Common())
            OnEditTag();
    });
    connect(m_btnEditTag, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnEditTag);
    connect(m_btnDeleteTag, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnDeleteTag);
    connect(m_btnInsertTag, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnInsertTag);
    connect(m_btnUIDGenerator, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnUIDGenerator);
    // "Save" is the dialog's OK, which never ends it.
    connect(m_btnSave, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnSave);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgDicomMultiEdit::OnHelp);

    resize(800, 600);
    UpdateButtons();
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
MCDlgDicomMultiEdit::~MCDlgDicomMultiEdit() = default;

int MCDlgDicomMultiEdit::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Called from inside the load and save loops. The window is made on the first call, which also
// fixes the range, so a later call with another upper does not change it.
void MCDlgDicomMultiEdit::ShowProgress(MCDlgWaitProgress& wait, int position, int upper, const QString& text)
{
    if (!wait.HasWindow()) {
        wait.Create(this);
        wait.m_progress.SetRange32(0, upper);
    }
    wait.m_progress.SetPos(position);
    wait.m_strMessage = text;
    wait.UpdateData(false);
    if (QDialog* window = wait.GetWindow())
        window->raise();
    // The loop holds the UI thread, so without this the progress window would not be repainted
    // until the loop ends.
    PumpMessages();
}

void MCDlgDicomMultiEdit::OnBrowse()
{
    TagFileDialogRequest request;
    request.open = true;
    request.fileName = QStringLiteral("DICOMDIR");
    request.folder = FolderOf(m_strDicomdirPath);
    request.flags = kHideReadOnly;
    request.filter = QString::fromLatin1(kDicomdirFilter);
    QString path;
    // Cancelling the file dialog keeps the loaded series. Once a path is chosen the series is
    // dropped, even if the file then proves to be no DICOMDIR or the series choice is cancelled.
    if (m_pFactory->RunFileDialog(this, request, &path) && !path.isEmpty()) {
        m_pEditor->Clear();
        CDicomFile file;
        bool read = false;
        {
            MCWaitCursor wait;
            // An ordinary DICOM file can be read without error too, so the content kind is checked
            // as well. The block ends the wait cursor before a message or the picker appears.
            read = file.ReadWholeFile(path) && file.m_nContentKind == kContentDicomDir;
        }
        if (!read) {
            m_pFactory->ShowError(this, QString::fromLatin1(kInvalidDicomdir));
        } else {
            CDicomDir dicomDir;
            // A DICOMDIR names its files relative to its own folder, hence the folder part of the
            // path.
            dicomDir.LoadFromDataset(GetFolderPart(path), file);
            int patient = -1, study = -1, series = -1;
            if (m_pickSeries(dicomDir, this, &patient, &study, &series)) {
                // Lives only for this load, so the progress window goes away when the block ends.
                MCDlgWaitProgress wait;
                m_pEditor->LoadSeriesFiles(dicomDir, patient, study, series, this,
                                           [&](int position, int upper, const QString& text) {
                                               ShowProgress(wait, position, upper, text);
                                           });
            }
            // Kept even when no series was picked, so that the next Browse starts in this folder.
            // An invalid file leaves the former path in place.
            m_strDicomdirPath = path;
            m_path->setText(path);
        }
    }
    UpdateButtons();
    m_list->setFocus();
}

void MCDlgDicomMultiEdit::OnSave()
{
    if (!m_pEditor->Loaded())
        return;
    {
        // The inner block takes the progress window down before the buttons are updated.
        MCDlgWaitProgress wait;
        m_pEditor->Save(this, [&](int position, int upper, const QString& text) {
            ShowProgress(wait, position, upper, text);
        });
    }
    // The outcome of the save is read from the changed flag: Save stays enabled as long as the
    // editor still reports changes.
    UpdateButtons();
}

void MCDlgDicomMultiEdit::UpdateButtons()
{
    const bool loaded = m_pEditor->Loaded();
    m_btnInsertTag->setEnabled(loaded);
    // Both are switched off first because UpdateRowButtons returns early when nothing is loaded
    // and would leave them as they were.
    m_btnEditTag->setEnabled(false);
    m_btnDeleteTag->setEnabled(false);
    UpdateRowButtons();
    m_btnSave->setEnabled(loaded && m_pEditor->Changed());
}

void MCDlgDicomMultiEdit::UpdateRowButtons()
{
    if (!m_pEditor->Loaded())
        return;
    const TagButtonStates states = m_list->ButtonStates();
    m_btnEditTag->setEnabled(states.edit);
    m_btnDeleteTag->setEnabled(states.remove);
}

void MCDlgDicomMultiEdit::OnEditTag()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (!m_pEditor->Loaded() || rows.empty())
        return;
    EditTagRow(m_list->Model(), *m_pFactory, this, rows);
    // The rows were read before the edit, and the list may be shorter now, so the index is checked
    // before scrolling to it.
    if (rows.front() < m_list->GetItemCount())
        m_list->scrollToItem(m_list->topLevelItem(rows.front()));
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

void MCDlgDicomMultiEdit::OnInsertTag()
{
    if (!m_pEditor->Loaded())
        return;
    InsertTagByDialog(m_list->Model(), *m_pFactory, this);
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

void MCDlgDicomMultiEdit::OnDeleteTag()
{
    if (!m_pEditor->Loaded())
        return;
    DeleteTagRows(m_list->Model(), *m_pFactory, this, m_list->SelectedRows());
    // The deleted rows took the selection with them, so Edit Tag and Delete Tag are judged anew.
    UpdateRowButtons();
    m_list->setFocus();
    m_btnSave->setEnabled(m_pEditor->Changed());
}

// Needs no loaded series, so its button is not touched by UpdateButtons.
void MCDlgDicomMultiEdit::OnUIDGenerator() { OpenUIDGenerator(*m_pFactory, this); }

void MCDlgDicomMultiEdit::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kResource)); }
