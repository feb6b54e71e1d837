/*
 * Lets the user walk a directory tree and see the header, preview and memory need of the selected
 * DICOM image before opening it. A change in the tree leads to LoadFile, which reads the file into
 * m_pFile; FillTagList then lists the elements that m_filter lets through. Tabs and hide options
 * change the filter and refill the list from the kept file, while the preview switch reads the
 * file again. After initialisation, Open and Export are enabled exactly when m_pFile holds a file.
 * OnInitDialog must run before the dialog is shown, which DoModal sees to.
 */
#include "media/ui/dlgopenbyheader.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/tagdump.h"
#include "frame/render.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dirtreectrl.h"
#include "app/base/filedialog.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

const char* const MCDlgOpenByHeader::kErrCannotCreate = "I cannot create file!    ";
const char* const MCDlgOpenByHeader::kExportFilter = "Text Files (*.txt)|*.txt||";

namespace {

// Uses the control id as object name and returns the widget in its own type, so creation and
// naming fit in one assignment.
template <class T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

// Creates the controls and their connections only. Tabs, columns and the tree's content come in
// OnInitDialog, so building the dialog reads no folders.
MCDlgOpenByHeader::MCDlgOpenByHeader(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Open File"));
    setObjectName(QString::number(kResource));

    m_tree = Named(new MCDirTreeCtrl(this), IDC_TREE);
    m_tree->setMinimumWidth(230);
    m_tree->setHeaderHidden(true);

    m_preview = Named(new MCPreviewButton(this), IDC_PREVIEW);
    // Leaves 4 pixels on each side of the thumbnail.
    m_preview->setFixedSize(kThumbnailSize + 8, kThumbnailSize + 8);
    m_chkShowPreview = Named(new QCheckBox(QStringLiteral("Show Preview"), this), IDC_SHOW_PREVIEW);

    auto* memory = new QGridLayout;
    memory->setHorizontalSpacing(8);
    m_txtRequired = Named(new QLabel(this), IDC_MEMORY_REQUIRED);
    m_txtAvailable = Named(new QLabel(this), IDC_MEMORY_AVAILABLE);
    // Room for the widest figure, so the blink never moves anything.
    const int figureWidth = m_txtRequired->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00MB"));
    m_txtRequired->setMinimumWidth(figureWidth);
    m_txtAvailable->setMinimumWidth(figureWidth);
    memory->addWidget(new QLabel(QStringLiteral("Memory required:"), this), 0, 0);
    memory->addWidget(m_txtRequired, 0, 1);
    memory->addWidget(new QLabel(QStringLiteral("Memory available:"), this), 1, 0);
    memory->addWidget(m_txtAvailable, 1, 1);
    m_memory = new MCMemoryIndicator(m_txtRequired, m_txtAvailable, this);

    auto* side = new QVBoxLayout;
    side->addWidget(m_chkShowPreview);
    side->addSpacing(6);
    side->addLayout(memory);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_preview, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(side, 1);

    m_tabs = Named(new QTabBar(this), IDC_TAB);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_list = Named(new MCListCtrl(this), IDC_TAG_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(520, 240);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The report view's grid lines.
    m_list->SetGridLines();

    m_chkHideZeroLength = Named(new QCheckBox(QStringLiteral("Hide zero length fields"), this), IDC_HIDE_ZERO_LENGTH);
    m_chkHidePrivate = Named(new QCheckBox(QStringLiteral("Hide private fields"), this), IDC_HIDE_PRIVATE);
    auto* hide = new QHBoxLayout;
    hide->addWidget(m_chkHideZeroLength);
    hide->addSpacing(16);
    hide->addWidget(m_chkHidePrivate);
    hide->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addSpacing(4);
    right->addWidget(m_tabs);
    right->setSpacing(0);
    right->addWidget(m_list, 1);
    right->addSpacing(6);
    right->addLayout(hide);

    m_btnOpen = Named(new QPushButton(QStringLiteral("Open File"), this), IDOK);
    m_btnExport = Named(new QPushButton(QStringLiteral("Export to text file..."), this), IDC_EXPORT_TEXT);
    m_btnClose = Named(new QPushButton(QStringLiteral("Close"), this), IDCANCEL);
    m_btnHelp = Named(new QPushButton(QStringLiteral("Help..."), this), IDC_HELP_BUTTON);
    // With auto-default off, a focused button does not take Enter away from Open File.
    for (QPushButton* b : {m_btnOpen, m_btnExport, m_btnClose, m_btnHelp})
        b->setAutoDefault(false);
    m_btnOpen->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnOpen);
    buttons->addWidget(m_btnExport);
    buttons->addStretch(1);
    buttons->addWidget(m_btnClose);
    buttons->addWidget(m_btnHelp);

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree, 1);
    body->addSpacing(4);
    body->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    // Follows the current item rather than clicks, so moving with the arrow keys loads files as
    // well.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChangedTree(); });
    connect(m_tabs, &QTabBar::currentChanged, this, &MCDlgOpenByHeader::OnSelChangeTab);
    // The check boxes use clicked, which setChecked does not emit; checking the preview box in
    // OnInitDialog therefore starts no load.
    connect(m_chkHideZeroLength, &QCheckBox::clicked, this, &MCDlgOpenByHeader::OnHideOptions);
    connect(m_chkHidePrivate, &QCheckBox::clicked, this, &MCDlgOpenByHeader::OnHideOptions);
    connect(m_chkShowPreview, &QCheckBox::clicked, this, &MCDlgOpenByHeader::OnShowPreview);
    connect(m_btnOpen, &QPushButton::clicked, this, &MCDlgOpenByHeader::OnOK);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgOpenByHeader::OnExportText);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgOpenByHeader::OnHelp);
    resize(900, 580);
}

// Defined where CDicomFile is a complete type, which deleting the object held by m_pFile requires.
MCDlgOpenByHeader::~MCDlgOpenByHeader() = default;

// Repeated calls are fine: OnInitDialog does its work once and returns early after that.
int MCDlgOpenByHeader::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The order counts: tabs, columns and the preview switch must be ready before the tree gets its
// selection, because that can start LoadFile.
void MCDlgOpenByHeader::OnInitDialog()
{
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    {
        // Tabs first, so that their first change (to "All") finds nothing kept.
        const QSignalBlocker block(m_tabs);
        // The first tab added becomes current by itself, which would run OnSelChangeTab if signals
        // were not blocked.
        for (const char* name : kHeaderTopicNames)
            m_tabs->addTab(QString::fromLatin1(name));
        m_tabs->setCurrentIndex(kTopicAll);
    }
    // Starts from zero columns, so the six inserted below are the whole set. Their order has to
    // match the texts from HeaderListRowTexts.
    m_list->setColumnCount(0);
    m_list->InsertColumn(0, QStringLiteral("Group"), 60);
    m_list->InsertColumn(1, QStringLiteral("Element"), 60);
    m_list->InsertColumn(2, QStringLiteral("Tag Description"), 170);
    m_list->InsertColumn(3, QStringLiteral("VR"), 36);
    m_list->InsertColumn(4, QStringLiteral("Length"), 52);
    m_list->InsertColumn(5, QStringLiteral("Value"), 150);
    m_chkShowPreview->setChecked(true);
    ShowPlaceholder();
    EnableFileButtons(false);
    m_memory->RefreshAvailable();
    {
        MCWaitCursor wait;
        m_tree->DisplayTree();
    }
    // If this moves the current item, OnSelChangedTree runs straight away, so it comes last.
    m_tree->SetSelectedPath(AppShell().GetWorkingFolder());
}

// No current item, or a placeholder entry, gives an empty path, which clears the dialog.
void MCDlgOpenByHeader::OnSelChangedTree()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    LoadFile(item && !MCDirTreeCtrl::IsPlaceholder(item) ? m_tree->GetItemPath(item) : QString());
}

// Clears everything shown for the previous file first, so each early return leaves an empty list,
// the placeholder picture and disabled buttons. The new file is kept in a local until it has
// passed every test, and only then moves into m_pFile.
void MCDlgOpenByHeader::LoadFile(const QString& path)
{
    // Kept even if loading fails, so that OnShowPreview can try the same path again.
    m_strPath = path;
    m_list->DeleteAllItems();
    ShowPlaceholder();
    m_memory->Clear();
    // Released before the next file is read, so this dialog does not hold two files at once.
    m_pFile.reset();
    if (path.isEmpty()) {
        EnableFileButtons(false);
        return;
    }
    MCWaitCursor wait;
    auto file = std::make_unique<CDicomFile>();
    // Only regular files are read: opening a FIFO or a device from the tree would block the
    // dialog or never end.
    if (!QFileInfo(path).isFile() || !file->ReadHeaderOnly(path)) {
        EnableFileButtons(false);
        return;
    }
    // The header-only read made the estimate; reading the first frame starts afresh.
    const uint64_t required = file->m_nDecodedSizeEstimate;
    // The content kind is tested after the frame is read, so a DICOMDIR or other non-image file is
    // turned down even if it could be opened.
    if (!file->OpenFirstFrame(path) || file->m_nContentKind != kContentImage) {
        EnableFileButtons(false);
        return;
    }
    // A thumbnail that cannot be made leaves the placeholder in place, but the file still counts
    // as loaded and its header is listed.
    if (m_chkShowPreview->isChecked()) {
        QImage thumbnail;
        if (CreateSquareThumbnail(thumbnail, file.get(), file->GetDecodedFrame(0), kThumbnailSize))
            m_preview->SetBitmap(QPixmap::fromImage(thumbnail));
    }
    // Must come before FillTagList, which reads m_pFile. The local pointer is empty from here on.
    m_pFile = std::move(file);
    FillTagList();
    // Shown in megabytes: 5767168 bytes give 5.5.
    m_memory->SetRequired(double(required) / 1048576.0);
    EnableFileButtons(true);
}

// Rebuilds the list from the kept file without touching the disk. With no file loaded the list
// ends up empty.
void MCDlgOpenByHeader::FillTagList()
{
    m_list->DeleteAllItems();
    if (!m_pFile)
        return;
    // Fetched once and used for every row, as it belongs to the file and not to an element.
    const QString charset = m_pFile->GetSpecificCharacterSet();
    QList<QTreeWidgetItem*> rows;
    for (const CDicomTag* element : *m_pFile)
        if (element && m_filter.Shows(*element))
            rows << new QTreeWidgetItem(HeaderListRowTexts(*element, charset));
    // One batch insert, after which the list owns the items.
    m_list->addTopLevelItems(rows);
}

void MCDlgOpenByHeader::OnSelChangeTab(int index)
{
    // The tab index is used directly as the topic number, so the order of kHeaderTopicNames must
    // follow the topic values. The topic is stored even without a file and applies to the next one
    // loaded.
    m_filter.topic = index;
    if (m_pFile)
        FillTagList();
}

// Reads both boxes on either click, so the filter matches what is on screen.
void MCDlgOpenByHeader::OnHideOptions()
{
    m_filter.hideZeroLength = m_chkHideZeroLength->isChecked();
    m_filter.hidePrivate = m_chkHidePrivate->isChecked();
    FillTagList();
    // Returns the focus to the list, so the keyboard can go on scrolling it.
    m_list->setFocus(Qt::OtherFocusReason);
}

// Runs the full load again, since the picture is made only there. Switching the preview off this
// way brings back the placeholder; an empty path just clears the dialog.
void MCDlgOpenByHeader::OnShowPreview() { LoadFile(m_strPath); }

// Does not call accept(), so the dialog stays open and further files can be opened from it.
void MCDlgOpenByHeader::OnOK()
{
    if (!m_strPath.isEmpty() && m_pFile) {
        AppShell().OpenDocumentFile(m_strPath);
        // The opened document may have changed the free memory, so the figure is read anew.
        m_memory->RefreshAvailable();
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

QString MCDlgOpenByHeader::HeaderTextFileName(const QString& path)
{
    // A title of "scan01" gives "scan01-Header.txt".
    return QStringLiteral("%1-Header.txt").arg(GetFileTitlePart(path));
}

// Writes the header of the whole kept file; the topic and hide options are not passed on, so they
// do not shorten the export.
void MCDlgOpenByHeader::OnExportText()
{
    if (!m_pFile)
        return;
    // The save dialog belongs to this dialog's parent if there is one, else to this dialog.
    MCFileDialogSimple dialog(false, QString(), HeaderTextFileName(m_pFile->GetFilePath()),
                        MCFileDialog::kOverwritePrompt | MCFileDialog::kHideReadOnly, QString::fromLatin1(kExportFilter),
                        parentWidget() ? parentWidget() : this);
    // Suggests the folder of the DICOM file itself.
    dialog.m_strInitialDir = m_pFile->GetFolder();
    if (dialog.DoModal() == IDOK) {
        // Written whole beside the target and renamed over it: a failed export leaves an
        // existing file as it was.
        if (!DumpHeaderToTextFile(*m_pFile, dialog.GetPathName()))
            UiShell().ShowError(this, QString::fromLatin1(kErrCannotCreate));
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

void MCDlgOpenByHeader::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(kResource));
    // The list gets the focus back, as after the other buttons that leave the dialog open.
    m_list->setFocus(Qt::OtherFocusReason);
}

// Close, Escape and the window's close request all end here.
void MCDlgOpenByHeader::done(int result)
{
    // The indicator is stopped before the base class ends the modal loop and DoModal returns.
    m_memory->Stop();
    QDialog::done(result);
}

// Open and Export switch together, as both depend on a loaded file.
void MCDlgOpenByHeader::EnableFileButtons(bool enable)
{
    m_btnOpen->setEnabled(enable);
    m_btnExport->setEnabled(enable);
}

// The base state of the preview; LoadFile sets it first and replaces it only when a thumbnail was
// made.
void MCDlgOpenByHeader::ShowPlaceholder() { m_preview->SetBitmap(QPixmap::fromImage(MCPreviewButton::PlaceholderBitmap())); }
