// The Canvas Size and Custom Rotate dialogs driven offscreen: unit display, constrained
// proportions, refused sizes, the angle clamp and the stored scaling method.
#include "imgcmd/dlgcanvassize.h"
#include "imgcmd/dlgrotate.h"

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/smallcontrols.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vltest;

namespace {
// The lookup goes by object name and by type, through all levels of children. With a wrong id or a
// T that doesn't match the widget it gives null, and the tests use the result unchecked.
template <typename T>
T* Child(QWidget* w, const char* id)
{
    return w->findChild<T*>(QString::fromLatin1(id));
}
// Selecting first makes the first key replace the old text. The rest arrive one by one, so the
// dialog's edit handling also sees the values on the way: "100" passes through 1 and 10. An empty
// text would send no key and leave the field as it was.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}
}  // namespace

TEST(CanvasSizeDialog, UnitsProportionsAndRefusedSizes)
{
    MCDlgCanvasSize dialog(1);
    dialog.m_nCurrentWidth = 400;
    dialog.m_nCurrentHeight = 200;
    dialog.show();
    EXPECT_FALSE(Child<QWidget>(&dialog, "1043")->isEnabled());
    // 400 x 200 constrained, a width of 100 pixels: height 50, both 25 %.
    Type(Child<QLineEdit>(&dialog, "1027"), QStringLiteral("100"));
    // 100 of 400 is 25 %, so the untouched height follows to 200 x 0.25 = 50.
    EXPECT_EQ(dialog.m_nNewWidth, 100u);
    EXPECT_EQ(dialog.m_nNewHeight, 50u);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1005")->text(), QStringLiteral("50"));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1029")->text(), QStringLiteral("25"));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1006")->text(), QStringLiteral("25"));
    // 283 pixels show 100 mm; 720 show 10.016 inches (cut, not rounded).
    Type(Child<QLineEdit>(&dialog, "1027"), QStringLiteral("283"));
    QComboBox* unit = Child<QComboBox>(&dialog, "1031");
    unit->setCurrentIndex(1);
    // setCurrentIndex() alone doesn't emit activated(), which Qt keeps for a choice by the user,
    // so the signal is sent by hand after the index is in place.
    emit unit->activated(1);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1027")->text(), QStringLiteral("100"));
    // Back to pixels before typing, so that 720 is entered as pixels and not as millimetres.
    unit->setCurrentIndex(0);
    emit unit->activated(0);
    Type(Child<QLineEdit>(&dialog, "1027"), QStringLiteral("720"));
    unit->setCurrentIndex(3);
    emit unit->activated(3);
    // 283 pixels for 100 mm is 2.83 per mm, or 71.882 per inch, and 720 / 71.882 = 10.0164.
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1027")->text(), QStringLiteral("10.016"));
    const QImage shot = dialog.grab().toImage();
    EXPECT_TRUE(shot.save(ScratchDir().file(QStringLiteral("canvas.png"))));
    shot.save(QStringLiteral("/tmp/imgcmd_canvas.png"));
    // A zero width is refused with a message, and the dialog stays open.
    unit->setCurrentIndex(0);
    emit unit->activated(0);
    MessageBoxAnswerer answers;
    Type(Child<QLineEdit>(&dialog, "1027"), QStringLiteral("0"));
    // A direct call by name returns only once accept() has finished, so the outcome can be checked
    // on the next line.
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the result of a dialog not yet closed; visibility is what tells a refusal from a
    // cancel.
    EXPECT_EQ(dialog.result(), 0);
}

TEST(RotateDialog, AngleHeldTo90AndTheMethodKept)
{
    // Stored before the dialog is built, so the combo box has a value to start from.
    AppShell().GetProfile().WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("Rotate Scaling Method"), 2);
    MCDlgRotate dialog;
    dialog.show();
    EXPECT_EQ(Child<QComboBox>(&dialog, "1048")->currentIndex(), 2);
    QLineEdit* angle = Child<QLineEdit>(&dialog, "1043");
    Type(angle, QStringLiteral("200"));
    EXPECT_EQ(angle->text(), QStringLiteral("90"));
    Type(angle, QStringLiteral("0"));
    // One step below 0 comes round to 90 instead of stopping.
    emit Child<MCUpDown>(&dialog, "1045")->deltaPos(1);   // a step down from 0
    EXPECT_EQ(angle->text(), QStringLiteral("90"));
    const QImage shot = dialog.grab().toImage();
    shot.save(QStringLiteral("/tmp/imgcmd_rotate.png"));
    // A method other than the stored 2, so the last check proves that accept() wrote it. The
    // default of -1 there keeps a missing entry from passing as 0.
    Child<QComboBox>(&dialog, "1048")->setCurrentIndex(0);
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    EXPECT_EQ(dialog.m_nAngle, 90u);
    EXPECT_EQ(AppShell().GetProfile().GetProfileInt(QStringLiteral("Settings"), QStringLiteral("Rotate Scaling Method"), -1), 0);
}
