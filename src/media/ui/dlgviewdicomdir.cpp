/*
 * Shows the document's DICOMDIR as a tree and opens or copies the entry selected in it. The
 * constructor builds the controls; OnInitDialog then ties the tree to the directory inside the
 * document, so it has to run before exec, as DoModal does. From there the selection drives the
 * dialog: OnSelChanged sets the buttons by the entry's level, and the open and copy handlers work
 * on a copy of that entry with m_bBusy set. The command at the end runs the dialog and may close
 * the document afterwards.
 */
#include "media/ui/dlgviewdicomdir.h"

#include "app/base/commandregistry.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "media/ui/dicomdirdialogparts.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/memoryindicator.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum ControlId {
    kTree = 1476,
    kCalculate = 1604,
    kRequired = 1635,
    kAvailable = 1634,
    kOpen = 1506,
    kOpenNew = 361,
    kCopy = 1617,
    kClose = 2,
    kHelp = 1367,
};

}  // namespace

MCDlgViewDicomDir::MCDlgViewDicomDir(CVarloDICOMDoc* document) : MCDicomDirDialog(nullptr), m_pDocument(document)
{
    setWindowTitle(QStringLiteral("View DICOMDIR/Folder Contents"));
    setObjectName(QString::number(kDialogId));
    BuildControls();
}

MCDlgViewDicomDir::~MCDlgViewDicomDir()
{
    // The tree is a child widget, deleted only after this body, so it is detached from the
    // document's directory while m_tree is still valid.
    m_tree->SetDicomDir(nullptr, true, true);
}

void MCDlgViewDicomDir::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    m_tree = NamedControl(new MCTreeDicomDir(this), kTree);
    m_tree->setMinimumSize(470, 270);
    top->addWidget(m_tree, 1);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* memory = new QVBoxLayout(frame);
    m_chkCalculate = NamedControl(new QCheckBox(QStringLiteral("Calculate memory required"), frame), kCalculate);
    memory->addWidget(m_chkCalculate);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Memory required:"), frame));
    auto* required = NamedControl(new QLabel(frame), kRequired);
    required->setMinimumWidth(90);
    row->addWidget(required);
    row->addWidget(new QLabel(QStringLiteral("Memory available:"), frame));
    auto* available = NamedControl(new QLabel(frame), kAvailable);
    available->setMinimumWidth(90);
    row->addWidget(available);
    memory->addLayout(row);
    top->addWidget(frame);
    m_memory = new MCMemoryIndicator(required, available, this);

    auto* buttons = new QHBoxLayout;
    auto add = [&](int id, const char* text) {
        auto* b = NamedControl(new QPushButton(QString::fromLatin1(text), this), id);
        // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one
        // would then take Enter; with this off, Enter stays with Open.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* open = add(kOpen, "Open");
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &MCDlgViewDicomDir::OnOpen);
    connect(add(kOpenNew, "Open in new window"), &QPushButton::clicked, this, &MCDlgViewDicomDir::OnOpenInNewWindow);
    connect(add(kCopy, "Copy to folder..."), &QPushButton::clicked, this, &MCDlgViewDicomDir::OnCopyToFolder);
    buttons->addStretch(1);
    connect(add(kClose, "Close"), &QPushButton::clicked, this, &MCDlgViewDicomDir::reject);
    connect(add(kHelp, "Help"), &QPushButton::clicked, this, [] { UiShell().ShowHelp(0x20000 + kDialogId); });
    top->addLayout(buttons);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &MCDlgViewDicomDir::OnSelChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &MCDlgViewDicomDir::OnOpen);
    connect(m_chkCalculate, &QCheckBox::clicked, this, &MCDlgViewDicomDir::OnCalculateMemory);
}

// Looks the button up by its object name, the decimal control id: kOpen is found as "1506".
// Callers here dereference the result, so the id must be one that BuildControls gave to a button.
QPushButton* MCDlgViewDicomDir::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

int MCDlgViewDicomDir::DoModal()
{
    OnInitDialog();
    exec();
    return IDCANCEL;
}

void MCDlgViewDicomDir::OnInitDialog()
{
    // Points into the document, so it is valid only while the document lives; without a document
    // it is null and the new-window and copy handlers return early.
    m_pDicomDir = m_pDocument ? &m_pDocument->m_ImageSet.m_DicomDir : nullptr;
    m_tree->SetDicomDir(m_pDicomDir, true, true);
    for (int id : {kOpen, kOpenNew, kCopy}) Button(id)->setEnabled(false);
    m_memory->RefreshAvailable();
    LoadCalculateMemory();
}

void MCDlgViewDicomDir::OnSelChanged()
{
    m_memory->Clear();
    const MCTreeDicomDirItem* item = m_tree->GetSelectedItemData();
    // Levels run from patient (1) through study (2) and series (3) to image (4); 0 stands for no
    // selection or an item without a node. A study thus enables Copy alone, a series all three
    // buttons.
    const int level = item && item->pNode ? item->nLevel : 0;
    Button(kOpen)->setEnabled(level == 3);
    Button(kOpenNew)->setEnabled(level == 3);
    Button(kCopy)->setEnabled(level >= 1 && level <= 4);
    ShowRequiredMemory(item);
}

void MCDlgViewDicomDir::OnOpen()
{
    const MCTreeDicomDirItem* item = m_tree->GetSelectedItemData();
    // A double-click arrives here whatever the item's level, so the level is tested again. m_bBusy
    // turns away a second request while one is still running.
    if (m_bBusy || !m_pDocument || !item || item->nLevel != 3) return;
    // Taken by value, so the three indices stay usable even if the tree changes during the load.
    const MCTreeDicomDirItem chosen = *item;
    m_bBusy = 1;
    m_pDocument->OpenDicomDirSeries(size_t(chosen.nPatient), size_t(chosen.nStudy), size_t(chosen.nSeries));
    m_memory->RefreshAvailable();
    m_bBusy = 0;
}

void MCDlgViewDicomDir::OnOpenInNewWindow()
{
    const MCTreeDicomDirItem* item = m_tree->GetSelectedItemData();
    if (m_bBusy || !m_pDicomDir || !item || item->nLevel != 3 || !AppShell().m_pDocTemplate) return;
    const MCTreeDicomDirItem chosen = *item;
    m_bBusy = 1;
    OpenSeriesInNewDocument(*m_pDicomDir, chosen);
    m_bBusy = 0;
}

void MCDlgViewDicomDir::OnCopyToFolder()
{
    const MCTreeDicomDirItem* item = m_tree->GetSelectedItemData();
    if (m_bBusy || !m_pDicomDir || !item) return;
    const MCTreeDicomDirItem chosen = *item;
    m_bBusy = 1;
    const QString root = m_pDicomDir->GetFolder();
    const QString folder = BrowseForCopyFolder(this, root);
    // An empty folder means none was chosen: the copy is skipped, but m_bBusy is still cleared.
    if (!folder.isEmpty()) RunCopyToFolder(this, *m_pDicomDir, &chosen, root, folder);
    m_bBusy = 0;
}

void BuildViewDicomDirCommand(CVarloDICOMDoc& document)
{
    MCCommandMap& map = document.Commands();
    CVarloDICOMDoc* doc = &document;
    map.On(vlshell::kCmdViewDicomDir, [doc] {
        QPointer<CVarloDICOMDoc> guard(doc);
        {
            MCDlgViewDicomDir dialog(doc);
            dialog.DoModal();
        }
        // The document can go away during the modal loop, hence the QPointer. The inner block
        // destroys the dialog first, so its tree is detached before the document closes.
        if (guard && guard->GetFrameCount() == 0) guard->OnCloseDocument();
    });
    map.OnUpdate(vlshell::kCmdViewDicomDir,
                 [doc](MCCmdUI& ui) { ui.Enable(!doc->m_ImageSet.m_DicomDir.m_patients.empty()); });
}
