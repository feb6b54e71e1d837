/*
 * Builds one check box per entry of the option tables and moves their state between the profile
 * and the dialog. A switch keeps one index throughout, element switches first and flag switches
 * after them, and that index addresses both m_boxes and m_switches.values. A click changes
 * m_switches at once, but the profile is written in accept, so Cancel drops the edits. The first
 * show loads the profile and replaces whatever m_switches held before.
 */
#include "batch/dlganonymizingoptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/appshell.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

using namespace vlanon;

namespace {
constexpr int kResource = 229;
constexpr int kRows = 12;
}  // namespace

MCDlgAnonymizingOptions::MCDlgAnonymizingOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialog%1").arg(kResource));
    setWindowTitle(QStringLiteral("Header information to delete"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    static const char* const kTitles[3] = {"Patient Information", "Study Information", "Other Information"};
    QGridLayout* grids[3] = {};
    for (int c = 0; c < 3; ++c) {
        auto* box = new QGroupBox(QLatin1String(kTitles[c]), this);
        grids[c] = new QGridLayout(box);
        // Each column reserves all 12 rows, so the rows line up across the three boxes even where
        // a column has gaps.
        for (int r = 0; r < kRows; ++r) grids[c]->setRowMinimumHeight(r, 20);
        columns->addWidget(box);
    }
    layout->addLayout(columns);
    const auto makeBox = [this](int index, int id, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::number(id));
        // clicked is emitted for the user's action but not by setChecked, so ShowSwitches can
        // update the boxes without writing back into m_switches.
        connect(box, &QCheckBox::clicked, this,
                [this, index](bool on) { m_switches.values[size_t(index)] = on ? 1 : 0; });
        m_boxes[size_t(index)] = box;
        return box;
    };
    for (size_t i = 0; i < kElementSwitches.size(); ++i) {
        const ElementSwitch& s = kElementSwitches[i];
        // The table counts rows from 1 and the grid from 0, so row 1 lands in grid row 0; the
        // column value must be 0 to 2 to index grids.
        grids[int(s.column)]->addWidget(makeBox(int(i), s.checkBox, QString::fromUtf8(s.caption)), s.row - 1, 0);
    }
    for (size_t i = 0; i < kFlagSwitches.size(); ++i) {
        const FlagSwitch& s = kFlagSwitches[i];
        // Flag switches continue the numbering: after 36 element switches the first flag gets
        // index 36.
        layout->addWidget(makeBox(int(kElementSwitches.size() + i), s.checkBox, QString::fromUtf8(s.caption)));
    }
    auto* buttons = new QDialogButtonBox(this);
    const auto addButton = [&](int id, const char* text, QDialogButtonBox::ButtonRole role) {
        QPushButton* b = buttons->addButton(QLatin1String(text), role);
        b->setObjectName(QString::number(id));
        return b;
    };
    connect(addButton(1328, "Check all", QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            &MCDlgAnonymizingOptions::OnCheckAll);
    connect(addButton(1329, "Uncheck all", QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            &MCDlgAnonymizingOptions::OnUncheckAll);
    connect(addButton(1367, "Help...", QDialogButtonBox::HelpRole), &QPushButton::clicked, this,
            &MCDlgAnonymizingOptions::OnHelp);
    // A call through this member pointer is still virtual, so the accept below runs and saves the
    // switches.
    connect(addButton(IDOK, "OK", QDialogButtonBox::AcceptRole), &QPushButton::clicked, this, &QDialog::accept);
    connect(addButton(IDCANCEL, "Cancel", QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    layout->addWidget(buttons);
}

void MCDlgAnonymizingOptions::OnInitDialog()
{
    m_bInitDone = true;
    m_switches = MCAnonSwitches::Read(AppShell().GetProfile());
    ShowSwitches();
}

void MCDlgAnonymizingOptions::showEvent(QShowEvent* event)
{
    // Showing the dialog again after a hide must not reload the profile, or unsaved edits would be
    // lost.
    if (!m_bInitDone)
        OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgAnonymizingOptions::ShowSwitches()
{
    // Any nonzero value shows as checked; a 2 stays 2 in m_switches until the box is clicked.
    for (int i = 0; i < kSwitchCount; ++i) m_boxes[size_t(i)]->setChecked(m_switches.values[size_t(i)] != 0);
}

void MCDlgAnonymizingOptions::SetAnonymizing(int value)
{
    // Relies on the warning switches standing last in the table: with 37 anonymizing switches,
    // indexes 0 to 36 change and 37 and 38 do not.
    for (int i = 0; i < kAnonymizingSwitchCount; ++i) m_switches.values[size_t(i)] = value;
    ShowSwitches();
}

void MCDlgAnonymizingOptions::OnCheckAll() { SetAnonymizing(1); }

void MCDlgAnonymizingOptions::OnUncheckAll() { SetAnonymizing(0); }

void MCDlgAnonymizingOptions::OnHelp() { UiShell().ShowHelp(0x20000 + kResource); }

void MCDlgAnonymizingOptions::accept()
{
    m_switches.Write(AppShell().GetProfile());
    QDialog::accept();
}
