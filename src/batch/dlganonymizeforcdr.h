#pragma once
// "Anonymize files before CD-R burning": shown by the DICOM CD commands over their staging
// folder before its DICOMDIR is written. "Don't Anonymize" (the default) leaves the staged
// copies alone; "Anonymize" anonymizes every DICOM file below the folder in place and closes.
#include <QDialog>
#include <QString>

#include "batch/pixelmasking.h"

class QLabel;
class QProgressBar;
class QPushButton;

class MCDlgAnonymizeForCDR : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgAnonymizeForCDR(QWidget* parent = nullptr);
    int DoModal();

    void OnOK();
    void OnCancel();
    void OnAnonymizingOptionsButton();
    void OnRectangles();
    void OnHelp();
    // The run over the folder; the dialog stays open.
    void AnonymizeStagedFolder();

    QPushButton* GetButton(int id) const;
    QString StatusText() const;

    QString m_strFolder;            // the staging folder with a trailing '/', set by the caller
    MCMaskRectangles m_rectangles;  // empty for every new dialog
    bool m_bRunning = false;

protected:
    void closeEvent(class QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
};

// The CD commands' anonymizing step: the dialog, modal over owner, for stagingFolder.
void AnonymizeStagedCdrCopies(QWidget* owner, const QString& stagingFolder);
// Installs AnonymizeStagedCdrCopies as the CD commands' anonymizing step (once; a hook set
// before stays).
void VLRegisterCdrAnonymizer();
