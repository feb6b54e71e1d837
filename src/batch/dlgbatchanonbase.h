#pragma once
// The dialog layout and behaviour that the batch anonymizers over a folder share (dialogs 321
// and 531): the folder with "Browse...", the five switches, the list of anonymized files, the
// buttons, the log and the remembered folder. A subclass adds its own controls to ExtraLayout()
// and runs its batch in Run(); the headless run is RunBatchAnonymization.
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

#include "batch/batchanon.h"
#include "batch/batchrun.h"
#include "batch/pixelmasking.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class MCDlgBatchAnonBase : public QDialog {
    Q_OBJECT
public:
    int DoModal();

    // The switches and the folder between the controls and the members.
    void UpdateData(bool save);
    void OnOK();
    void OnCancel();
    void OnBrowse();
    void OnCreateLog();
    void OnAnonymizingOptionsButton();
    void OnRectangles();
    void OnHelp();

    QPushButton* GetButton(int id) const;
    QString ListText() const;

    QString m_strFolder;
    int m_bIncludeSubDirs = 1;
    int m_bOverwritePrompt = 1;
    int m_bCreateDicomDir = 1;
    int m_bAnonSuffix = 1;
    int m_bCreateLog = 1;
    MCMaskRectangles m_rectangles;
    bool m_bRunning = false;
    // Tests: the overwrite question's answers and the folder browser's choice.
    MCOverwritePrompt::Asker m_asker;
    std::function<QString(const QString& start)> m_browseFolder;

protected:
    MCDlgBatchAnonBase(QWidget* parent, int resource, const QString& caption);
    // Where a subclass puts its controls: above the switches.
    QVBoxLayout* ExtraLayout() const { return m_extra; }
    // The run with the options the members give.
    virtual MCBatchRunResult Run(MCBatchRunOptions& options) = 0;
    // RunBatchAnonymization with this dialog's windows as its host.
    MCBatchRunResult RunWithHost(const MCBatchRunOptions& options, const MCBatchFileOp& op);
    void closeEvent(class QCloseEvent* event) override;
    void reject() override;

private:
    void AddListLine(const QString& line);
    int m_nResource;
    QVBoxLayout* m_extra = nullptr;
    QLineEdit* m_folder = nullptr;
    QCheckBox* m_boxes[5] = {};
    QPlainTextEdit* m_list = nullptr;
    friend class MCBatchDialogHost;
};
