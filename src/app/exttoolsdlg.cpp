/*
 * Lets the user keep a list of external tools and run them, with one dialog for the list and a
 * second one for the texts of a single tool. Each row of the list carries the index of its tool in
 * m_tools. Dragging or moving rows changes only the rows, so SyncToolsWithRows must bring m_tools
 * into row order before a row number is used as an index. The list is loaded in the constructor
 * and written back after changes, before a run and on closing.
 */
#include "app/exttoolsdlg.h"

#include "app/base/appmessages.h"
#include "app/base/movetoolbar.h"
#include "app/varlodicomapp.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

// ---- MCDlgEditExtTools --------------------------------------------------

MCDlgEditExtTools::MCDlgEditExtTools(QWidget* parent) : QDialog(parent)
{
    auto* grid = new QGridLayout(this);
    m_editTitle = new QLineEdit(this);
    m_editCommand = new QLineEdit(this);
    m_editArguments = new QLineEdit(this);
    m_editDirectory = new QLineEdit(this);
    // One unit less than the file's field, which leaves room for the terminating zero: 255
    // characters for title and arguments, 259 for command and directory.
    m_editTitle->setMaxLength(MCExtTool::kTitleUnits - 1);
    m_editCommand->setMaxLength(MCExtTool::kCommandUnits - 1);
    m_editArguments->setMaxLength(MCExtTool::kArgumentsUnits - 1);
    m_editDirectory->setMaxLength(MCExtTool::kDirectoryUnits - 1);
    auto* browseCommand = new QPushButton(QStringLiteral("..."), this);
    auto* browseDirectory = new QPushButton(QStringLiteral("..."), this);
    for (QPushButton* b : {browseCommand, browseDirectory}) b->setFixedWidth(28);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btnOK = buttons->button(QDialogButtonBox::Ok);
    // Each control's object name is its id in decimal, so it can be looked up by number.
    const std::pair<QWidget*, int> ids[] = {{m_editTitle, IDC_TITLE},         {m_editCommand, IDC_COMMAND},
                                            {m_editArguments, IDC_ARGUMENTS}, {m_editDirectory, IDC_DIRECTORY},
                                            {browseCommand, IDC_BROWSE_COMMAND},
                                            {browseDirectory, IDC_BROWSE_DIRECTORY}, {help, 1367}};
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    grid->addWidget(new QLabel(QStringLiteral("Title "), this), 0, 0);
    grid->addWidget(m_editTitle, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Command "), this), 1, 0);
    grid->addWidget(m_editCommand, 1, 1);
    grid->addWidget(browseCommand, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Arguments "), this), 2, 0);
    grid->addWidget(m_editArguments, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Initial Directory "), this), 3, 0);
    grid->addWidget(m_editDirectory, 3, 1);
    grid->addWidget(browseDirectory, 3, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(help);
    row->addStretch(1);
    row->addWidget(buttons);
    grid->addLayout(row, 4, 0, 1, 3);
    resize(460, 170);

    // OK goes through this class's accept, which checks the fields again and copies them to
    // m_tool.
    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgEditExtTools::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(341)); });
    connect(browseCommand, &QPushButton::clicked, this, &MCDlgEditExtTools::OnBrowseCommand);
    connect(browseDirectory, &QPushButton::clicked, this, &MCDlgEditExtTools::OnBrowseDirectory);
    // Only title and command decide whether OK is enabled, so the other two fields need no
    // connection.
    for (QLineEdit* e : {m_editTitle, m_editCommand})
        connect(e, &QLineEdit::textChanged, this, &MCDlgEditExtTools::UpdateOK);
}

int MCDlgEditExtTools::DoModal()
{
    // The caller must set m_strCaption and m_tool before this call, since they are copied to the
    // window here. After IDOK, m_tool holds the edited texts.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgEditExtTools::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateOK();
}

void MCDlgEditExtTools::OnInitDialog()
{
    setWindowTitle(m_strCaption);
    // Cutting first makes m_tool agree with the fields, which would drop the excess only on their
    // own side.
    m_tool.Cut();
    m_editTitle->setText(m_tool.strTitle);
    m_editCommand->setText(m_tool.strCommand);
    m_editArguments->setText(m_tool.strArguments);
    m_editDirectory->setText(m_tool.strDirectory);
    // setText sends textChanged only when the text differs, so an empty new tool would not update
    // OK by itself.
    UpdateOK();
}

bool MCDlgEditExtTools::CanAccept() const
{
    // The command is taken as a file path, relative to the current folder if not absolute. A bare
    // program name is not searched for in PATH.
    return !m_editTitle->text().isEmpty() && IsExecutableFile(m_editCommand->text());
}

void MCDlgEditExtTools::UpdateOK()
{
    m_btnOK->setEnabled(CanAccept());
}

void MCDlgEditExtTools::OnBrowseCommand()
{
    MCFileDialogSimple dlg(true, QString(), QString(), MCFileDialog::kHideReadOnly, QStringLiteral("Applications (*)|*||"),
                     parentWidget() ? parentWidget() : this);
    const QFileInfo current(m_editCommand->text());
    // Only the folder has to exist, not the file: /usr/bin/abc opens in /usr/bin even if abc is
    // missing. Otherwise the dialog starts in the home folder.
    dlg.m_strInitialDir = !m_editCommand->text().isEmpty() && current.absoluteDir().exists()
                              ? current.absolutePath()
                              : QDir::homePath();
    if (dlg.DoModal() == IDOK)
        m_editCommand->setText(dlg.GetPathName());
}

void MCDlgEditExtTools::OnBrowseDirectory()
{
    const QString current = m_editDirectory->text();
    QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"),
                                                       current.isEmpty() ? QDir::homePath() : current,
                                                       QFileDialog::ShowDirsOnly);
    // An empty result means that the user cancelled, and the field keeps its text.
    if (folder.isEmpty())
        return;
    // The stored folder ends with one slash: /opt/tools becomes /opt/tools/, while the root stays
    // as it is.
    if (!folder.endsWith(QChar('/')))
        folder += QChar('/');
    m_editDirectory->setText(folder);
}

void MCDlgEditExtTools::accept()
{
    // The command may have been removed or lost its permission since the last keystroke, so it is
    // checked again. If the check fails, the dialog stays open and m_tool is unchanged.
    if (!CanAccept())
        return;
    m_tool.strTitle = m_editTitle->text();
    m_tool.strCommand = m_editCommand->text();
    m_tool.strArguments = m_editArguments->text();
    m_tool.strDirectory = m_editDirectory->text();
    m_tool.Cut();
    QDialog::accept();
}

// ---- MCDlgExtTools ------------------------------------------------------

MCDlgExtTools::MCDlgExtTools(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("External Tools"));
    // LoadTools reads from m_strPath, so the path comes first. The rows are filled later, by
    // OnInitDialog.
    m_strPath = ExtToolsFilePath(theApp.GetDataFolder());
    LoadTools();

    auto* grid = new QGridLayout(this);
    m_list = new MCDragDropListCtrl(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderHidden(true);
    m_list->SetSingleSelection(true);
    m_list->InsertColumn(0, QString(), 220);
    auto* frame = new QFrame(this);
    m_toolbar = VLCreateMoveToolbar(frame, [this](int id) { OnMove(id); });
    m_btnAdd = new QPushButton(QStringLiteral("Add..."), this);
    m_btnEdit = new QPushButton(QStringLiteral("Edit..."), this);
    m_btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    m_btnRun = new QPushButton(QStringLiteral("Run"), this);
    m_btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    m_btnRun->setDefault(true);
    // Run carries IDOK, but its click goes to OnRun and leaves the dialog open; Close carries
    // IDCANCEL and goes to reject.
    const std::pair<QWidget*, int> ids[] = {{m_list, IDC_LIST},     {frame, IDC_TOOLBAR_FRAME}, {m_btnAdd, IDC_ADD},
                                            {m_btnEdit, IDC_EDIT},  {m_btnDelete, IDC_DELETE},  {m_btnRun, IDOK},
                                            {m_btnClose, IDCANCEL}, {help, 1367}};
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    grid->addWidget(m_list, 0, 0, 7, 1);
    grid->addWidget(frame, 0, 1, 7, 1);
    int row = 0;
    for (QPushButton* b : {m_btnAdd, m_btnEdit, m_btnDelete, m_btnRun, m_btnClose, help}) grid->addWidget(b, row++, 2);
    // The six buttons take rows 0 to 5. The empty row 6 takes the spare height, which keeps them
    // together at the top.
    grid->setRowStretch(6, 1);
    resize(400, 260);

    connect(m_btnAdd, &QPushButton::clicked, this, &MCDlgExtTools::OnAdd);
    connect(m_btnEdit, &QPushButton::clicked, this, &MCDlgExtTools::OnEdit);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCDlgExtTools::OnDelete);
    connect(m_btnRun, &QPushButton::clicked, this, &MCDlgExtTools::OnRun);
    connect(m_btnClose, &QPushButton::clicked, this, &MCDlgExtTools::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(340)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgExtTools::UpdateButtons);
    // The mouse events over the rows go to the viewport, not to the list widget, so the filter has
    // to sit there.
    m_list->viewport()->installEventFilter(this);
    // OnAdd and OnEdit open the editor through this function. A replacement can fill dlg.m_tool
    // without a modal loop and must return IDOK for the result to be kept.
    m_runEditDialog = [](MCDlgEditExtTools& dlg) { return dlg.DoModal(); };
}

int MCDlgExtTools::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgExtTools::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgExtTools::OnInitDialog()
{
    // DoModal and showEvent both come here, and a dialog can be shown more than once. Filling
    // again would put the selection back on the first row.
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    FillList();
    UpdateButtons();
}

void MCDlgExtTools::LoadTools()
{
    m_tools = LoadExtTools(m_strPath);
}

bool MCDlgExtTools::SaveTools()
{
    // The file keeps the tools in the order of the rows, so the rows are read first.
    SyncToolsWithRows();
    return SaveExtTools(m_strPath, m_tools);
}

// The filter sees the release before the list does, so UpdateButtons is queued and runs after the
// list has handled it. The event itself is passed on to the base class.
bool MCDlgExtTools::eventFilter(QObject* watched, QEvent* event)
{
    // A drop sends nothing: the states follow once the mouse is released.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &MCDlgExtTools::UpdateButtons, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void MCDlgExtTools::FillList()
{
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_tools.size(); ++i) {
        m_list->InsertItem(int(i), m_tools[i].strTitle);
        // The index stays with the item when the row moves, which is how SyncToolsWithRows finds
        // the tool belonging to each row.
        m_list->topLevelItem(int(i))->setData(0, Qt::UserRole, qulonglong(i));
    }
    // Every refill selects the first row, so the selection is not kept after an edit or a
    // deletion.
    if (m_list->GetItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void MCDlgExtTools::SyncToolsWithRows()
{
    // Before the first fill there are no rows to follow. The counts also differ while FillList is
    // adding rows, and when OnAdd or OnDelete saves before changing the list; m_tools then stands
    // as it is.
    if (!m_bInitialized || size_t(m_list->GetItemCount()) != m_tools.size())
        return;
    MCExtToolList ordered;
    ordered.reserve(m_tools.size());
    // With tools A, B, C, dragging C to the top leaves the rows with indexes 2, 0, 1, and ordered
    // becomes C, A, B.
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        QTreeWidgetItem* item = m_list->topLevelItem(r);
        const size_t index = size_t(item->data(0, Qt::UserRole).toULongLong());
        if (index >= m_tools.size())
            return;
        ordered.push_back(m_tools[index]);
        // The rows are numbered afresh as 0, 1, 2 to match the new order, so a second call without
        // a move changes nothing.
        item->setData(0, Qt::UserRole, qulonglong(r));
    }
    m_tools = std::move(ordered);
}

int MCDlgExtTools::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    // -1 stands for no selection; callers test for it before they index m_tools.
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.first());
}

void MCDlgExtTools::UpdateButtons()
{
    // The row number below is used as an index into m_tools, which is right only once both have
    // the same order.
    SyncToolsWithRows();
    const int row = SelectedRow();
    const bool selected = row >= 0 && size_t(row) < m_tools.size();
    m_btnEdit->setEnabled(selected);
    m_btnDelete->setEnabled(selected);
    // Run also needs a command that is still executable. Edit and Delete stay available without
    // one, so a tool whose program is gone can be corrected or removed.
    m_btnRun->setEnabled(selected && IsExecutableFile(m_tools[size_t(row)].strCommand));
}

void MCDlgExtTools::OnAdd()
{
    // This must precede push_back: once m_tools is one longer than the list, the sync in SaveTools
    // does nothing and an earlier move would be missed.
    SyncToolsWithRows();
    MCDlgEditExtTools dlg(this);
    dlg.m_strCaption = QStringLiteral("Add External Tool");
    if (m_runEditDialog(dlg) == IDOK) {
        m_tools.push_back(dlg.m_tool);
        SaveTools();
        const int row = m_list->InsertItem(m_list->GetItemCount(), dlg.m_tool.strTitle);
        // The new tool is last in m_tools, so its index is the size less one, the same as its row.
        m_list->topLevelItem(row)->setData(0, Qt::UserRole, qulonglong(m_tools.size() - 1));
    }
    m_list->setFocus();
    UpdateButtons();
}

void MCDlgExtTools::OnEdit()
{
    SyncToolsWithRows();
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= m_tools.size())
        return;
    MCDlgEditExtTools dlg(this);
    dlg.m_strCaption = QStringLiteral("Edit External Tool");
    // The editor works on a copy, so cancelling leaves the tool in the list untouched.
    dlg.m_tool = m_tools[size_t(row)];
    if (m_runEditDialog(dlg) == IDOK) {
        m_tools[size_t(row)] = dlg.m_tool;
        SaveTools();
        FillList();
    }
    m_list->setFocus();
    UpdateButtons();
}

void MCDlgExtTools::OnDelete()
{
    SyncToolsWithRows();
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= m_tools.size())
        return;
    if (VLAskYesNo(QStringLiteral("Are you sure?    "))) {
        m_tools.erase(m_tools.begin() + row);
        // An empty list reaches the file when the dialog closes.
        if (!m_tools.empty())
            SaveTools();
        // The erase shifts the later tools down by one, so the rows need new indexes: after
        // deleting row 1 of 3, the old index 2 would be out of range.
        FillList();
    }
    m_list->setFocus();
    UpdateButtons();
}

void MCDlgExtTools::OnMove(int command)
{
    // This moves only the row; m_tools follows through the sync in UpdateButtons. The new order is
    // not written here but with the next save, at the latest on closing.
    VLMoveSelectedRow(m_list, command);
    UpdateButtons();
}

void MCDlgExtTools::OnRun()
{
    // Besides writing the file, this brings m_tools into row order, so the row selected below
    // names the right tool.
    SaveTools();
    const int row = SelectedRow();
    if (row >= 0 && size_t(row) < m_tools.size())
        RunExtTool(m_tools[size_t(row)]);   // a failed start is not reported
    m_list->setFocus();
    UpdateButtons();
}

void MCDlgExtTools::reject()
{
    // Escape and the window's close button arrive here as well as Close, so a changed order or an
    // emptied list is saved whichever way the dialog is left.
    SaveTools();
    QDialog::reject();
}
