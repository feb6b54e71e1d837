#pragma once
// Open Large Dataset: opens part of one DICOMDIR series that may not fit into memory, as a
// range thinned to one file in every N, sub-series of N files, a subset of one file in every
// N, or the whole series. The values proposed and corrected, the estimate and the pruned copy
// come from media/largedataset.h; this dialog shows them. It stays open after each Open.
#include "media/dicomdir.h"
#include "media/largedataset.h"

#include <QDialog>
#include <QImage>
#include <functional>

class CDicomFile;
class MCMemoryIndicator;
class MCSliderButton;
class MCTreeDicomDir;
struct MCTreeDicomDirItem;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class MCDlgOpenLargeDataset : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 699;

    // The DICOMDIR file stays the caller's; rootFolder is its folder, ending with '/'.
    MCDlgOpenLargeDataset(const QString& rootFolder, CDicomFile* dicomdirFile, QWidget* parent = nullptr);
    ~MCDlgOpenLargeDataset() override;

    // IDCANCEL from "Close"; -1 without a file or with an empty root folder.
    int DoModal();
    // False when the dialog cannot run (it then ends with -1).
    bool OnInitDialog();

    // Dialog data exchange: true takes the controls into the members, false shows the members.
    void UpdateData(bool save);

    void OnSelChanged();
    void EnableControls();
    void UpdateMemoryEstimate();
    void OnFieldEdited(MCLargeDatasetField field);
    void OnMethodChanged();
    void OnCalculateMemory();
    void OnImageNumberChanged();
    void OnSliderMessage(int message, int value);
    void OnOpen();
    void OnHelp();
    void RebuildPreview();

    MCTreeDicomDir* Tree() const { return m_pTree; }
    QLineEdit* FieldEdit(MCLargeDatasetField field) const;
    QLabel* RequiredLabel() const { return m_pRequired; }
    QLabel* AvailableLabel() const { return m_pAvailable; }
    MCMemoryIndicator& Memory() { return *m_pMemory; }
    const QImage& PreviewBitmap() const { return m_preview; }
    bool IsBusy() const { return m_bBusy != 0; }

    // The keys held when an image item is clicked; tests put theirs here.
    std::function<Qt::KeyboardModifiers()> m_keyboardModifiers;

    QString m_strRootFolder;
    CDicomFile* m_pDicomDirFile = nullptr;   // not owned
    CDicomDir m_DicomDir;
    int m_bShowPreview = 1;
    int m_nImageNumber = 0;
    int m_nMethod = kLargeDatasetRange;
    MCLargeDatasetFields m_fields;
    int m_bCalculateMemory = 1;
    // The series of the image item clicked last; none after a patient, study or root item.
    CDicomDirSeries* m_pLastSeries = nullptr;
    int m_bBusy = 0;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    const MCTreeDicomDirItem* SelectedItem() const;
    // The series of a series or image item when it has images; null otherwise.
    CDicomDirSeries* SeriesOfItem(const MCTreeDicomDirItem* item) const;
    MCLargeDatasetMemory SeriesMemory(CDicomDirSeries& series) const;
    void SetSliderRange(int maximum);

    MCTreeDicomDir* m_pTree = nullptr;
    QCheckBox* m_pShowPreview = nullptr;
    QPushButton* m_pPreviewButton = nullptr;
    QLabel* m_pImageNumberLabel = nullptr;
    MCSliderButton* m_pImageNumber = nullptr;
    QRadioButton* m_pMethods[4] = {};
    QLineEdit* m_pEdits[6] = {};
    std::vector<QWidget*> m_methodWidgets[3];   // the edits and labels of methods 0 to 2
    QCheckBox* m_pCalculate = nullptr;
    QLabel* m_pRequired = nullptr;
    QLabel* m_pAvailable = nullptr;
    QPushButton* m_pOpen = nullptr;
    MCMemoryIndicator* m_pMemory = nullptr;
    QImage m_preview;
};
