#pragma once
// The UID Generator: new SOP instance, series or study UIDs to copy elsewhere.
#include <QDialog>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QPushButton;

class MCDlgUIDGenerator : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgUIDGenerator(QWidget* parent = nullptr);
    int DoModal();

    QString m_strUID;
    int m_nUIDType = 0;   // 0 SOP Instance, 1 Series Instance, 2 Study Instance
    QLineEdit* m_edit;
    QPushButton* m_btnCopy;

    // The root of a type.
    static const char* RootOf(int type);

    void OnGenerate();
    void OnCopy();

private:
    void UpdateData(bool save);
    QButtonGroup* m_group;
};
