#pragma once
// Open Study/Series: a modeless browser that pairs a folder tree with the series list of Open
// Series; each folder chosen in the tree is scanned at once. One window for the program, a
// child of the main window (so it goes with the frame); Close only hides it, keeping folder,
// list and selection, and a memory warning blinks again when it is shown.
#include "media/ui/dlgopenseries.h"

class MCDirTreeCtrl;
class QCheckBox;

class MCDlgOpenStudy : public MCSeriesFolderDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 427;

    explicit MCDlgOpenStudy(QWidget* parent = nullptr);

    double m_dMemoryRequiredMB = 0.0;
    int m_bOpenOnStartup = 0;
    // Set while the memory figure is meant to blink, so that a show starts it again.
    int m_bBlinking = 0;

    MCDirTreeCtrl* m_tree = nullptr;        // 1237: folders only, each level read when opened
    QCheckBox* m_chkOnStartup = nullptr;    // 1380

    // Opens the tree down to path, selects it and scans it once.
    void SelectFolder(const QString& path);
    // The tree's selected folder changed to path (empty: outside the file system).
    void OnTreeSelection(const QString& path);
    void OnListClick();
    void OnOpen();
    void OnPreview();
    void OnCopyToFolder();
    void OnOpenOnStartup();
    void OnUpdateTree();
    void OnHelp();
    // The one selected row, or -1.
    int CurrentRow() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The folders of the way down to a selected path are no choice of the user's.
    bool m_bSelecting = false;
};
