/*
 * Builds the vertical bar of move buttons and carries out the row move. A button passes its
 * command id to onCommand, and VLMoveSelectedRow turns such an id into a target row.
 */
#include "app/base/movetoolbar.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

QToolBar* VLCreateMoveToolbar(QWidget* frame, const std::function<void(int id)>& onCommand)
{
    auto* bar = new QToolBar(frame);
    bar->setOrientation(Qt::Vertical);
    bar->setIconSize(QSize(16, 16));
    bar->setObjectName(QStringLiteral("329"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->addWidget(bar);
    layout->addStretch(1);
    for (int id : {vlshell::kCmdMoveFirst, vlshell::kCmdMoveUp, vlshell::kCmdMoveDown, vlshell::kCmdMoveLast}) {
        const MCCommandSpec* spec = VLFindCommandSpec(id);
        const QString prompt = spec ? QString::fromLatin1(spec->prompt) : QString();
        // A prompt "A\nB" gives B as the button's text and A as its status tip.
        QAction* action = bar->addAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(spec ? spec->icon : "")),
                                         prompt.section(QChar('\n'), 1));
        action->setStatusTip(prompt.section(QChar('\n'), 0, 0));
        action->setObjectName(QString::number(id));
        // The lambda holds its own copy of onCommand, so the caller's function object need not
        // outlive this call.
        QObject::connect(action, &QAction::triggered, bar, [onCommand, id] { onCommand(id); });
    }
    return bar;
}

bool VLMoveSelectedRow(QTreeWidget* list, int command)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return false;
    const int row = list->indexOfTopLevelItem(selected.first());
    const int last = list->topLevelItemCount() - 1;
    int to = row;
    switch (command) {
    case vlshell::kCmdMoveFirst: to = 0; break;
    case vlshell::kCmdMoveUp: to = row - 1; break;
    case vlshell::kCmdMoveDown: to = row + 1; break;
    case vlshell::kCmdMoveLast: to = last; break;
    default: return false;
    }
    // A nested item has row -1 and is refused here. In a list of four, row 3 moved down gives 4,
    // past last.
    if (row < 0 || to < 0 || to > last || to == row)
        return false;
    // The target needs no correction after the removal: in A B C D, B moves to 2, and A C D
    // becomes A C B D.
    QTreeWidgetItem* item = list->takeTopLevelItem(row);
    list->insertTopLevelItem(to, item);
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
    return true;
}
