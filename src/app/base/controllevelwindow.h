#pragma once
// The "[Custom windows]" item of the presets drop-downs: when its menu opens it expands into
// one item per level-window preset, ids 36000 + i, which the main frame handles.
#include <QObject>
#include <functional>
#include <vector>

#include "app/base/windowpreset.h"

class QAction;
class QMenu;

class CControlLevelWindow : public QObject {
    Q_OBJECT
public:
    using Chosen = std::function<void(int id)>;
    // Adds the hidden placeholder to menu; the presets replace the items after it on each opening.
    CControlLevelWindow(QMenu* menu, Chosen onChosen);
    // Removes the preset items after the placeholder and inserts the current presets.
    void Expand(const std::vector<MCWindowPreset>& presets);
    QAction* Placeholder() const { return m_pPlaceholder; }

private:
    QMenu* m_pMenu;
    QAction* m_pPlaceholder;
    Chosen m_onChosen;
};

// The property a preset item's id is kept in.
constexpr const char* kPresetIdProperty = "vlCommandId";
