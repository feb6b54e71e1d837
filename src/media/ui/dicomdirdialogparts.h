#pragma once
// What the DICOMDIR dialogs share: the tag list of a record, the folder browser of Copy to
// folder and the copy run with its questions, progress dialogs and messages.
#include <QDialog>
#include <QString>

class CDicomDir;
class MCMemoryIndicator;
class QCheckBox;
class CDicomHeader;
class MCListCtrl;
class QWidget;
struct MCTreeDicomDirItem;

// Report view with full-row selection and grid lines, the six columns of the tag list.
void SetupTagListColumns(MCListCtrl* list);
// Rows of the data set's elements; none leaves the list empty.
void FillTagList(MCListCtrl* list, const CDicomHeader* dataset);

// "Select Folder" over folders only, starting at start when not empty: the folder or empty.
QString BrowseForCopyFolder(QWidget* parent, const QString& start);

// Copies the item's files from root into folder with the dialogs of the copy (parent owns
// them) and writes the folder's DICOMDIR after a complete run.
void RunCopyToFolder(QWidget* parent, const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                     const QString& folder);

// Names a control by its dialog id (tests and the layout find it so).
template <typename W>
W* NamedControl(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// What the DICOMDIR dialogs share as dialogs: the busy flag that keeps "Done"/"Close" and the
// close box from ending the dialog while an open or copy pumps messages, and the memory
// figures with "Calculate memory required" (profile "Settings", "Calculate Memory").
class MCDicomDirDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    bool IsBusy() const { return m_bBusy != 0; }
    MCMemoryIndicator* Memory() const { return m_memory; }
    void OnCalculateMemory();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Reads the switch from the profile into the check box and the indicator.
    void LoadCalculateMemory();
    // The selection's figure: a series' total (computed once) or an image's estimate, when
    // calculating; nothing for other levels.
    void ShowRequiredMemory(const MCTreeDicomDirItem* item);
    // A new document of the template holding the item's series, with a copy of the whole dir.
    void OpenSeriesInNewDocument(const CDicomDir& dir, const MCTreeDicomDirItem& item);

    QCheckBox* m_chkCalculate = nullptr;
    MCMemoryIndicator* m_memory = nullptr;
    int m_bCalculateMemory = 0;
    int m_bBusy = 0;
};
