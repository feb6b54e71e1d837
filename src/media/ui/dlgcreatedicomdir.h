#pragma once
// Create DICOMDIR: the folder, whether the DICOMDIR goes into it or into its parent, whether
// sub-folders are scanned and whether the new DICOMDIR is opened. The dialog only edits these
// values; File > New > DICOMDIR... does the work.
#include <QDialog>
#include <QString>

class MCEditDisabled;
class QButtonGroup;
class QCheckBox;

class MCDlgCreateDICOMDIR : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 612;

    explicit MCDlgCreateDICOMDIR(QWidget* parent = nullptr);
    // IDOK or IDCANCEL; the folder starts as the current working folder.
    int DoModal();

    QString m_strFolder;          // ends with '/' once chosen
    int m_nDestination = 1;       // 0 the folder itself, 1 its parent
    int m_bOpenDicomdir = 0;
    int m_bIncludeSubDirs = 1;

    // Button handlers (tests call them as a click would).
    void OnBrowse();
    void OnOK();
    void OnHelp();
    void UpdateData(bool save);

private:
    MCEditDisabled* m_edFolder = nullptr;
    QButtonGroup* m_destination = nullptr;
    QCheckBox* m_chkSubDirs = nullptr;
    QCheckBox* m_chkOpen = nullptr;
};
