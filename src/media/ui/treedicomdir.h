#pragma once
// The tree control that shows a CDicomDir: a root with patients, studies, series and images
// below it. Every item carries an MCTreeDicomDirItem; owners react to the tree's selection
// and double-click signals and read the selected item's record.
#include "media/dicomdirtree.h"

#include <QIcon>
#include <QTreeWidget>
#include <memory>
#include <vector>

class CDicomDir;

class MCTreeDicomDir : public QTreeWidget {
    Q_OBJECT
public:
    explicit MCTreeDicomDir(QWidget* parent = nullptr);
    ~MCTreeDicomDir() override;

    // Replaces the whole content: the items and their records go, the model (not owned) and
    // the flags are kept, and the tree is filled when a model is given.
    void SetDicomDir(CDicomDir* dicomDir, bool showSeries, bool showImages);
    void FillTree();
    void ClearItemData();

    CDicomDir* GetDicomDir() const { return m_pDicomDir; }
    // The record of an item, or null.
    MCTreeDicomDirItem* GetItemData(const QTreeWidgetItem* item) const;
    // The selected item (null when none) and its record.
    QTreeWidgetItem* GetSelectedItem() const;
    MCTreeDicomDirItem* GetSelectedItemData() const { return GetItemData(GetSelectedItem()); }
    // The image of a level (0 root .. 4 image).
    QIcon LevelIcon(int level) const;

    std::vector<std::unique_ptr<MCTreeDicomDirItem>> m_items;
    CDicomDir* m_pDicomDir = nullptr;
    bool m_bShowSeries = true;
    bool m_bShowImages = true;

private:
    std::vector<QIcon> m_imageList;
};
