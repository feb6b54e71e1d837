// Change UIDs: the three switches come back on OK and stay as preset on Cancel.
#include "tagedit/dlgchangeuids.h"

#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "valueedit/valuetest.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using vlvaluetest::Drive;

namespace {

// Each case builds a fresh dialog, so a box cleared in one case cannot carry over to the next. The
// fields are compared only after DoModal has returned, when OK or Cancel has had its effect on
// them.
TEST(MCDlgChangeUIDs, GivesItsThreeSwitchesOnOKAndNothingOnCancel)
{
    struct Case {
        const char* uncheck;   // the box the user clears, or null
        bool ok;
        int sop, series, study;
    };
    // The second and the last row clear the same box and differ only in the button: with OK
    // m_nSOPInstance goes from 1 to 0, with Cancel it keeps its preset 1.
    const Case cases[] = {{nullptr, true, 1, 1, 1},
                          {"1725", true, 0, 1, 1},
                          {"1727", true, 1, 0, 1},
                          {"1726", true, 1, 1, 0},
                          {"1725", false, 1, 1, 1}};
    for (const Case& c : cases) {
        MCDlgChangeUIDs dialog;
        dialog.m_nSOPInstance = dialog.m_nSeriesInstance = dialog.m_nStudyInstance = 1;
        const int result = Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
            // The boxes are found by object name, and the numbers do not follow the field order:
            // 1725 goes with m_nSOPInstance, 1727 with m_nSeriesInstance and 1726 with
            // m_nStudyInstance.
            for (const char* id : {"1725", "1727", "1726"})
                EXPECT_TRUE(dialog.findChild<QCheckBox*>(QString::fromLatin1(id))->isChecked());
            if (c.uncheck)
                QTest::mouseClick(dialog.findChild<QCheckBox*>(QString::fromLatin1(c.uncheck)), Qt::LeftButton);
            // Only the first case clears nothing, so the picture is taken once and shows all three
            // boxes checked.
            if (!c.uncheck) {
                const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/tagedit");
                QDir().mkpath(folder);
                dialog.grab().save(folder + QStringLiteral("/changeuids.png"));
            }
            const char* button = c.ok ? "1" : "2";
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
        EXPECT_EQ(result, c.ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dialog.m_nSOPInstance, c.sop);
        EXPECT_EQ(dialog.m_nSeriesInstance, c.series);
        EXPECT_EQ(dialog.m_nStudyInstance, c.study);
    }
}

TEST(MCDlgChangeUIDs, UncheckedSwitchesStartUnchecked)
{
    MCDlgChangeUIDs dialog;
    dialog.m_nSeriesInstance = 1;
    // Each flag starts as the opposite of what is expected, so the checks fail if the steps in the
    // dialog never ran.
    bool sop = true, series = false, study = true;
    Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        sop = dialog.findChild<QCheckBox*>(QStringLiteral("1725"))->isChecked();
        series = dialog.findChild<QCheckBox*>(QStringLiteral("1727"))->isChecked();
        study = dialog.findChild<QCheckBox*>(QStringLiteral("1726"))->isChecked();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    EXPECT_FALSE(sop);
    EXPECT_TRUE(series);
    EXPECT_FALSE(study);
    EXPECT_EQ(dialog.m_nSeriesInstance, 1);
    EXPECT_EQ(dialog.m_nStudyInstance, 0);
}

}  // namespace
