#pragma once
// "Batch Convert" (dialog 322, command 32790): every DICOM image file of a folder (and its
// sub-folders) written beside itself as TIFF, JPEG, JPEG 2000, BMP, PNG, HTML or raw RGB files,
// with resize, canvas and burned-in texts. The writers are MCBatchConverter (batchconvert.h),
// run by the batch jobs' RunBatchJob; the dialog holds the settings, stored when it closes,
// and shows the run's scanning and progress windows with Cancel and its list (MCBatchJobWindows).
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "batch/batchconvert.h"
#include "batch/dlgbatchfolderjob.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class MCDlgWaitCancel;
class MCEditDisabled;
class MCUpDown;

class MCDlgBatchConvert : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgBatchConvert(QWidget* parent = nullptr);
    ~MCDlgBatchConvert() override;

    void OnInitDialog();
    void OnOK();
    void OnBrowse();
    void OnExportTypeChanged();
    void OnHScroll(QSlider* bar);
    void OnQualitySpin(int step);
    void OnResizeSpin(int step);
    void OnCanvasSpin(int step);
    void OnEnableResize();
    void OnEnableCanvasResize();
    void OnAnonymized();
    void OnAnonymizingOptionsButton();
    void OnHelp();
    // Close and the close box: nothing while running; else the settings are stored.
    void OnCancel();
    void UpdateControls();
    // true: controls into members; false: members into controls.
    void UpdateData(bool save = true);

    // The settings a run's writers read: the members, the track bars' current positions.
    MCBatchConvertSettings CurrentSettings() const;
    // The frame drawn with the dialog's resize, canvas and burned-in texts.
    QImage RenderFrame(const CDicomHeader* header, MCImage* image, int32_t frameIndex) const;

    // The folder's DICOM image files (in its sub-folders too), absolute and in name order.
    static QStringList CollectFiles(const QString& folder, bool includeSubFolders)
    {
        return CollectBatchFiles(folder, includeSubFolders, {}, IsBatchImageFile);
    }

    // Control by its resource id.
    QWidget* Control(int id) const;

    QString m_strFolder;
    int m_nExportType = 0;
    int m_bSubDirs = 1;
    int m_bOverwritePrompt = 1;
    int m_bBurnIn = 0;
    int m_bAnonymized = 0;
    int m_bEnableResize = 0;
    int m_bEnableCanvasResize = 0;
    int m_nQuality = 0;
    int m_nResize = 0;
    int m_nCanvasResize = 0;
    QString m_strResize;
    QString m_strCanvasResize;
    int m_bYes = 0;
    int m_bYesToAll = 0;
    int m_bNo = 1;
    int m_bNoToAll = 0;
    int m_bCancel = 0;
    bool m_bRunning = false;

    // Tests answer the overwrite questions here; empty: the question dialog.
    MCOverwritePrompt::Asker m_asker;
    // Tests choose the folder of "Browse..." here; empty: the folder browser.
    std::function<QString(const QString& start)> m_browser;
    // Tests act after each listed file here (pressing the progress dialog's Cancel).
    std::function<void(const QString& path)> m_listed;
    // The progress dialog of the run in progress, or null.
    MCDlgWaitCancel* Progress() const { return m_windows.Progress(); }

protected:
    void reject() override { OnCancel(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPercent(QSlider* bar, MCEditDisabled* edit, bool enabled) const;

    QLineEdit* m_pFolder = nullptr;
    QComboBox* m_pType = nullptr;
    QCheckBox* m_pSubDirs = nullptr;
    QCheckBox* m_pPrompt = nullptr;
    QCheckBox* m_pBurnIn = nullptr;
    QCheckBox* m_pAnonymized = nullptr;
    QCheckBox* m_pEnableResize = nullptr;
    QCheckBox* m_pEnableCanvas = nullptr;
    QSlider* m_pQuality = nullptr;
    QSlider* m_pResize = nullptr;
    QSlider* m_pCanvas = nullptr;
    MCEditDisabled* m_pQualityText = nullptr;
    MCEditDisabled* m_pResizeText = nullptr;
    MCEditDisabled* m_pCanvasText = nullptr;
    MCUpDown* m_pQualitySpin = nullptr;
    MCUpDown* m_pResizeSpin = nullptr;
    MCUpDown* m_pCanvasSpin = nullptr;
    QPointer<QPlainTextEdit> m_pList;
    MCBatchJobWindows m_windows;
};
