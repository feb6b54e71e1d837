#pragma once
// "Change UIDs": which of the SOP Instance, Series Instance and Study Instance UIDs the
// document's Change UIDs command replaces. The caller presets the switches and reads them
// after OK; Cancel leaves them as they were.
#include <QDialog>

class QCheckBox;

class MCDlgChangeUIDs : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgChangeUIDs(QWidget* parent = nullptr);
    int DoModal();
    // Moves the switches into the check boxes (save false) or back (save true).
    void UpdateData(bool save);

    int m_nSOPInstance = 0;
    int m_nSeriesInstance = 0;
    int m_nStudyInstance = 0;

protected:
    void accept() override;

private:
    QCheckBox* m_chkSOPInstance = nullptr;
    QCheckBox* m_chkSeriesInstance = nullptr;
    QCheckBox* m_chkStudyInstance = nullptr;
};
