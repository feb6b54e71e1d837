/*
 * Pairs a folder tree with a series list in one modeless window. A move of the tree's current item
 * ends in OnTreeSelection, which makes that folder current and has the inherited FillSeriesList
 * scan it into m_dicomDir; a click on a row ends in OnListClick, which sets the memory figure and
 * the row buttons. While code itself rebuilds the tree or moves its selection, m_bSelecting mutes
 * the tree's signal, and SelectFolder then asks for one scan. Open, copy and close are turned away
 * while m_bBusy is set.
 */
#include "media/ui/dlgopenstudy.h"

#include "app/base/appmessages.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "app/base/memoryindicator.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dirtreectrl.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr double kBytesPerMB = 1048576.0;

// The folder the tree starts on (and returns to on Update Tree Contents): the working
// folder, or the home folder while that is gone.
QString StartFolder()
{
    const QString working = AppShell().GetWorkingFolder();
    // An empty working folder is no directory for QFileInfo either, so it leads to the home folder
    // as well. The slash keeps the rule that m_strFolder ends with '/'.
    return WithTrailingSlash(QFileInfo(working).isDir() ? QFileInfo(working).absoluteFilePath() : QDir::homePath());
}

}  // namespace

MCDlgOpenStudy::MCDlgOpenStudy(QWidget* parent) : MCSeriesFolderDialog(parent)
{
    setWindowTitle(QStringLiteral("Open Study/Series"));
    setObjectName(QString::number(kResource));
    setModal(false);

    m_tree = new MCDirTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("1237"));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setMinimumWidth(220);
    {
        MCWaitCursor wait;
        // Filled before the signal is connected, so building the tree starts no scan while the
        // rest of the dialog does not exist yet.
        m_tree->DisplayTree(false);
    }
    // A click, a key or a collapse that takes the selection along: every move of the
    // current folder lists its series.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!m_bSelecting) OnTreeSelection(current ? m_tree->GetItemPath(current) : QString());
    });

    // Single selection: the operations of this dialog work on CurrentRow, one row at most.
    QLayout* memory = BuildSeriesListArea(false);
    m_chkOnStartup = new QCheckBox(QStringLiteral("Open this dialog on startup"), this);
    m_chkOnStartup->setObjectName(QStringLiteral("1380"));

    auto* treeButtons = new QHBoxLayout;
    AddButton(treeButtons, "Update Tree Contents", 1239);
    treeButtons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree, 1);
    left->addLayout(treeButtons);

    QHBoxLayout* buttons = BuildFileButtons();
    AddButton(buttons, "Help...", 1367);
    AddButton(buttons, "Close", IDCANCEL);

    auto* right = new QVBoxLayout;
    right->addWidget(m_list, 1);
    right->addLayout(memory);
    right->addWidget(m_chkOnStartup);

    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addLayout(right, 5);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(980, 600);

    // Button finds a button by its id, so these connections have to follow the AddButton and
    // BuildFileButtons calls above.
    connect(Button(IDOK), &QPushButton::clicked, this, &MCDlgOpenStudy::OnOpen);
    connect(Button(1228), &QPushButton::clicked, this, &MCDlgOpenStudy::OnPreview);
    connect(Button(1617), &QPushButton::clicked, this, &MCDlgOpenStudy::OnCopyToFolder);
    connect(Button(1239), &QPushButton::clicked, this, &MCDlgOpenStudy::OnUpdateTree);
    connect(Button(1367), &QPushButton::clicked, this, &MCDlgOpenStudy::OnHelp);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, &MCDlgOpenStudy::reject);
    connect(m_chkOnStartup, &QCheckBox::clicked, this, &MCDlgOpenStudy::OnOpenOnStartup);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgOpenStudy::OnListClick);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &MCDlgOpenStudy::OnPreview);

    m_strCreateFailed = QStringLiteral("Cannot create DICOMDIR   ");
    EnableRowButtons(false);
    Button(1618)->setEnabled(false);
    // Set ahead of SelectFolder, so that m_strFolder names a folder even when the tree cannot
    // select the path and no scan runs.
    m_strFolder = StartFolder();
    SelectFolder(m_strFolder);
    m_bOpenOnStartup = g_pUserOptions && g_pUserOptions->m_bOpenStudyDlg ? 1 : 0;
    // The check box is connected through clicked, which setChecked does not emit, so setting the
    // initial state writes nothing to the profile.
    m_chkOnStartup->setChecked(m_bOpenOnStartup != 0);
    m_memory->RefreshAvailable();
}

// The way down to path can make several folders current in turn; with the signal muted they are
// not scanned, and the one call at the end scans the target. When the path cannot be selected,
// list and folder stay as they were.
void MCDlgOpenStudy::SelectFolder(const QString& path)
{
    bool selected = false;
    {
        m_bSelecting = true;
        MCWaitCursor wait;
        selected = m_tree->SetSelectedPath(path);
        m_bSelecting = false;
    }
    if (selected) OnTreeSelection(m_tree->GetItemPath(m_tree->currentItem()));
}

void MCDlgOpenStudy::OnTreeSelection(const QString& path)
{
    // The warning belonged to a series of the folder being left; a later show must not start it
    // again.
    m_bBlinking = 0;
    if (!path.isEmpty()) SetCurrentFolderPath(path);
    MCWaitCursor wait;
    if (path.isEmpty()) {
        // Outside the file system: the list goes, the folder and "Create DICOMDIR..." stay.
        m_list->DeleteAllItems();
        EnableRowButtons(false);
        ShowRequired(0.0, false);
        return;
    }
    m_strFolder = WithTrailingSlash(path);
    FillSeriesList(m_strFolder);
}

int MCDlgOpenStudy::CurrentRow() const
{
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void MCDlgOpenStudy::OnListClick()
{
    const int row = CurrentRow();
    EnableRowButtons(row >= 0);
    // Everything is reset first, so an empty selection or a row without a series leaves a figure
    // of 0 and no blinking.
    m_dMemoryRequiredMB = 0.0;
    m_bBlinking = 0;
    ShowRequired(0.0, false);
    const CDicomDirSeries* series = row >= 0 ? m_dicomDir.GetSeriesAt(size_t(row)) : nullptr;
    if (!series) return;
    // The stored total only: a click here reads no file.
    m_dMemoryRequiredMB = double(series->m_nTotalBytes) / kBytesPerMB;
    ShowRequired(m_dMemoryRequiredMB, true);
    // Read back once the figure is shown; showEvent relies on it after reject has stopped the
    // indicator.
    m_bBlinking = m_memory->IsBlinking() ? 1 : 0;
}

// With a row selected its series is opened; without one the button only makes m_strFolder the
// current folder, with m_bBusy set so that a nested call is turned away.
void MCDlgOpenStudy::OnOpen()
{
    const int row = CurrentRow();
    if (m_bBusy) return;
    if (row >= 0) {
        OpenRows({row});
    } else {
        m_bBusy = 1;
        SetCurrentFolderPath(m_strFolder);
        m_bBusy = 0;
    }
}

void MCDlgOpenStudy::OnPreview()
{
    PreviewRow(CurrentRow());
}

void MCDlgOpenStudy::OnCopyToFolder()
{
    if (m_bBusy) return;
    const int row = CurrentRow();
    CDicomDirSeries* series = row >= 0 ? m_dicomDir.GetSeriesAt(size_t(row)) : nullptr;
    if (!series) {
        VLShowMessage(QStringLiteral("The series was not found   "), MCMessageIcon::Error);
        return;
    }
    // One missing folder level per file is made; a missing parent fails that copy.
    const MCCopyResult result = CopySeries({series}, false, 1);
    // A result other than Copied or Failed ends without a message.
    if (result == MCCopyResult::Copied)
        VLShowMessage(QStringLiteral("The series was copied successfully   "), MCMessageIcon::Information);
    else if (result == MCCopyResult::Failed)
        VLShowMessage(QStringLiteral("Some files were not copied   "), MCMessageIcon::Error);
    m_list->setFocus();
}

// Also called by reject, so the choice reaches both the options in memory and the profile at each
// close.
void MCDlgOpenStudy::OnOpenOnStartup()
{
    m_bOpenOnStartup = m_chkOnStartup->isChecked() ? 1 : 0;
    if (g_pUserOptions) g_pUserOptions->m_bOpenStudyDlg = m_bOpenOnStartup != 0;
    AppShell().GetProfile().WriteProfileInt(MCUserOptions::SectionName(), QStringLiteral("OpenStudyDlg"),
                                        m_bOpenOnStartup);
}

void MCDlgOpenStudy::OnUpdateTree()
{
    // Rebuilding the tree moves its current item; muted, this causes no scans, and SelectFolder
    // then does the only one.
    m_bSelecting = true;
    {
        MCWaitCursor wait;
        m_tree->DisplayTree(false);
    }
    m_bSelecting = false;
    m_strFolder = StartFolder();
    SelectFolder(m_strFolder);
}

void MCDlgOpenStudy::OnHelp()
{
    UiShell().ShowHelp(0x20000 + kResource);
}

// Hides the window instead of calling QDialog::reject, so its state survives. Stop ends the
// blinking but m_bBlinking is kept, which lets showEvent resume it.
void MCDlgOpenStudy::reject()
{
    if (m_bBusy) return;
    OnOpenOnStartup();
    m_memory->Stop();
    hide();
}

void MCDlgOpenStudy::showEvent(QShowEvent* event)
{
    if (m_bBlinking && !m_memory->IsBlinking()) m_memory->Timer().start();
    MCSeriesFolderDialog::showEvent(event);
    // Selected before the window had its size, the folder may lie outside the view.
    m_tree->ScrollCurrentIntoView();
}
