#pragma once
// Open DICOMDIR, tree variant: the browser of a DICOMDIR file already read. It shows the
// directory as a tree, the selected record's elements, a thumbnail and the memory the
// selection needs; it opens series and files, exports the elements as text and copies a
// patient, study, series or image to another folder with a new DICOMDIR.
#include "media/dicomdir.h"
#include "media/ui/dicomdirdialogparts.h"

#include <QDialog>
#include <QPixmap>
#include <functional>

class CDicomFile;
class MCMemoryIndicator;
class MCSliderButton;
class MCTagList;
class MCTreeDicomDir;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
struct MCTreeDicomDirItem;

class MCDlgOpenDicomdir : public MCDicomDirDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 461;

    // The root folder (ending with '/') and the DICOMDIR file read whole; neither owned.
    MCDlgOpenDicomdir(const QString& rootFolder, CDicomFile* dicomdirFile);
    ~MCDlgOpenDicomdir() override;

    // IDOK from "Done", IDCANCEL from the close box, -1 without a file or root folder.
    int DoModal();
    // Initialisation; false ends the dialog with -1.
    bool OnInitDialog();

    // "Preview Series..." runs this over the selected series; unset, the button stays disabled.
    static std::function<void(QWidget* parent, CDicomDirSeries& series)>& SeriesPreviewHook();

    // Handlers (also driven by tests).
    void OnSelChanged();
    void OnOpenSeries();
    void OnPreviewSeries();
    void OnOpenFile();
    void OnExportText();
    void OnCopyToFolder();
    void OnViewHeader();
    void OnTagListDoubleClick();
    void OnShowPreview();
    void OnSliderMessage(int message, int value);
    void OnImageNumberChanged();

    MCTreeDicomDir* Tree() const { return m_tree; }
    MCTagList* TagList() const { return m_list; }
    MCSliderButton* ImageNumberEdit() const { return m_editImage; }
    QPushButton* Button(int id) const;
    // The preview as it is shown (the placeholder when nothing is previewed).
    QPixmap Preview() const { return m_preview; }
    bool PreviewIsPlaceholder() const { return m_bPlaceholder; }
    CDicomDir& GetDicomDir() { return m_DicomDir; }
    int m_nImageNumber = 0;

private:
    void BuildControls();
    void EnableButtons();
    void RebuildPreview();
    QString FullPathOf(const CDicomDirImage* image) const;
    const CDicomDirImage* PreviewImage() const;
    CDicomDirSeries* SelectedSeries() const;
    const MCTreeDicomDirItem* Selected() const;
    void OnDone();

    QString m_strRootFolder;
    CDicomFile* m_pDicomFile = nullptr;
    CDicomDir m_DicomDir;
    MCTreeDicomDir* m_tree = nullptr;
    MCTagList* m_list = nullptr;
    QPushButton* m_btnPreview = nullptr;
    QCheckBox* m_chkShowPreview = nullptr;
    QLabel* m_lblRequired = nullptr;
    QLabel* m_lblAvailable = nullptr;
    MCSliderButton* m_editImage = nullptr;
    QPixmap m_placeholder;
    QPixmap m_preview;
    bool m_bPlaceholder = true;
    int m_bShowPreview = 1;
};

// The application's DICOMDIR opening (tree variant): reads path whole ("Invalid DICOMDIR
// file." when it is none) and runs the browser over it.
void ShowOpenDicomDirBrowser(const QString& path);
