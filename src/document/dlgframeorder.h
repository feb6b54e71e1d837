#pragma once
// "Show - Hide Frames" and "Sort Frames": the dialogs of the Frame menu over the
// document's display-order map. The first writes the visible flags on OK; the second
// previews the frame of the picked row in the document as the user goes, writes the
// identity order at once on Reset and the list's order on OK.
#include "document/imageset.h"

#include <QDialog>
#include <memory>
#include <vector>

class CVarloDICOMDoc;
class MCDragDropListCtrl;
class MCPropertyItem;
class MCPropertyListBox;
class QPainter;
class QToolBar;

class MCDlgShowFrames : public QDialog {
    Q_OBJECT
public:
    MCDlgShowFrames(QWidget* parent, CVarloDICOMDoc* doc, std::vector<MCFrameOrderEntry>* order);
    ~MCDlgShowFrames() override;
    // -1 at once without a document, a map or a position; else IDOK or IDCANCEL.
    int DoModal();
    // False when the dialog cannot run (see DoModal).
    bool OnInitDialog();
    // Refuses (message, dialog stays) when every value is "Invisible".
    void OnOK();

    MCPropertyListBox* GetList() const { return m_list; }
    MCPropertyItem* GetItem(int position) const;

private:
    CVarloDICOMDoc* m_pDoc;
    std::vector<MCFrameOrderEntry>* m_pOrder;
    MCPropertyListBox* m_list = nullptr;
    std::vector<std::unique_ptr<MCPropertyItem>> m_items;
};

class MCDlgSortFrames : public QDialog {
    Q_OBJECT
public:
    MCDlgSortFrames(QWidget* parent, CVarloDICOMDoc* doc, std::vector<MCFrameOrderEntry>* order);
    // -1 at once without a document or a map; else IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog();
    // One row per display position, the current position's row selected.
    void FillList();
    void OnOK();
    void OnReset();
    // Shows the frame of the selected row (or the current one) in the document.
    void OnSelectFrame();
    // Move First / Up / Down / Last (33291, 33292, 33290, 33293) on the selected row.
    void OnMove(int command);
    void DrawPreview(QPainter& painter, const QRect& client);

    MCDragDropListCtrl* GetList() const { return m_list; }
    QToolBar* GetToolBar() const { return m_toolbar; }
    QWidget* GetPreview() const { return m_preview; }

private:
    int SelectedRow() const;
    void SelectRow(int row);

    CVarloDICOMDoc* m_pDoc;
    std::vector<MCFrameOrderEntry>* m_pOrder;
    MCDragDropListCtrl* m_list = nullptr;
    QToolBar* m_toolbar = nullptr;
    QWidget* m_preview = nullptr;
};
