#pragma once
// Select CD-Rom Drive: one combo box of the drives that hold a disc, "root [label]" each.
#include <QDialog>
#include <QString>
#include <QStringList>

class MCCDDrives;
class QComboBox;

class MCDlgOpenCDRom : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 34425;

    // Takes the roots and labels of drives (found by the caller with FindCDDrives).
    explicit MCDlgOpenCDRom(const MCCDDrives& drives, QWidget* parent = nullptr);

    // IDOK or IDCANCEL; after IDOK m_nDrive is the chosen index.
    int DoModal();
    int exec() override;

    int GetCount() const { return int(m_roots.size()); }
    // The root of drive n; empty outside the list.
    QString GetDrive(int n) const { return m_roots.value(n); }

    int m_nDrive = -1;
    QComboBox* m_comboDrive;   // 33052

private:
    void OnInitDialog();

    QStringList m_roots;
    QStringList m_labels;
    bool m_bInitialised = false;
};
