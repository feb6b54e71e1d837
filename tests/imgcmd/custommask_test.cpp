// The custom mask editor driven offscreen: presets, enable rules, the list, the threshold
// group, the save question, ".cml" loading and saving through the editor, results against
// numpy, and the command.
#include "imgcmd/dlgcustommask.h"
#include "imgcmd/dlgsimplemask.h"
#include "imgcmd/imgcmd.h"
#include "imgcmd/masklistfile.h"

#include "app/base/appmessages.h"
#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "dialogtest.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgcmdfixtures.h"
#include "imgproc/imageprocessor.h"
#include "masknumpy.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "app/base/filedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace vlimgcmd;
using namespace dialogtest;

namespace {

// The cells of the 7 x 7 grid have consecutive ids, row by row, so (3, 3), the centre, is 24 after
// the first. The temporary byte array lives until the end of the whole expression, long enough for
// the lookup.
QLineEdit* CellAt(QWidget* dlg, int r, int c)
{
    return Child<QLineEdit>(dlg, QByteArray::number(kMaskFirstCellId + 7 * r + c).constData());
}
QString Text(QWidget* dlg, const char* id) { return Child<QLineEdit>(dlg, id)->text(); }
bool Enabled(QWidget* dlg, const char* id) { return Child<QWidget>(dlg, id)->isEnabled(); }
// Setting the index from code doesn't make QComboBox emit activated, so the signal is sent by hand
// to act like a user's choice.
void Choose(QWidget* dlg, const char* id, int index)
{
    QComboBox* combo = Child<QComboBox>(dlg, id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}
QStringList Lines(QWidget* dlg)
{
    QStringList out;
    QListWidget* list = Child<QListWidget>(dlg, "1277");
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}
// Making the row current is what the dialog takes as the selection for its delete button.
void Select(QWidget* dlg, int row) { Child<QListWidget>(dlg, "1277")->setCurrentRow(row); }

// Messages and questions answered and recorded for the test's life.
struct Answers {
    // Both handlers hold a pointer to this object, so it must outlive the dialogs that may call
    // them. The tests therefore declare it before the dialog.
    explicit Answers(bool yes)
    {
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { messages << text; });
        VLSetQuestionHandler([this, yes](const QString& text) {
            questions << text;
            return yes;
        });
    }
    // Without this reset the global handlers would keep pointing at a destroyed object and the
    // next message would use it.
    ~Answers()
    {
        VLSetMessageHandler({});
        VLSetQuestionHandler({});
    }
    QStringList messages, questions;
};

// Adds masks whose centre weight is the given value.
void AddCentres(MCDlgCustomMask& dlg, std::initializer_list<int> centres)
{
    // With the other cells at 0 the automatic divisor equals the centre, so the centres 1, 2, 3
    // can be recognised in the list by the divisors 1, 2, 3. A grid that already has other weights
    // adds those to the divisor.
    for (int c : centres) {
        CellAt(&dlg, 3, 3)->setText(QString::number(c));
        Press(&dlg, "1276");
    }
}

TEST(CustomMaskDialog, PresetsShowTheirDivisorsAndACellEditReturnsToCustom)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    const struct {
        int preset;
        const char* divisor;
        int centre;
    } cases[] = {{1, "16", 8}, {2, "12", 4}, {5, "1", -4}, {8, "1", 9}, {0, "1", 0}};
    // The cases run on one dialog, each over the grid the previous one left. The last goes back to
    // custom and must clear it to centre 0 and divisor 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Choose(&dlg, "1266", c.preset);
        EXPECT_EQ(Text(&dlg, "1279"), QString::fromLatin1(c.divisor));
        EXPECT_EQ(CellAt(&dlg, 3, 3)->text(), QString::number(c.centre));
        // Filling in a preset changes cells as well, but these changes must not switch the choice
        // back to custom as a user's edit does.
        EXPECT_EQ(Child<QComboBox>(&dlg, "1266")->currentIndex(), c.preset);
    }
    Choose(&dlg, "1266", 2);
    CellAt(&dlg, 2, 2)->setText(QStringLiteral("3"));
    EXPECT_EQ(Child<QComboBox>(&dlg, "1266")->currentIndex(), 0);
    // The automatic divisor is the sum of the weights: raising one cell of the preset from 1 to 3
    // takes it from 12 to 14.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("14"));
    // "5 X 5" clears the grid, resets and disables the presets.
    Choose(&dlg, "1273", 2);
    EXPECT_EQ(Child<QComboBox>(&dlg, "1266")->currentIndex(), 0);
    EXPECT_FALSE(Enabled(&dlg, "1266"));
    EXPECT_EQ(CellAt(&dlg, 3, 3)->text(), QStringLiteral("0"));
    // A cleared grid adds up to 0, which can't be a divisor, so the field shows 1.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
    dlg.close();
}

TEST(CustomMaskDialog, EnableRulesFollowTheList)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    // These controls act on the list or its masks, so all of them are off while it is empty.
    for (const char* id : {"1", "365", "1003", "1004", "356", "1024"})
        EXPECT_FALSE(Enabled(&dlg, id)) << id;
    EXPECT_TRUE(Enabled(&dlg, "375"));
    EXPECT_TRUE(Enabled(&dlg, "1273"));
    // A typed divisor gives way to the automatic one.
    CellAt(&dlg, 3, 3)->setText(QStringLiteral("5"));
    // The typed 3 doesn't reach the list: adding the mask stores 5, the sum of its weights.
    Child<QLineEdit>(&dlg, "1279")->setText(QStringLiteral("3"));
    Press(&dlg, "1276");
    EXPECT_EQ(dlg.MaskList().divisors, std::vector<int32_t>{5});
    for (const char* id : {"1", "365", "1004", "356"})
        EXPECT_TRUE(Enabled(&dlg, id)) << id;
    // The masks of a list share one size, so the size choice is locked from the first mask until
    // the list is cleared.
    EXPECT_FALSE(Enabled(&dlg, "1273"));
    EXPECT_FALSE(Enabled(&dlg, "1024"));  // one mask: batch only
    EXPECT_FALSE(Enabled(&dlg, "1003"));  // nothing selected
    Select(&dlg, 0);
    EXPECT_TRUE(Enabled(&dlg, "1003"));
    AddCentres(dlg, {2});
    EXPECT_TRUE(Enabled(&dlg, "1024"));
    Press(&dlg, "1004");
    EXPECT_TRUE(Lines(&dlg).isEmpty());
    EXPECT_TRUE(Enabled(&dlg, "1273"));
    EXPECT_FALSE(Enabled(&dlg, "1"));
    EXPECT_TRUE(dlg.ListChanged());  // "Clear List" leaves the mark
    // The change mark is still set here, so this Cancel proves that the question needs both the
    // mark and at least one mask.
    Press(&dlg, "2");
    EXPECT_TRUE(answers.questions.isEmpty());  // an empty list asks nothing
}

TEST(CustomMaskDialog, SrdsNeedsAnEvenCountAndRemovalRenumbers)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    AddCentres(dlg, {1, 2, 3});
    EXPECT_EQ(Lines(&dlg), (QStringList{"Mask0001", "Mask0002", "Mask0003"}));
    // Mode 7 works on an even number of masks. With three it is turned down, and the choice falls
    // back to entry 0.
    Choose(&dlg, "1024", 7);
    EXPECT_EQ(Child<QComboBox>(&dlg, "1024")->currentIndex(), 0);
    EXPECT_EQ(answers.messages, QStringList{"This processing mode requires even number of masks.    "});
    Select(&dlg, 1);
    Press(&dlg, "1003");
    // The names follow the position in the list, not the mask: after the middle one is removed,
    // "Mask0002" is the former third mask, with divisor 3.
    EXPECT_EQ(Lines(&dlg), (QStringList{"Mask0001", "Mask0002"}));
    EXPECT_EQ(dlg.MaskList().divisors, (std::vector<int32_t>{1, 3}));
    Choose(&dlg, "1024", 7);
    EXPECT_EQ(Child<QComboBox>(&dlg, "1024")->currentIndex(), 7);
    // Still only the message from the first try, so two masks were accepted without one.
    EXPECT_EQ(answers.messages.size(), 1);
    Select(&dlg, 0);
    Press(&dlg, "1003");
    // Removing a mask can make the chosen mode impossible. With a single mask left the mode
    // returns to 0 and the box is switched off.
    EXPECT_EQ(Child<QComboBox>(&dlg, "1024")->currentIndex(), 0);
    EXPECT_FALSE(Enabled(&dlg, "1024"));
    dlg.close();
}

TEST(CustomMaskDialog, ThresholdGroupSpinStopsAtTheEndsAndTheSliderFollows)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    EXPECT_EQ(Text(&dlg, "1105"), QStringLiteral("25"));
    EXPECT_EQ(Child<QSlider>(&dlg, "1177")->value(), 25);
    // The whole group follows its check box, which starts unchecked.
    for (const char* id : {"1118", "1177", "1105", "1227"})
        EXPECT_FALSE(Enabled(&dlg, id)) << id;
    Child<QCheckBox>(&dlg, "1106")->click();
    for (const char* id : {"1118", "1177", "1105", "1227"})
        EXPECT_TRUE(Enabled(&dlg, id)) << id;
    Choose(&dlg, "1118", 1);
    // The stored code is one more than the entry's index, so entry 1 gives 2.
    EXPECT_EQ(dlg.MaskList().thresholdCode, 2);
    ClickSpin(&dlg, "1227", false, 30);
    // 25 clicks reach 0 and the other 5 do nothing; three clicks up then give 3 straight away, so
    // no surplus is carried along.
    EXPECT_EQ(Text(&dlg, "1105"), QStringLiteral("0"));
    ClickSpin(&dlg, "1227", true, 3);
    EXPECT_EQ(Text(&dlg, "1105"), QStringLiteral("3"));
    EXPECT_EQ(Child<QSlider>(&dlg, "1177")->value(), 3);
    Child<QSlider>(&dlg, "1177")->setValue(99);
    // The spin continues from the slider's 99, so the slider must have updated the field first.
    // One click reaches 100, and the other four stop there.
    ClickSpin(&dlg, "1227", true, 5);
    EXPECT_EQ(Text(&dlg, "1105"), QStringLiteral("100"));
    EXPECT_EQ(dlg.MaskList().percent, 100);
    dlg.close();
}

TEST(CustomMaskDialog, EditingAListMaskInEditModeChangesOnlyThatSlot)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    Choose(&dlg, "1273", 2);
    AddCentres(dlg, {4, 6});
    Select(&dlg, 1);
    QString title;
    // It starts as true, so the check below also fails if the driver never reached the second
    // dialog.
    bool sizeEnabled = true;
    vltest::ModalDriver driver({[&](QWidget* w) {
        title = w->windowTitle();
        sizeEnabled = Child<QWidget>(w, "1273")->isEnabled();
        // Index 2 is the 5 X 5 size, whose block covers rows and columns 1 to 5 of the grid, so
        // (1, 1) is its top left corner and can be edited.
        EXPECT_TRUE(CellAt(w, 1, 1)->isEnabled());
        CellAt(w, 1, 1)->setText(QStringLiteral("2"));
        Press(w, "1");
    }});
    // The double click opens a second, modal editor and returns only when that is closed. The
    // driver must therefore be set up before this line.
    emit Child<QListWidget>(&dlg, "1277")->itemDoubleClicked(Child<QListWidget>(&dlg, "1277")->item(1));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, QStringLiteral("Mask0002"));
    EXPECT_FALSE(sizeEnabled);
    // Cell (1, 1) is weight 1 * 7 + 1 = 8 of the flat array. The mask had 6 in its centre, so the
    // added 2 makes its divisor 8, while mask 0 keeps 4.
    EXPECT_EQ(dlg.MaskList().Mask(1).weights[1 * 7 + 1], 2);
    EXPECT_EQ(dlg.MaskList().Mask(1).divisor, 8);
    EXPECT_EQ(dlg.MaskList().Mask(0).divisor, 4);
    EXPECT_EQ(CellAt(&dlg, 1, 1)->text(), QStringLiteral("0"));  // the editor's grid stays
    dlg.close();
}

TEST(CustomMaskDialog, OkAndCancelAskToSaveAChangedList)
{
    // Both ways of closing must ask exactly once. The answer is no, so nothing is saved and no
    // file dialog opens.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Answers answers(false);
        MCDlgCustomMask dlg;
        dlg.show();
        AddCentres(dlg, {1});
        Press(&dlg, ok ? "1" : "2");
        EXPECT_EQ(answers.questions, QStringList{"Do you wish to save the current filter?    "});
    }
}

// The stored divisors differ from the automatic ones: mask 0 has 2 in its block but divisor 100.
// That lets a test tell which of the two is shown or kept.
MCMaskList FiveByFive(int count)
{
    MCMaskList list;
    for (int n = 0; n < count; ++n) {
        MCMaskGrid g;
        g.sizeIndex = 2;
        g.weights[1 * 7 + 1] = n + 2;
        g.weights[0] = 9;  // outside the block
        g.divisor = 100 + n;
        g.offset = -246;
        list.Append(g);
    }
    // A mode other than 0 needs at least two masks, so a list of one stays at 0.
    list.mode = count >= 2 ? 4 : 0;
    list.thresholdCode = 2;
    list.percent = 10;
    return list;
}

TEST(CustomMaskDialog, LoadingReplacesTheListAndShowsTheFirstMask)
{
    Answers answers(false);
    QTemporaryDir dir;
    const QString five = dir.filePath("five.cml"), three = dir.filePath("three.cml");
    ASSERT_TRUE(WriteMaskListFile(five, FiveByFive(5)));
    ASSERT_TRUE(WriteMaskListFile(three, FiveByFive(3)));
    MCDlgCustomMask dlg;
    dlg.show();
    // The automatic divisor of the first mask is 2, its weight at (1, 1). The 9 in cell (0, 0)
    // lies outside the 5 X 5 block and is not counted.
    dlg.LoadListFrom(five);
    EXPECT_EQ(Lines(&dlg).size(), 5);
    // The cells' changes bring the automatic divisor; the list keeps its own.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("2"));
    EXPECT_EQ(dlg.MaskList().divisors, (std::vector<int32_t>{100, 101, 102, 103, 104}));
    dlg.LoadListFrom(three);
    // Three lines and not eight: a load replaces the old list instead of adding to it.
    EXPECT_EQ(Lines(&dlg), (QStringList{"Mask0001", "Mask0002", "Mask0003"}));
    EXPECT_EQ(Child<QListWidget>(&dlg, "1277")->currentRow(), 0);
    EXPECT_EQ(Child<QComboBox>(&dlg, "1273")->currentText(), QStringLiteral("5 X 5"));
    EXPECT_EQ(Child<QComboBox>(&dlg, "1024")->currentIndex(), 4);
    EXPECT_TRUE(Enabled(&dlg, "1024"));
    EXPECT_TRUE(Child<QCheckBox>(&dlg, "1106")->isChecked());
    // The stored threshold code 2 maps back to entry 1, the reverse of what choosing an entry
    // does.
    EXPECT_EQ(Child<QComboBox>(&dlg, "1118")->currentIndex(), 1);
    EXPECT_EQ(Text(&dlg, "1105"), QStringLiteral("10"));
    EXPECT_EQ(Text(&dlg, "1482"), QStringLiteral("-246"));
    // No cell changed this time: the field keeps the stored divisor.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("100"));
    EXPECT_EQ(dlg.MaskList().divisors, (std::vector<int32_t>{100, 101, 102}));
    // A weight outside the block is still loaded and shown, although it plays no part in the
    // divisor.
    EXPECT_EQ(CellAt(&dlg, 0, 0)->text(), QStringLiteral("9"));
    EXPECT_TRUE(CellAt(&dlg, 1, 1)->isEnabled());
}

TEST(CustomMaskDialog, HostileFilesLeaveListLinesAndCountInAgreement)
{
    Answers answers(false);
    QTemporaryDir dir;
    const QByteArray good = EncodeMaskList(FiveByFive(3));
    // Returns a copy of the valid file with one 32-bit number replaced at a byte offset, lowest
    // byte first. The cast to unsigned lets negative values such as -1 be split by plain shifts.
    auto withInt = [&](int at, int32_t v) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
        return b;
    };
    // A bad header is refused before the list is touched, so the two old masks stay. In the
    // "truncated records" case the header is fine and two whole records plus 50 bytes follow, 484
    // bytes in all; by the time the third record fails, the old list is gone, and the dialog ends
    // up empty.
    const struct {
        const char* name;
        QByteArray bytes;
        int lines;  // after loading over two masks
    } cases[] = {
        {"version 2", withInt(2, 2), 2},
        {"truncated header", good.left(20), 2},
        {"truncated records", good.left(26 + 204 * 2 + 50), 0},
        {"N 0", withInt(14, 0), 2},
        {"N -1", withInt(14, -1), 2},
        {"N 0x7FFFFFFF", withInt(14, 0x7FFFFFFF), 2},
        {"size index 9", withInt(6, 9), 2},
        {"mode 12", withInt(10, 12), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("hostile.cml"));
        ASSERT_TRUE(vltest::WriteFileBytes(path, c.bytes));
        MCDlgCustomMask dlg;
        dlg.show();
        // Two masks are added first, so that a file which leaves the list alone can be told from
        // one which empties it.
        AddCentres(dlg, {1, 2});
        dlg.LoadListFrom(path);
        EXPECT_EQ(Lines(&dlg).size(), c.lines);
        EXPECT_EQ(dlg.MaskList().Count(), c.lines);
        // Each mask owns 49 weights in one flat array, so its size must match the count, or
        // reading a mask would go past the end.
        EXPECT_EQ(dlg.MaskList().weights.size(), size_t(c.lines) * 49);
        EXPECT_EQ(Enabled(&dlg, "1"), c.lines > 0);
        dlg.close();
    }
}

TEST(CustomMaskDialog, SavingWritesTheFileAndTheFolderKey)
{
    Answers answers(false);
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.cml");
    MCDlgCustomMask dlg;
    dlg.show();
    AddCentres(dlg, {3, 5});
    Choose(&dlg, "1024", 6);
    EXPECT_TRUE(dlg.SaveListTo(path));
    EXPECT_FALSE(dlg.ListChanged());
    // The folder is stored with a slash at its end, and only the folder, not the file name.
    EXPECT_EQ(AppShell().GetProfile().GetProfileString(QStringLiteral("Settings"), QStringLiteral("Mask List Directory")),
              dir.path() + QLatin1Char('/'));
    // Reading the file back with a separate call shows that the file holds the masks and the mode,
    // not only that the dialog believes so.
    MCMaskList back;
    ASSERT_EQ(ReadMaskListFile(path, back), MCMaskListRead::Loaded);
    EXPECT_EQ(back.divisors, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(back.mode, 6);
    // A folder that cannot take the file: the error box, the mark stays.
    answers.messages.clear();
    // Adding a mask sets the change mark again after the successful save, so the failing save has
    // a mark to keep.
    AddCentres(dlg, {7});
    EXPECT_FALSE(dlg.SaveListTo(QStringLiteral("/nonexistent/folder/x.cml")));
    EXPECT_EQ(answers.messages, QStringList{"File creation error"});
    EXPECT_TRUE(dlg.ListChanged());
    dlg.close();
}

TEST(CustomMaskDialog, TheFileDialogStartsInCustomMasksAndTheCurrentFolderStays)
{
    Answers answers(false);
    // File dialogs can change the process's current folder, which would affect each relative path
    // used later, so it is compared before and after.
    const QString before = QDir::currentPath();
    MCDlgCustomMask dlg;
    dlg.show();
    AddCentres(dlg, {1});
    QString shown, name;
    // The save button blocks in the file dialog until this step rejects it. The folder and name
    // have to be read before that.
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(files);
        shown = files->directory().absolutePath();
        name = static_cast<MCFileDialogBase*>(files)->FileNameBox()->text();
        files->reject();
    }});
    Press(&dlg, "356");
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(shown, QFileInfo(QDir(AppShell().GetDataFolder()).filePath(QStringLiteral("CustomMasks"))).absoluteFilePath());
    EXPECT_EQ(name, QStringLiteral("customlist"));
    EXPECT_EQ(QDir::currentPath(), before);
    // The file dialog was cancelled, so nothing was written and the list still counts as changed.
    EXPECT_TRUE(dlg.ListChanged());
    dlg.close();
}

TEST(CustomMaskDialog, ModesAgreeWithNumpy)
{
    Answers answers(false);
    VL_REQUIRE_PYTHON("numpy");
    for (int bits : {8, 16}) {
        // Two masks are used throughout, an even number, so mode 7 is accepted as well.
        for (int mode : {0, 1, 4, 6, 7}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, mode " << mode);
            CVarloDICOMDoc doc;
            doc.m_ImageSet.SetSingleImage(masknumpy::Noise(bits, 20, 18, unsigned(mode + bits)));
            MCImage* start = doc.GetCurrentImage();
            MCDlgCustomMask dlg;
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            dlg.show();
            Choose(&dlg, "1266", 2);
            Press(&dlg, "1276");
            // Going back to custom clears the preset's weights. The second mask then has just 3
            // and 1, off centre and unequal, so a mirrored or transposed grid would give other
            // pixels. Its divisor is 4 and its offset 7.
            Choose(&dlg, "1266", 0);
            CellAt(&dlg, 2, 4)->setText(QStringLiteral("3"));
            CellAt(&dlg, 3, 2)->setText(QStringLiteral("1"));
            Child<QLineEdit>(&dlg, "1482")->setText(QStringLiteral("7"));
            Press(&dlg, "1276");
            Choose(&dlg, "1024", mode);
            Press(&dlg, "365");
            const MCImage* result = doc.GetCurrentImage();
            ASSERT_NE(result, start);
            // This makes sure the mode was really taken and the comparison below doesn't test mode
            // 0 by accident.
            EXPECT_EQ(dlg.MaskList().mode, mode);
            if (mode == 0) {
                // In sequence: the second mask over the first one's result.
                MCImageProcessor first(start, nullptr);
                // The middle image comes from the engine with the first mask alone, so numpy has
                // to confirm only the second step, from that image to the final result.
                MCMaskList one;
                one.sizeIndex = 1;
                one.Append(dlg.MaskList().Mask(0));
                const MCMaskSet set = one.Set();
                std::unique_ptr<MCImage> mid(first.ApplyMasks(&set));
                MCMaskList two;
                two.Append(dlg.MaskList().Mask(1));
                // Mismatch returns an empty text when the pictures agree; otherwise the text
                // appears in the failure message.
                EXPECT_EQ(masknumpy::Mismatch(mid.get(), result, two), "");
            } else {
                EXPECT_EQ(masknumpy::Mismatch(start, result, dlg.MaskList()), "");
            }
            // Cancel asks about the changed list, gets a no, and must then put back the same image
            // object the dialog started from.
            Press(&dlg, "2");
            EXPECT_EQ(doc.GetCurrentImage(), start);
        }
    }
}

TEST(CustomMaskDialog, Screenshot)
{
    Answers answers(false);
    MCDlgCustomMask dlg;
    dlg.show();
    Choose(&dlg, "1266", 1);
    AddCentres(dlg, {8, 4});
    Child<QCheckBox>(&dlg, "1106")->click();
    // Events still waiting, such as repaints, are handled before the picture is taken.
    QTest::qWait(20);
    EXPECT_TRUE(dlg.grab().save(QDir::temp().filePath(QStringLiteral("custommask.png"))));
}

class CustomMaskCommand : public ImgCmdFixtureSuite<CustomMaskCommand> {
protected:
    // The test body still runs after an early return, so it repeats the check. Registration has to
    // come before the document is asked for the command.
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        VLRegisterImageCommands();
    }
};

TEST_F(CustomMaskCommand, KeepsThePreviewAndGivesTheOtherFramesTheList)
{
    if (FixturesMissing())
        return;
    Answers answers(false);
    auto doc = std::make_unique<CVarloDICOMDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(File("grey3.dcm")));
    doc->m_bProcessingToAll = true;
    // The images and history counts are noted before the command, because the expected pixels are
    // computed from the old images and the counts are compared afterwards.
    std::vector<MCImage*> before;
    std::vector<int16_t> entries;
    for (uint32_t p = 0; p < 3; ++p) {
        before.push_back(doc->GetFrameAt(p)->GetImage());
        entries.push_back(doc->GetFrameAt(p)->GetHistoryCount());
    }
    // The menu state is asked for first: the command has to report itself as handled and enabled
    // for an open document.
    MCCmdUI ui(vlshell::kCmdFilterCustomMask);
    ASSERT_TRUE(doc->Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    MCMaskList chosen;
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* dlg = static_cast<MCDlgCustomMask*>(w);
        Choose(w, "1266", 1);
        AddCentres(*dlg, {8, 2});
        Choose(w, "1024", 6);
        // The list is copied while the dialog exists, since the expected results are worked out
        // after it has closed.
        chosen = dlg->MaskList();
        Press(w, "1");
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdFilterCustomMask));
    EXPECT_TRUE(driver.Done());
    // Pressing OK on a changed list asks once. The remaining frames take the list without another
    // question.
    EXPECT_EQ(answers.questions.size(), 1);
    chosen.mode = 6;
    const MCMaskSet set = chosen.Set();
    for (uint32_t p = 0; p < 3; ++p) {
        MCEditableFrame* frame = doc->GetFrameAt(p);
        // The engine is given each frame's own selection, as the expected picture depends on it as
        // well as on the masks.
        MCImageProcessor engine(before[p], &frame->m_Selection);
        std::unique_ptr<MCImage> expected(engine.ApplyMasks(&set));
        EXPECT_TRUE(SamePixels(frame->GetImage(), expected.get())) << p;
        // Exactly one new history entry per frame: the kept preview must not add a second one for
        // the current frame.
        EXPECT_EQ(frame->GetHistoryCount(), entries[p] + 1) << p;
    }
}

}  // namespace
