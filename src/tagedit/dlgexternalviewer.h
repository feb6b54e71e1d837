#pragma once
// "View header's attributes with external viewers": one element of a header picked in a tree,
// where it lies in the file, and its raw value opened with the desktop's program for a typed
// extension. The header is only read.
#include <QDialog>
#include <QStringList>

#include <utility>
#include <vector>

class CDicomHeader;
class CDicomTag;
class MCListCtrl;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Value" cells of the rows "Tag", "Description", "VR", "Tag Offset", "Data Offset",
// "Data Size" and "Data Value" for an element of data (a blank each without an element).
QStringList ExternalViewerProperties(const CDicomHeader* data, const CDicomTag* element);
// Whether the element's value is one buffer of a defined, non-zero length that View can
// write out: not a sequence or an item, not pixel data held as frames or fragments.
bool CanViewElementValue(const CDicomTag* element);
// A tree's text of an element: "(%04X,%04X)  SQ Item" or "(%04X,%04X)  <name>".
QString ExternalViewerItemText(const CDicomTag* element);

class MCDlgExternalViewer : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgExternalViewer(const CDicomHeader* data, QWidget* parent = nullptr);
    ~MCDlgExternalViewer() override;

    int DoModal();
    void OnInitDialog();
    void SetupPropertyList();
    void FillAttributeTree();
    void AddAttributeItem(const CDicomTag* element, QTreeWidgetItem* parent);
    void FillBinaryTree();
    void AddBinaryItem(const CDicomTag* element, QTreeWidgetItem* parent);
    void ShowProperties();

    void OnAttributeTreeSelChanged();
    void OnBinaryTreeSelChanged();
    void OnExtensionChange();
    void OnView();
    void OnHelp();

    const CDicomTag* GetSelectedElement() const { return m_pSelected; }
    QTreeWidget* GetAttributeTree() const { return m_treeAll; }
    QTreeWidget* GetBinaryTree() const { return m_treeBinary; }
    MCListCtrl* GetPropertyList() const { return m_properties; }
    QLineEdit* GetExtensionEdit() const { return m_edExtension; }
    QPushButton* GetViewButton() const { return m_btnView; }

private:
    using ItemTable = std::vector<std::pair<QTreeWidgetItem*, const CDicomTag*>>;
    void OnTreeSelChanged(QTreeWidget* tree, const ItemTable& table);
    void UpdateViewButton();

    const CDicomHeader* m_pData = nullptr;
    QString m_strExtension;
    ItemTable m_allItems;
    ItemTable m_binaryItems;
    const CDicomTag* m_pSelected = nullptr;

    QTreeWidget* m_treeAll = nullptr;
    QTreeWidget* m_treeBinary = nullptr;
    MCListCtrl* m_properties = nullptr;
    QLineEdit* m_edExtension = nullptr;
    QPushButton* m_btnView = nullptr;
};
