#pragma once
// File > Open > Open Many Series...: the DICOMDIR browser whose tree shows patients and studies
// only; the series of the selected study are rows of a list, and every selected row opens as a
// document of its own or is copied into another folder.
#include <QPixmap>
#include <QString>
#include <functional>
#include <vector>

#include "media/dicomdir.h"
#include "media/ui/dicomdirdialogparts.h"

class CDicomFile;
class MCDlgWaitForDICOMDIR;
class MCListCtrl;
class MCSliderButton;
class MCTreeDicomDir;
class QCheckBox;
class QLabel;
class QPushButton;

class MCDlgOpenDicomdirNew : public MCDicomDirDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 713;

    // dicomdirFile: the caller's DICOMDIR read whole; it outlives the dialog.
    MCDlgOpenDicomdirNew(const QString& rootFolder, CDicomFile* dicomdirFile);
    ~MCDlgOpenDicomdirNew() override;

    // IDOK from "Done", IDCANCEL from the close request, -1 without a file or root folder.
    int DoModal();
    // Builds the model and fills the controls; false (nothing shown) without a file or root.
    bool OnInitDialog();

    // The rows' series in list order, the selected ones, and the current row's series (focused
    // and selected, else the first selected).
    const std::vector<CDicomDirSeries*>& RowSeries() const { return m_rows; }
    std::vector<CDicomDirSeries*> SelectedSeries() const;
    CDicomDirSeries* CurrentSeries() const;

    void OnTreeSelChanged();
    void OnClickList();
    void OnOpenSeries();
    void OnPreviewSeries();
    void OnCopyToFolder();
    void OnShowPreview();
    void OnCalculateMemorySwitch();
    void OnSliderMessage(int message, int value, int id);
    void OnImageNumberChanged();
    void OnHelp();

    // Tests: runs after each row of "Open Series" with its wait dialog (texts, Cancel).
    std::function<void(MCDlgWaitForDICOMDIR& wait)> m_afterSeriesOpened;

    CDicomDir m_DicomDir;
    QString m_strRootFolder;
    CDicomFile* m_pDicomDirFile = nullptr;
    int m_bShowPreview = 1;
    int m_nImageNumber = 0;
    QPixmap m_placeholder;
    QPixmap m_preview;

    MCTreeDicomDir* m_pTree = nullptr;
    MCListCtrl* m_pList = nullptr;   // the series list, 1010
    QCheckBox* m_pShowPreview = nullptr;
    QPushButton* m_pPreview = nullptr;
    MCSliderButton* m_pImageNumber = nullptr;
    QLabel* m_pRequired = nullptr;
    QLabel* m_pAvailable = nullptr;
    QPushButton* m_pOpenSeries = nullptr;
    QPushButton* m_pPreviewSeries = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pDone = nullptr;
    QPushButton* m_pHelp = nullptr;

protected:
    // The folder the rows are copied into; empty on Cancel.
    virtual QString ChooseFolder();

private:
    void BuildControls();
    void FillSeriesList(CDicomDirStudy* study);
    void UpdateButtons();
    void UpdateMemory();
    void UpdatePreview();
    void ShowImageNumber();

    std::vector<CDicomDirSeries*> m_rows;
};

// Reads path whole as a DICOMDIR ("Invalid DICOMDIR file.      " otherwise) and runs the
// series-list browser over it.
void ShowOpenDicomDirNewDialog(const QString& path);
