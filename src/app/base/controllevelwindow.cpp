/*
 * Keeps a run of preset items in a menu and rebuilds it each time the menu is about to show. A
 * hidden placeholder marks where the run starts and the id property on each item marks how far it
 * goes, so no separate list is kept. Triggering an item passes its id to the callback given at
 * construction.
 */
#include "app/base/controllevelwindow.h"

#include <QMenu>

#include "app/base/shellcommands.h"
#include "app/base/appshell.h"

using namespace vlshell;

CControlLevelWindow::CControlLevelWindow(QMenu* menu, Chosen onChosen)
    : QObject(menu), m_pMenu(menu), m_onChosen(std::move(onChosen))
{
    m_pPlaceholder = menu->addAction(QStringLiteral("[Custom windows]"));
    m_pPlaceholder->setProperty(kPresetIdProperty, kCmdLevelWindowPresetFirst);
    m_pPlaceholder->setVisible(false);
    connect(menu, &QMenu::aboutToShow, this, [this] { Expand(AppShell().WindowPresets); });
}

void CControlLevelWindow::Expand(const std::vector<MCWindowPreset>& presets)
{
    QList<QAction*> actions = m_pMenu->actions();
    // Walks a snapshot, so removing actions does not shift i. An item without the property reads
    // as 0, below the range, and ends the run.
    for (qsizetype i = actions.indexOf(m_pPlaceholder) + 1; i < actions.size(); ++i) {
        const int id = actions[i]->property(kPresetIdProperty).toInt();
        if (id < kCmdLevelWindowPresetFirst || id > kCmdLevelWindowPresetLast) break;
        m_pMenu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    actions = m_pMenu->actions();
    const qsizetype at = actions.indexOf(m_pPlaceholder) + 1;
    // A null before makes insertAction append at the end.
    QAction* before = at < actions.size() ? actions[at] : nullptr;
    // Only ids the main frame handles: presets past the range are not listed.
    const size_t n = std::min<size_t>(presets.size(), kCmdLevelWindowPresetLast - kCmdLevelWindowPresetFirst + 1);
    for (size_t i = 0; i < n; ++i) {
        const int id = kCmdLevelWindowPresetFirst + int(i);
        auto* action = new QAction(presets[i].m_strName, m_pMenu);
        action->setProperty(kPresetIdProperty, id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (m_onChosen) m_onChosen(id);
        });
        m_pMenu->insertAction(before, action);
    }
}
