#pragma once
// The Customize sheet (command 35001): the Commands page, from which commands, built-in menus
// and new menus are dragged onto the menus and toolbars; the Keyboard page, which assigns
// shortcut keys; the Options page. Every change applies at once and is kept with the layout.
#include <QDialog>
#include <QListWidget>

#include "app/customizerecord.h"

class MCCustomBars;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QTabWidget;

// The commands list: its items drag as the control they name.
class MCCustomizeCommandList : public QListWidget {
    Q_OBJECT
public:
    explicit MCCustomizeCommandList(QWidget* parent = nullptr);
    static constexpr int ControlRole = Qt::UserRole + 1;   // "command <id>", "menu <path>", "newmenu"
    // The drag data of an item, as a drag from the list carries it.
    QMimeData* CreateMimeData(const QListWidgetItem* item) const;

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
};

class MCCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    MCCustomizeSheet(MCCustomBars& bars, QWidget* parent);

    static QString AllCommands() { return QStringLiteral("All Commands"); }
    static QString BuiltInMenus() { return QStringLiteral("Built-in Menus"); }
    static QString NewMenu() { return QStringLiteral("New Menu"); }

    // Commands page.
    void SelectCategory(const QString& name);
    QListWidgetItem* CommandItem(int id) const;
    // Keyboard page.
    void SelectKeyCommand(int id);
    void OnAssign();
    void OnRemoveKey();
    void OnResetKeys();
    void OnResetBars();

    QTabWidget* m_tabs = nullptr;
    QListWidget* m_categories = nullptr;
    MCCustomizeCommandList* m_commands = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_btnResetBars = nullptr;

    QComboBox* m_keyCategory = nullptr;
    QListWidget* m_keyCommands = nullptr;
    QListWidget* m_currentKeys = nullptr;
    QKeySequenceEdit* m_newKey = nullptr;
    QLabel* m_assignedTo = nullptr;
    QLabel* m_keyDescription = nullptr;
    QPushButton* m_btnAssign = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnResetKeys = nullptr;

    QCheckBox* m_chkLargeIcons = nullptr;
    QCheckBox* m_chkScreenTips = nullptr;
    QCheckBox* m_chkShortcutsInTips = nullptr;

private:
    QWidget* BuildCommandsPage();
    QWidget* BuildKeyboardPage();
    QWidget* BuildOptionsPage();
    void FillCommands();
    void FillKeyCommands();
    void FillCurrentKeys();
    void ShowAssignedTo();
    void OnOptionChanged();
    int SelectedKeyCommand() const;
    QString CommandText(int id) const;
    QListWidgetItem* AddCommandItem(QListWidget* list, int id) const;

    MCCustomBars& m_bars;
    std::vector<MCCommandCategory> m_menuCategories;
};
