/*
 * Builds a three-page dialog that edits the customization held by MCCustomBars. The pages read the
 * current state through m_bars.Record() and send each change to m_bars at once, so there is
 * nothing to apply or cancel on closing. Category and command lists are chained by signals: a new
 * category refills the commands, and a new command on the keyboard page refills its keys. Items
 * carry their meaning in data roles, the command id in UserRole and the drag text in ControlRole,
 * while their texts are just for display.
 */
#include "app/customizesheet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/customizebars.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"

namespace {
QString Unmarked(const QString& title)
{
    return VLPlainCommandText(title);
}

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* page)
{
    auto* label = new QLabel(text, page);
    label->setBuddy(buddy);
    return label;
}

// Commands without an icon keep their texts in line with those that have one.
QIcon BlankIcon()
{
    // 16 by 16 matches the icon size set on both command lists.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}
}  // namespace

MCCustomizeCommandList::MCCustomizeCommandList(QWidget* parent) : QListWidget(parent)
{
    // Items can be dragged out and nothing can be dropped in; the copy action leaves the list as
    // it was after a drag. One item at a time matches mimeData, which packs just the first.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
}

QStringList MCCustomizeCommandList::mimeTypes() const
{
    return {QString::fromLatin1(kCustomizeMimeType)};
}

// A null result makes Qt start no drag. Otherwise the caller takes ownership of the new object.
QMimeData* MCCustomizeCommandList::CreateMimeData(const QListWidgetItem* item) const
{
    if (!item) return nullptr;
    auto* mime = new QMimeData;
    // The data is the item's ControlRole text as UTF-8, such as "command 35001", so a drop target
    // can read it without knowing the list.
    mime->setData(QString::fromLatin1(kCustomizeMimeType), item->data(ControlRole).toString().toUtf8());
    return mime;
}

QMimeData* MCCustomizeCommandList::mimeData(const QList<QListWidgetItem*>& items) const
{
    return items.isEmpty() ? nullptr : CreateMimeData(items.front());
}

// ---------------------------------------------------------------------------------------------
MCCustomizeSheet::MCCustomizeSheet(MCCustomBars& bars, QWidget* parent) : QDialog(parent), m_bars(bars)
{
    setWindowTitle(QStringLiteral("Customize"));
    setObjectName(QStringLiteral("CustomizeSheet"));
    // Must come before the pages are built: two of them fill their category lists from it.
    m_menuCategories = VLMenuCategories(vlshell::kMenuDicomDocument);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(BuildCommandsPage(), QStringLiteral("&Commands"));
    m_tabs->addTab(BuildKeyboardPage(), QStringLiteral("&Keyboard"));
    m_tabs->addTab(BuildOptionsPage(), QStringLiteral("&Options"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    resize(560, 440);
}

// The names come from the frame's actions, so the parent has to be the CMainFrame; under another
// parent an id such as 35001 is shown as its number.
QString MCCustomizeSheet::CommandText(int id) const
{
    if (CMainFrame* frame = qobject_cast<CMainFrame*>(parentWidget()))
        return VLPlainCommandText(frame->Commands().Action(id)->text());
    return QString::number(id);
}

QListWidgetItem* MCCustomizeSheet::AddCommandItem(QListWidget* list, int id) const
{
    auto* item = new QListWidgetItem(CommandText(id), list);
    item->setData(Qt::UserRole, id);
    item->setData(MCCustomizeCommandList::ControlRole, QStringLiteral("command %1").arg(id));
    if (CMainFrame* frame = qobject_cast<CMainFrame*>(parentWidget())) {
        QAction* a = frame->Commands().Action(id);
        item->setIcon(a->icon().isNull() ? BlankIcon() : a->icon());
        // The status tip doubles as the text that both pages show after "Description: ".
        item->setToolTip(a->statusTip());
    }
    return item;
}

QWidget* MCCustomizeSheet::BuildCommandsPage()
{
    // Made without a parent; addTab hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    auto* hint = new QLabel(QStringLiteral("To add a command to a menu or toolbar, select a category and drag the "
                                           "command out of this dialog box to the menu or toolbar."),
                            page);
    hint->setWordWrap(true);
    m_categories = new QListWidget(page);
    m_categories->setObjectName(QStringLiteral("Categories"));
    // The menu categories come first and in the order of m_menuCategories, because FillCommands
    // uses the row as the index into it.
    for (const MCCommandCategory& c : m_menuCategories) m_categories->addItem(c.m_strName);
    for (const QString& name : {AllCommands(), BuiltInMenus(), NewMenu()}) m_categories->addItem(name);
    m_commands = new MCCustomizeCommandList(page);
    m_commands->setObjectName(QStringLiteral("Commands"));
    m_description = new QLabel(page);
    m_description->setWordWrap(true);
    m_btnResetBars = new QPushButton(QStringLiteral("&Reset Menus And Toolbars"), page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(hint, 0, 0, 1, 2);
    grid->addWidget(Caption(QStringLiteral("Cate&gories:"), m_categories, page), 1, 0);
    grid->addWidget(Caption(QStringLiteral("Comman&ds:"), m_commands, page), 1, 1);
    grid->addWidget(m_categories, 2, 0);
    grid->addWidget(m_commands, 2, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    grid->addWidget(m_description, 3, 0, 1, 2);
    grid->addWidget(m_btnResetBars, 4, 0, 1, 2, Qt::AlignLeft);
    connect(m_categories, &QListWidget::currentRowChanged, this, [this] { FillCommands(); });
    // The item is null when no command is current, which empties the description.
    connect(m_commands, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        m_description->setText(item ? QStringLiteral("Description: ") + item->toolTip() : QString());
    });
    connect(m_btnResetBars, &QPushButton::clicked, this, &MCCustomizeSheet::OnResetBars);
    // Done after the connections, so that selecting the first row fills the command list.
    m_categories->setCurrentRow(0);
    return page;
}

// Setting another current item fires currentRowChanged, which fills the commands. A name that is
// not listed changes nothing.
void MCCustomizeSheet::SelectCategory(const QString& name)
{
    const QList<QListWidgetItem*> found = m_categories->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) m_categories->setCurrentItem(found.front());
}

// Searches just the commands of the current category, so call SelectCategory first for a command
// of another one. The pointer is valid until the list is next filled.
QListWidgetItem* MCCustomizeSheet::CommandItem(int id) const
{
    for (int i = 0; i < m_commands->count(); ++i)
        if (m_commands->item(i)->data(Qt::UserRole).toInt() == id) return m_commands->item(i);
    return nullptr;
}

void MCCustomizeSheet::FillCommands()
{
    m_commands->clear();
    const int row = m_categories->currentRow();
    if (row < 0) return;
    const QString name = m_categories->item(row)->text();
    // Rows are tested before names: with 8 menu categories, rows 0 to 7 index m_menuCategories and
    // rows 8 to 10 are the three fixed ones, told apart by text. A menu that shares a fixed name
    // is thus still listed as a menu.
    if (row < static_cast<int>(m_menuCategories.size())) {
        for (int id : m_menuCategories[static_cast<std::size_t>(row)].m_commands) AddCommandItem(m_commands, id);
    } else if (name == AllCommands()) {
        for (int id : VLAllCommands()) AddCommandItem(m_commands, id);
    } else if (name == BuiltInMenus()) {
        for (const QStringList& path : VLBuiltInMenus(vlshell::kMenuDicomDocument)) {
            QStringList titles;
            for (const QString& t : path) titles << Unmarked(t);
            auto* item = new QListWidgetItem(titles.join(QStringLiteral(" > ")), m_commands);
            // The drag text keeps the raw table titles joined by '|', such as "menu
            // &File|&Recent", because CanPlace compares menus by that path; the shown text is for
            // reading.
            item->setData(MCCustomizeCommandList::ControlRole,
                          QStringLiteral("menu ") + MCCustomization::MenuPathText(path));
            item->setToolTip(QStringLiteral("The %1 menu").arg(titles.join(QStringLiteral(" > "))));
        }
    } else if (name == NewMenu()) {
        auto* item = new QListWidgetItem(NewMenu(), m_commands);
        item->setData(MCCustomizeCommandList::ControlRole, QStringLiteral("newmenu"));
        item->setToolTip(QStringLiteral("An empty menu, to fill with commands"));
    }
}

void MCCustomizeSheet::OnResetBars()
{
    m_bars.ResetBars();
}

// ---------------------------------------------------------------------------------------------
QWidget* MCCustomizeSheet::BuildKeyboardPage()
{
    auto* page = new QWidget;
    m_keyCategory = new QComboBox(page);
    m_keyCategory->setObjectName(QStringLiteral("KeyCategory"));
    for (const MCCommandCategory& c : m_menuCategories) m_keyCategory->addItem(c.m_strName);
    m_keyCategory->addItem(AllCommands());
    m_keyCommands = new QListWidget(page);
    m_keyCommands->setObjectName(QStringLiteral("KeyCommands"));
    m_keyCommands->setIconSize(QSize(16, 16));
    m_currentKeys = new QListWidget(page);
    m_currentKeys->setObjectName(QStringLiteral("CurrentKeys"));
    m_newKey = new QKeySequenceEdit(page);
    m_newKey->setObjectName(QStringLiteral("NewKey"));
    m_assignedTo = new QLabel(page);
    m_keyDescription = new QLabel(page);
    m_keyDescription->setWordWrap(true);
    m_btnAssign = new QPushButton(QStringLiteral("&Assign"), page);
    m_btnRemove = new QPushButton(QStringLiteral("&Remove"), page);
    m_btnResetKeys = new QPushButton(QStringLiteral("Reset A&ll"), page);

    auto* left = new QVBoxLayout;
    left->addWidget(Caption(QStringLiteral("Cate&gory:"), m_keyCategory, page));
    left->addWidget(m_keyCategory);
    left->addWidget(Caption(QStringLiteral("Comman&ds:"), m_keyCommands, page));
    left->addWidget(m_keyCommands, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(Caption(QStringLiteral("C&urrent Keys:"), m_currentKeys, page));
    middle->addWidget(m_currentKeys, 1);
    middle->addWidget(Caption(QStringLiteral("Press &New Shortcut Key:"), m_newKey, page));
    middle->addWidget(m_newKey);
    middle->addWidget(m_assignedTo);
    auto* buttons = new QVBoxLayout;
    // Moves the buttons down by about a caption's height, level with the key list.
    buttons->addSpacing(m_currentKeys->fontMetrics().height());
    buttons->addWidget(m_btnAssign);
    buttons->addWidget(m_btnRemove);
    buttons->addWidget(m_btnResetKeys);
    buttons->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(columns, 1);
    layout->addWidget(m_keyDescription);

    connect(m_keyCategory, &QComboBox::currentIndexChanged, this, [this] { FillKeyCommands(); });
    connect(m_keyCommands, &QListWidget::currentItemChanged, this, [this] { FillCurrentKeys(); });
    connect(m_newKey, &QKeySequenceEdit::keySequenceChanged, this, [this] { ShowAssignedTo(); });
    connect(m_btnAssign, &QPushButton::clicked, this, &MCCustomizeSheet::OnAssign);
    connect(m_btnRemove, &QPushButton::clicked, this, &MCCustomizeSheet::OnRemoveKey);
    connect(m_btnResetKeys, &QPushButton::clicked, this, &MCCustomizeSheet::OnResetKeys);
    // The combo box chose its first entry before the connection was made, so the first fill has to
    // be called here.
    FillKeyCommands();
    return page;
}

void MCCustomizeSheet::FillKeyCommands()
{
    m_keyCommands->clear();
    const int index = m_keyCategory->currentIndex();
    // The last entry, All Commands, has the index m_menuCategories.size() and so falls to the
    // second branch.
    const std::vector<int> ids = index >= 0 && index < static_cast<int>(m_menuCategories.size())
                                     ? m_menuCategories[static_cast<std::size_t>(index)].m_commands
                                     : VLAllCommands();
    for (int id : ids) AddCommandItem(m_keyCommands, id);
    if (m_keyCommands->count() > 0) m_keyCommands->setCurrentRow(0);
    // Selecting a row already refreshes the keys through currentItemChanged; this call also covers
    // a category without commands.
    FillCurrentKeys();
}

int MCCustomizeSheet::SelectedKeyCommand() const
{
    const QListWidgetItem* item = m_keyCommands->currentItem();
    // 0 means that no command is selected; OnAssign and ShowAssignedTo test for it.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void MCCustomizeSheet::SelectKeyCommand(int id)
{
    // All Commands is chosen first because the command may be missing from the category now shown;
    // the change refills the list before the search.
    m_keyCategory->setCurrentIndex(m_keyCategory->findText(AllCommands()));
    for (int i = 0; i < m_keyCommands->count(); ++i)
        if (m_keyCommands->item(i)->data(Qt::UserRole).toInt() == id) m_keyCommands->setCurrentRow(i);
}

void MCCustomizeSheet::FillCurrentKeys()
{
    m_currentKeys->clear();
    const int id = SelectedKeyCommand();
    for (const QString& keys : m_bars.Record().Shortcuts(id)) {
        // Shown in the platform's notation, but kept in portable text, which is the form the
        // record holds.
        auto* item = new QListWidgetItem(QKeySequence(keys, QKeySequence::PortableText).toString(QKeySequence::NativeText),
                                         m_currentKeys);
        item->setData(Qt::UserRole, keys);
    }
    if (m_currentKeys->count() > 0) m_currentKeys->setCurrentRow(0);
    const QListWidgetItem* item = m_keyCommands->currentItem();
    m_keyDescription->setText(item ? QStringLiteral("Description: ") + item->toolTip() : QString());
    m_btnRemove->setEnabled(m_currentKeys->count() > 0);
    ShowAssignedTo();
}

// Runs on a new key and on a new command, since the Assign button depends on both.
void MCCustomizeSheet::ShowAssignedTo()
{
    const QString keys = m_newKey->keySequence().toString(QKeySequence::PortableText);
    m_btnAssign->setEnabled(!keys.isEmpty() && SelectedKeyCommand() != 0);
    if (keys.isEmpty()) {
        m_assignedTo->clear();
        return;
    }
    // The owner can be the selected command itself. This just looks it up in the record; nothing
    // moves until Assign is pressed.
    const int owner = m_bars.Record().CommandOfShortcut(keys);
    m_assignedTo->setText(QStringLiteral("Currently assigned to: ") +
                          (owner ? CommandText(owner) : QStringLiteral("[unassigned]")));
}

void MCCustomizeSheet::OnAssign()
{
    const int id = SelectedKeyCommand();
    const QString keys = m_newKey->keySequence().toString(QKeySequence::PortableText);
    // Repeats the condition of the Assign button, because the method is public and can be called
    // without it.
    if (!id || keys.isEmpty()) return;
    m_bars.AssignShortcut(id, keys);
    // Clearing raises keySequenceChanged, so ShowAssignedTo empties its label and disables Assign
    // until new keys are typed.
    m_newKey->clear();
    FillCurrentKeys();
}

void MCCustomizeSheet::OnRemoveKey()
{
    const QListWidgetItem* item = m_currentKeys->currentItem();
    if (!item) return;
    // The stored portable text is passed on, not the shown one. It is read before FillCurrentKeys,
    // which deletes the item.
    m_bars.RemoveShortcut(SelectedKeyCommand(), item->data(Qt::UserRole).toString());
    FillCurrentKeys();
}

void MCCustomizeSheet::OnResetKeys()
{
    m_bars.ResetShortcuts();
    FillCurrentKeys();
}

// ---------------------------------------------------------------------------------------------
QWidget* MCCustomizeSheet::BuildOptionsPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Other"), page);
    m_chkLargeIcons = new QCheckBox(QStringLiteral("&Large icons"), group);
    m_chkScreenTips = new QCheckBox(QStringLiteral("Show Screen&Tips on toolbars"), group);
    m_chkShortcutsInTips = new QCheckBox(QStringLiteral("Show s&hortcut keys in ScreenTips"), group);
    const MCCustomization& r = m_bars.Record();
    // The boxes are set before their signals are connected, so that building the page does not
    // send the options back to m_bars.
    m_chkLargeIcons->setChecked(r.m_bLargeIcons);
    m_chkScreenTips->setChecked(r.m_bScreenTips);
    m_chkShortcutsInTips->setChecked(r.m_bShortcutsInTips);
    m_chkShortcutsInTips->setEnabled(r.m_bScreenTips);
    auto* box = new QVBoxLayout(group);
    box->addWidget(m_chkLargeIcons);
    box->addWidget(m_chkScreenTips);
    box->addWidget(m_chkShortcutsInTips);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    for (QCheckBox* c : {m_chkLargeIcons, m_chkScreenTips, m_chkShortcutsInTips})
        connect(c, &QCheckBox::toggled, this, &MCCustomizeSheet::OnOptionChanged);
    return page;
}

void MCCustomizeSheet::OnOptionChanged()
{
    // Disabling leaves the check mark in place, so a choice of shortcut keys in tips returns with
    // the tips. It raises no toggled signal, so this handler does not run again.
    m_chkShortcutsInTips->setEnabled(m_chkScreenTips->isChecked());
    m_bars.SetOptions(m_chkLargeIcons->isChecked(), m_chkScreenTips->isChecked(), m_chkShortcutsInTips->isChecked());
}
