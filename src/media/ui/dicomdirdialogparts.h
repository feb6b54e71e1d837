#pragma once
// What the DICOMDIR dialogs share: the tag list of a record, the folder browser of Copy to
// folder and the copy run with its questions, progress dialogs and messages.
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

class CDicomDir;
class CDicomDirSeries;
class CDicomFile;
class QFrame;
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

// A folder picker over folders only, starting at start when not empty: the folder or empty.
QString BrowseForCopyFolder(QWidget* parent, const QString& start,
                            const QString& title = QStringLiteral("Select Folder"));

// Copies the item's files from root into folder with the dialogs of the copy (parent owns
// them) and writes the folder's DICOMDIR after a complete run.
void RunCopyToFolder(QWidget* parent, const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                     const QString& folder);

// The series' images in list order, with the one-bar progress of a study copy.
void RunCopySeriesToFolder(QWidget* parent, const std::vector<const CDicomDirSeries*>& series, const QString& root,
                           const QString& folder);

// The preview button's image while no image is shown (bitmap 370).
QPixmap DicomDirPreviewPlaceholder();
// The square thumbnail of the first frame of the image file at path; false (thumbnail
// untouched) when the file cannot be read or is not an image.
bool DicomDirPreviewThumbnail(const QString& path, int size, QPixmap* thumbnail);
// The etched frame around the preview area and the memory row.
QFrame* EtchedFrame(QWidget* parent);

// The DICOMDIR at path read whole, or none after "Invalid DICOMDIR file.      ".
std::unique_ptr<CDicomFile> ReadDicomDirForBrowser(const QString& path);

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
