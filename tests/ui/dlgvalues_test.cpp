/*
 * Exercises two dialogs that edit numbers: an image size dialog whose pixel and percent edits
 * follow one another, and a grey value picker that keeps an edit, a spin, a slider and a swatch in
 * step. Input goes through simulated keys and clicks, with many controls found by their numeric
 * object names. A recording shell, installed while a ShellScope lives, takes the warnings, help
 * requests and colour lookups. For modal runs the action is handed to WhenModal() before
 * DoModal(), which does not return until the dialog ends.
 */
#include "ui/dialogids.h"
#include "ui/dlgimagesize.h"
#include "ui/dlgselectcolor.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "uitest.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// A shell that records warnings instead of showing them and may offer a document colour.
struct RecordingShell : MCUiShell {
    QStringList warnings;
    QList<int> helps;
    // While this is false the colour lookup fails, which the picker is expected to show as black.
    bool haveDocument = false;
    void ShowWarning(QWidget*, const QString& text) override { warnings.append(text); }
    void ShowHelp(int id) override { helps.append(id); }
    // Writes the colour only when it returns true; on false the caller's variable is left as it
    // was.
    bool GetActiveDisplayColor(long value, QRgb* color) const override
    {
        if (!haveDocument)
            return false;
        // Clamping keeps each channel within a byte: 11 stays 11, 300 becomes 255 and -5 becomes
        // 0.
        const int g = static_cast<int>(std::clamp<long>(value, 0, 255));
        *color = qRgb(g, g, g);
        return true;
    }
};

// Installs the recording shell for a scope. The destructor body runs before the shell member is
// destroyed, so the global pointer is reset while it is still valid. Declare it ahead of the
// dialogs, so that they are destroyed first.
struct ShellScope {
    RecordingShell shell;
    ShellScope() { SetUiShell(&shell); }
    ~ShellScope() { SetUiShell(nullptr); }
};

// Holds a size dialog whose fields are set before show(), so that its controls open with the given
// size.
struct SizeDialog {
    MCDlgImageSizeSmall dlg;
    SizeDialog(quint32 w, quint32 h, double bpp, bool constrain = true)
    {
        dlg.m_nWidth = w;
        dlg.m_nHeight = h;
        dlg.m_dBytesPerPixel = bpp;
        dlg.m_bConstrain = constrain;
        dlg.show();
    }
    // Gives null for an unknown id, and Text() and Type() use the result directly, so the id must
    // belong to an existing line edit.
    QLineEdit* Edit(const char* id) { return dlg.findChild<QLineEdit*>(QString::fromLatin1(id)); }
    QString Text(const char* id) { return Edit(id)->text(); }
    MCUpDown* Spin(const char* id) { return dlg.findChild<MCUpDown*>(QString::fromLatin1(id)); }
    void Type(const char* id, const QString& text)
    {
        QLineEdit* e = Edit(id);
        // With the old text selected, the first key replaces it. The keys arrive one at a time, so
        // typing "50" passes through "5", and the dialog must also cope with that intermediate
        // value.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // W, H, W%, H%
    std::array<QString, 4> Values()
    {
        return {Text("33019"), Text("33017"), Text("33020"), Text("33018")};
    }
};
using V = std::array<QString, 4>;
// Same order as SizeDialog::Values(), so the two arrays compare directly.
V Vals(int w, int h, int wp, int hp)
{
    return {QString::number(w), QString::number(h), QString::number(wp), QString::number(hp)};
}
}  // namespace

TEST(ImageSize, OpensWithTheCurrentSize)
{
    SizeDialog d(512, 256, 2.0);
    EXPECT_EQ(d.dlg.findChild<QLabel*>(QStringLiteral("33102"))->text(), QStringLiteral("Width : 512"));
    EXPECT_EQ(d.dlg.findChild<QLabel*>(QStringLiteral("33101"))->text(), QStringLiteral("Height : 256"));
    // 512 x 256 pixels at 2 bytes each are 262144 bytes, so a KB counts 1000 bytes here.
    EXPECT_EQ(d.dlg.findChild<QGroupBox*>(QStringLiteral("33104"))->title(), QStringLiteral("Current Size: 262.144 KB"));
    EXPECT_EQ(d.dlg.findChild<QGroupBox*>(QStringLiteral("33103"))->title(), QStringLiteral("New Size: 262.144 KB"));
    EXPECT_EQ(d.Values(), Vals(512, 256, 100, 100));
    vluitest::SaveScreenshot(&d.dlg, QStringLiteral("dlgimagesize"));
}

TEST(ImageSize, RulesWithAndWithoutProportions)
{
    ShellScope scope;
    struct Row {
        bool constrain;
        const char* edit;   // typed into
        const char* text;
        V expect;
    };
    // Every row starts at 512 x 256. With proportions kept, a width of 1024 is 200 %, so the
    // height becomes 512. Without them, a width of 300 is 58.6 %, shown as 59, and the height
    // stays. For the huge width, 65535 halves to 32767.5, rounded to 32768, while both percentages
    // stop at 10000.
    const Row rows[] = {
        {true, "33020", "50", Vals(256, 128, 50, 50)},
        {true, "33019", "1024", Vals(1024, 512, 200, 200)},
        {true, "33017", "128", Vals(256, 128, 50, 50)},
        {true, "33018", "25", Vals(128, 64, 25, 25)},
        {false, "33019", "300", Vals(300, 256, 59, 100)},
        {false, "33018", "150", Vals(512, 384, 100, 150)},
        // Beyond the sane bounds the values stop at them.
        {true, "33019", "4000000000", Vals(65535, 32768, 10000, 10000)},
        {false, "33019", "0", Vals(1, 256, 1, 100)},
    };
    for (const Row& row : rows) {
        // A fresh dialog per row keeps one row's edits out of the next.
        SizeDialog d(512, 256, 2.0, row.constrain);
        d.Type(row.edit, QString::fromLatin1(row.text));
        EXPECT_EQ(d.Values(), row.expect) << row.edit << " " << row.text;
    }
    // Numbers out of bounds, such as 4000000000 and 0, are corrected without a warning.
    EXPECT_TRUE(scope.shell.warnings.isEmpty());
}

TEST(ImageSize, SpinsStepByOneAndNeverWrap)
{
    SizeDialog d(512, 256, 2.0);
    // This spin drives the height: 256 goes to 257 and the width follows to 514. The percentage,
    // about 100.4, still rounds to 100.
    QTest::mouseClick(d.Spin("33251")->UpButton(), Qt::LeftButton);
    EXPECT_EQ(d.Values(), Vals(514, 257, 100, 100));
    QTest::mouseClick(d.Spin("33251")->DownButton(), Qt::LeftButton);
    EXPECT_EQ(d.Values(), Vals(512, 256, 100, 100));
    d.Edit("33017")->setFocus();
    QTest::keyClick(d.Edit("33017"), Qt::Key_Up);   // the arrow keys drive the spin too
    EXPECT_EQ(d.Text("33017"), QStringLiteral("257"));

    SizeDialog small(1, 1, 1.0, false);
    // The width is already at its lower bound of 1, so two more steps down must leave it there
    // rather than jump to the upper end.
    QTest::mouseClick(small.Spin("33254")->DownButton(), Qt::LeftButton);
    QTest::mouseClick(small.Spin("33254")->DownButton(), Qt::LeftButton);
    EXPECT_EQ(small.Text("33019"), QStringLiteral("1"));
    QTest::mouseClick(small.Spin("33252")->DownButton(), Qt::LeftButton);
    EXPECT_EQ(small.Text("33020"), QStringLiteral("99"));
    // Going from 99 to 1 takes 98 clicks; the remaining 22 show that the percentage stops at 1.
    for (int i = 0; i < 120; ++i)
        QTest::mouseClick(small.Spin("33252")->DownButton(), Qt::LeftButton);
    EXPECT_EQ(small.Text("33020"), QStringLiteral("1"));
    // One percent of a single pixel would round to zero, but the width keeps its minimum of 1.
    EXPECT_EQ(small.Text("33019"), QStringLiteral("1"));
}

TEST(ImageSize, BadNumberWarnsAndRestoresThePreviousValue)
{
    ShellScope scope;
    SizeDialog d(512, 256, 2.0, false);
    d.Type("33019", QStringLiteral("3x"));
    // "3" was accepted, "3x" is refused and the edit gets the accepted number back.
    EXPECT_EQ(scope.shell.warnings, QStringList{QStringLiteral("Enter a positive integer.")});
    EXPECT_EQ(d.Text("33019"), QStringLiteral("3"));
    // An empty edit is refused like a malformed number: a second warning, and the last accepted 3
    // returns.
    d.Edit("33019")->clear();
    EXPECT_EQ(scope.shell.warnings.size(), 2);
    EXPECT_EQ(d.Text("33019"), QStringLiteral("3"));
}

TEST(ImageSize, OkWithTheStartingSizeIsCancel)
{
    {
        SizeDialog d(512, 256, 2.0);
        // The SizeDialog constructor has already shown the window, and Qt applies a change of
        // modality only once a window is hidden and shown again.
        d.dlg.hide();
        vluitest::WhenModal([&] { d.dlg.findChild<QPushButton*>(QStringLiteral("1"))->click(); });
        // OK with the size untouched reports IDCANCEL, so a caller that acts on IDOK does nothing.
        EXPECT_EQ(d.dlg.DoModal(), IDCANCEL);
    }
    {
        SizeDialog d(512, 256, 2.0);
        d.dlg.hide();
        vluitest::WhenModal([&] {
            d.Type("33020", QStringLiteral("50"));
            d.dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        EXPECT_EQ(d.dlg.DoModal(), IDOK);
        // Half of 512 x 256, taken from the percentage typed with proportions kept.
        EXPECT_EQ(d.dlg.m_nWidth, 256u);
        EXPECT_EQ(d.dlg.m_nHeight, 128u);
        EXPECT_EQ(d.dlg.m_nResample, 0);
    }
}

// ---------------------------------------------------------------- grey value picker

TEST(SelectColor, SpinAndSliderStayInsideTheRange)
{
    ShellScope scope;
    scope.shell.haveDocument = true;
    MCDlgSelectColor dlg;
    dlg.m_nMin = 10;
    dlg.m_nMax = 20;
    // One below the maximum, so the first of three clicks reaches 20 and the other two must have
    // no effect.
    dlg.m_nValue = 19;
    dlg.show();
    EXPECT_EQ(dlg.GetEdit()->text(), QStringLiteral("19"));
    EXPECT_EQ(dlg.GetSlider()->value(), 19);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(dlg.GetSpin()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.GetEdit()->text(), QStringLiteral("20"));
    EXPECT_EQ(dlg.GetSlider()->value(), 20);
    dlg.GetSlider()->setFocus();
    // Home sends a QSlider to its minimum, and the edit has to follow to 10.
    QTest::keyClick(dlg.GetSlider(), Qt::Key_Home);
    EXPECT_EQ(dlg.GetEdit()->text(), QStringLiteral("10"));
    QTest::mouseClick(dlg.GetSpin()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.GetEdit()->text(), QStringLiteral("10"));
    QTest::mouseClick(dlg.GetSpin()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.GetEdit()->text(), QStringLiteral("11"));
    // The swatch colour comes from the shell's lookup, where the value 11 gives the grey (11, 11,
    // 11).
    EXPECT_EQ(dlg.GetSwatch()->grab().toImage().pixelColor(10, 10), QColor(11, 11, 11));
    vluitest::SaveScreenshot(&dlg, QStringLiteral("dlgselectcolor"));
}

TEST(SelectColor, BlackWithoutADocumentAndCancelKeepsTheCallersValue)
{
    ShellScope scope;
    MCDlgSelectColor dlg;
    dlg.m_nMin = 0;
    dlg.m_nMax = 255;
    dlg.m_nValue = 200;
    long callerValue = 200;
    vluitest::WhenModal([&] {
        // haveDocument is still false, so the lookup fails and the swatch is black despite the
        // value of 200.
        EXPECT_EQ(dlg.GetSwatch()->grab().toImage().pixelColor(10, 10), QColor(0, 0, 0));
        QTest::mouseClick(dlg.GetSpin()->UpButton(), Qt::LeftButton);
        // This button asks for help, which the shell records; the dialog stays open until reject()
        // ends it.
        dlg.findChild<QPushButton*>(QStringLiteral("1367"))->click();
        dlg.reject();
    });
    // The value is taken over only on IDOK, so the step up made before cancelling never reaches
    // callerValue.
    if (dlg.DoModal() == IDOK)
        callerValue = dlg.m_nValue;
    EXPECT_EQ(callerValue, 200);
    EXPECT_EQ(scope.shell.helps, QList<int>{131425});

    MCDlgSelectColor again;
    again.m_nMin = 0;
    again.m_nMax = 255;
    again.m_nValue = 5;
    // The counterpart: one step up from 5, confirmed with OK, is written back as 6.
    vluitest::WhenModal([&] {
        QTest::mouseClick(again.GetSpin()->UpButton(), Qt::LeftButton);
        again.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.m_nValue, 6);
}
