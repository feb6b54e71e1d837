#pragma once
// The tag-list widget the editors embed: the six-column list mirroring an MCTagListModel (with
// its cell colours), and, for the dialogs that have them, the topic tabs and the two hide
// switches, which the dialog places in its own layout.
#include "tagedit/taglist.h"
#include "ui/taglist.h"

#include <array>
#include <vector>

class QCheckBox;
class QTabBar;

class MCTagListControl : public MCTagList {
    Q_OBJECT
public:
    explicit MCTagListControl(TagListRules rules = TagListRules::FileEditor,
                              const std::array<TagListColumnSpec, kTagListColumnCount>& columns =
                                  kFileEditorTagColumns,
                              QWidget* parent = nullptr);

    MCTagListModel& Model() { return m_model; }
    const MCTagListModel& Model() const { return m_model; }

    // The tab bar ("All" .. "Image", "All" selected) and the check boxes "Hide zero length
    // fields" and "Hide private fields", made on first call, parented to parent; each change
    // refills the list and gives it the focus.
    QTabBar* TabBar(QWidget* parent);
    QCheckBox* HideZeroLengthBox(QWidget* parent);
    QCheckBox* HidePrivateBox(QWidget* parent);

    // The model's Fill, mirrored.
    void Fill();
    // Selected row indices, ascending.
    std::vector<int> SelectedRows() const;
    TagButtonStates ButtonStates() const { return m_model.ButtonStates(SelectedRows()); }

signals:
    // The selection changed (mouse or keyboard): button states may have changed.
    void tagSelectionChanged();
    // A row was double-clicked.
    void tagRowActivated(int row);

private:
    void Rebuild();
    void MirrorRow(int row);
    // The row's texts and cell colours onto item.
    void Mirror(int row, QTreeWidgetItem* item) const;

    MCTagListModel m_model;
    QTabBar* m_tabs = nullptr;
    QCheckBox* m_hideZero = nullptr;
    QCheckBox* m_hidePrivate = nullptr;
};
