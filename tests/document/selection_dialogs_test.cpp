// The selection parameter dialogs: the arrows stop at each dialog's limits, the slider and
// the edit agree, OK hands the value back, the Pixels dialog hides Help for context 0 and
// Physical Delta keeps itself open on text that is no number.
#include "document/dlgselectionparams.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

// Stands in for the application's shell: requests are stored in call order, so a test can compare
// the whole list and no message box blocks the run.
class RecordingShell : public MCUiShell {
public:
    void ShowHelp(int context) override { help.push_back(context); }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    std::vector<int> help;
    QStringList warnings;
};

// The member shell is built before the constructor body registers its address and destroyed after
// the destructor body has cleared it, so the global pointer never dangles. Declare the scope ahead
// of the dialogs, so that it outlives them.
struct ShellScope {
    ShellScope() { SetUiShell(&shell); }
    ~ShellScope() { SetUiShell(nullptr); }
    RecordingShell shell;
};

// Presses an arrow n times and reports the edit's text.
QString Spin(MCDlgSliderValue& d, bool up, int times)
{
    // click() runs the connected slots before it returns, so the text read below already reflects
    // the last step.
    for (int i = 0; i < times; ++i) (up ? d.GetSpin()->UpButton() : d.GetSpin()->DownButton())->click();
    return d.GetEdit()->text();
}

// The OK button is looked up by its object name, "1"; findChild gives null if that name changes,
// and the click would then go through a null pointer.
void ClickOk(QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("1"))->click(); }

}  // namespace

TEST(SelectionDialogs, ArrowsStopAtTheLimits)
{
    struct Case {
        const char* name;
        // A factory rather than an instance, so each dialog is created only in its own turn of the
        // loop, where a unique_ptr takes ownership.
        std::function<MCDlgSliderValue*()> make;
        QString initial, top, bottom;
        int sliderTop, sliderBottom;
    };
    // The factor slider counts tenths, so 2 is position 20 and 0.5 is position 5; the other two
    // sliders match their text one to one.
    const Case cases[] = {
        {"factor", [] { return new MCDlgFactor; }, "1", "2", "0.5", 20, 5},
        {"feather", [] { return new MCDlgFeather; }, "10", "100", "0", 100, 0},
        {"pixels", [] { return new MCDlgPixels(0x180B2); }, "1", "20", "0", 20, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MCDlgSliderValue> d(c.make());
        d->show();
        EXPECT_EQ(d->GetEdit()->text(), c.initial) << c.name;
        // 150 clicks overrun the range on purpose: pixels needs 19 steps from 1 to 20, and the
        // surplus clicks must leave the text at the limit.
        EXPECT_EQ(Spin(*d, true, 150), c.top) << c.name;
        EXPECT_EQ(d->GetSlider()->value(), c.sliderTop) << c.name;
        EXPECT_EQ(Spin(*d, false, 150), c.bottom) << c.name;
        EXPECT_EQ(d->GetSlider()->value(), c.sliderBottom) << c.name;
    }
}

TEST(SelectionDialogs, OkReturnsTheValueTheSliderShows)
{
    MCDlgFactor factor;
    // Values are set before show(), and the controls are expected to display them once shown.
    factor.m_dFactor = 1.37;   // the slider takes the truncated tenths
    factor.show();
    EXPECT_EQ(factor.GetSlider()->value(), 13);
    EXPECT_EQ(factor.GetEdit()->text(), "1.37");
    factor.GetSlider()->setValue(7);
    EXPECT_EQ(factor.GetEdit()->text(), "0.7");
    // Three steps of 0.1 from the slider's 0.7 give 1, so the arrows continue from where the
    // slider left the value.
    Spin(factor, true, 3);
    EXPECT_EQ(factor.GetEdit()->text(), "1");
    ClickOk(factor);
    // Repeated steps of 0.1 can miss 1.0 by a rounding error, which this comparison tolerates.
    EXPECT_DOUBLE_EQ(factor.m_dFactor, 1.0);

    MCDlgPixels pixels(0x18292);
    pixels.m_nPixels = 5;
    pixels.show();
    pixels.GetSlider()->setValue(12);
    Spin(pixels, false, 2);
    ClickOk(pixels);
    EXPECT_EQ(pixels.m_nPixels, 10);
    EXPECT_EQ(pixels.result(), QDialog::Accepted);
}

TEST(SelectionDialogs, HelpFollowsEachDialogsContext)
{
    ShellScope scope;
    MCDlgFactor factor;
    MCDlgFeather feather;
    MCDlgPixels pixels(0x18340), none(0);
    // A child of a hidden dialog is never visible, so without show() the check on the context 0
    // dialog would pass for the wrong reason.
    for (QDialog* d : std::initializer_list<QDialog*>{&factor, &feather, &pixels, &none}) d->show();
    factor.GetHelpButton()->click();
    feather.GetHelpButton()->click();
    pixels.GetHelpButton()->click();
    EXPECT_EQ(scope.shell.help, (std::vector<int>{0x20163, 0x200FD, 0x18340}));
    EXPECT_FALSE(none.GetHelpButton()->isVisible());
    EXPECT_TRUE(pixels.GetHelpButton()->isVisible());
}

TEST(SelectionDialogs, PhysicalDeltaTakesOnlyNumbers)
{
    ShellScope scope;
    MCDlgPhysicalDelta d;
    d.m_dPhysicalDeltaX = 0.25;
    d.m_dPhysicalDeltaY = 1.5;
    d.show();
    EXPECT_EQ(d.GetEditX()->text(), "0.25");
    EXPECT_EQ(d.GetEditY()->text(), "1.5");
    // X still holds a valid number here, so this also covers one bad field holding back the whole
    // dialog.
    d.GetEditY()->setText("1,2cm");
    ClickOk(d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(scope.shell.warnings, QStringList{"Enter a number."});
    EXPECT_DOUBLE_EQ(d.m_dPhysicalDeltaY, 1.5);   // nothing taken from a failed check
    // Surrounding blanks and a minus sign are accepted.
    d.GetEditY()->setText(" -0.75 ");
    ClickOk(d);
    EXPECT_FALSE(d.isVisible());
    EXPECT_DOUBLE_EQ(d.m_dPhysicalDeltaX, 0.25);
    EXPECT_DOUBLE_EQ(d.m_dPhysicalDeltaY, -0.75);
}

// Each dialog renders offscreen; with VL_SCREENSHOT_DIR set the pictures are kept to be looked at.
TEST(SelectionDialogs, Screenshots)
{
    const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    MCDlgFactor factor;
    MCDlgFeather feather;
    MCDlgPixels pixels(0x180B2);
    MCDlgPhysicalDelta delta;
    delta.m_dPhysicalDeltaX = 0.035;
    delta.m_dPhysicalDeltaY = 0.042;
    const std::pair<QDialog*, const char*> all[] = {
        {&factor, "factor"}, {&feather, "feather"}, {&pixels, "pixels"}, {&delta, "physicaldelta"}};
    for (auto [d, name] : all) {
        d->show();
        const QPixmap shot = d->grab();
        EXPECT_FALSE(shot.isNull()) << name;
        // save() creates no folders, so the directory must already exist or this expectation
        // fails.
        if (!dir.isEmpty()) { EXPECT_TRUE(shot.save(dir + "/dlg_" + name + ".png")) << name; }
    }
}
