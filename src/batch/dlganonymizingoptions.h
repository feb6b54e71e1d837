#pragma once
// Anonymizing Options ("Header information to delete"): one check box per switch of the
// table, in three columns of element switches, then the private person-name switch and the
// two warning switches. OK writes all 39 keys; Cancel writes nothing.
#include <QDialog>
#include <array>

#include "batch/anonoptions.h"

class QCheckBox;

class MCDlgAnonymizingOptions : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgAnonymizingOptions(QWidget* parent = nullptr);

    // Reads the 39 keys (1 when missing) and shows them; run once, on first show.
    void OnInitDialog();
    // The 36 element switches and "PrivateTags" on (off); the warning switches keep their state.
    void OnCheckAll();
    void OnUncheckAll();
    void OnHelp();
    // Writes the 39 switches in table order, then closes.
    void accept() override;

    // The check box of switch i in table order.
    QCheckBox* Box(int index) const { return m_boxes[size_t(index)]; }

    MCAnonSwitches m_switches;   // all 0 until OnInitDialog

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetAnonymizing(int value);
    void ShowSwitches();
    std::array<QCheckBox*, vlanon::kSwitchCount> m_boxes{};
    bool m_bInitDone = false;
};
