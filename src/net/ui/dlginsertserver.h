#pragma once
// "Insert a DICOM SCP": one remote node's AE title, host and port. OK stays disabled until all
// three are given, and refuses a node that the profile could not read back.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class MCDlgInsertServer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResourceId = 705;

    explicit MCDlgInsertServer(QWidget* parent = nullptr);
    // Shows the fields, runs the dialog; IDOK with the fields set, or IDCANCEL.
    int DoModal();
    void accept() override;

    QString m_strAETitle;
    QString m_strHost;
    int m_nPort = 0;

    QLineEdit* m_edAETitle = nullptr;
    QLineEdit* m_edHost = nullptr;
    QLineEdit* m_edPort = nullptr;
    QPushButton* m_btnOK = nullptr;

private:
    void UpdateOK();
};
