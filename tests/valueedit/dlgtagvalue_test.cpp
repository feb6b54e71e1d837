// The value editors by value representation, driven as the tag-list editors drive
// them: construct on an element, run, read the result and build the new element.
#include "valueedit/dlgtagvalue.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "valueedit/dataexchange.h"
#include "valuetest.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using vlvaluetest::ClickOK;
using vlvaluetest::Drive;
using vlvaluetest::RecordingShell;

namespace {

// An empty value skips SetValue, so the element stays as constructed. That is how the cases below
// get an element without a value.
CDicomTag MakeTag(uint16_t g, uint16_t e, const char* vr, const QByteArray& value)
{
    CDicomTag tag(g, e);
    tag.SetVR(QString::fromLatin1(vr));
    if (!value.isEmpty())
        tag.SetValue(uint32_t(value.size()), value.constData());
    return tag;
}

// One row of the text table: how to build the dialog, what the element holds, what is typed and
// what must come out. An empty stored means an element without a value, and newValue counts only
// when result is IDOK.
struct TextCase {
    const char* what;
    // Returns a dialog made with new, which the caller must own and delete. The shared base
    // pointer lets one loop run the different dialog classes.
    std::function<MCDlgTagText*(CDicomTag*)> make;
    uint16_t group, element;
    const char* vr;
    QByteArray stored;
    // An empty string differs from null: it clears the field before OK.
    const char* typed;       // null: confirmed unchanged
    int result;
    const char* message;     // the one message expected, or null
    bool help;               // the VR's help opened
    QByteArray newValue;     // bytes of the new element after IDOK
};

}  // namespace

TEST(MCDlgTagText, EdgeCasesOfTheTextVRs)
{
    const QByteArray seventy(70, 'A');
    const QByteArray longText = QByteArray(4999, 'x') + "y";
    // Compared as a whole, so the line breaks and the blanks that start the second and third lines
    // must match exactly.
    const char aeMessage[] = "E:The value made of spaces, meaning\n \"no application name specified\",\n shall not be used.";
    // The explicit return type converts each dialog to the common base pointer, as the table
    // needs. LT and LO also take a string, which is passed empty.
    auto ae = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagAE(t); };
    auto as = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagAS(t); };
    auto da = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagDA(t); };
    auto cs = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagCS(t); };
    auto lt = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagLT(t, QString()); };
    auto lo = [](CDicomTag* t) -> MCDlgTagText* { return new MCDlgTagLO(t, QString()); };
    // Stored text is padded to an even length: the CS value of 23 characters gets a blank, while
    // the LT text of 4999 + 1 = 5000 gets none. AE drops its leading blank, so " A" becomes "A ",
    // but LT keeps leading blanks and drops trailing ones. AS fills 5Y up to 005Y. DA checks the
    // form and not the calendar, so 19931399 passes. Badly formed AS and DA entries open the help
    // instead of a message.
    const TextCase cases[] = {
        {"AE of spaces", ae, 0x0008, 0x0054, "AE", "AE", "   ", IDCANCEL, aeMessage, false, {}},
        {"empty AE", ae, 0x0008, 0x0054, "AE", "AE", "", IDCANCEL, aeMessage, false, {}},
        {"AE with a leading space", ae, 0x0008, 0x0054, "AE", "AE", " A", IDOK, nullptr, false, "A "},
        {"AS 5", as, 0x0010, 0x1010, "AS", {}, "5", IDCANCEL, "E:Length must be 4 bytes    ", false, {}},
        {"AS 5Y", as, 0x0010, 0x1010, "AS", {}, "5Y", IDOK, nullptr, false, "005Y"},
        {"AS 018M", as, 0x0010, 0x1010, "AS", "018M", nullptr, IDOK, nullptr, false, "018M"},
        {"AS 1Y2", as, 0x0010, 0x1010, "AS", {}, "1Y2", IDCANCEL, nullptr, true, {}},
        {"DA empty", da, 0x0008, 0x0020, "DA", {}, "", IDCANCEL, nullptr, true, {}},
        {"DA seven digits", da, 0x0008, 0x0020, "DA", {}, "1993082", IDCANCEL, nullptr, true, {}},
        {"DA month 13 day 99", da, 0x0008, 0x0020, "DA", {}, "19931399", IDOK, nullptr, false, "19931399"},
        {"DA dotted", da, 0x0008, 0x0020, "DA", {}, "1993.08.22", IDOK, nullptr, false, "1993.08.22"},
        {"CS of 70 characters", cs, 0x0008, 0x0008, "CS", seventy, nullptr, IDCANCEL,
         "W:Enter no more than 64 characters.", false, {}},
        {"CS of three values", cs, 0x0008, 0x0008, "CS", "DERIVED\\SECONDARY\\AXIAL", nullptr, IDOK, nullptr, false,
         "DERIVED\\SECONDARY\\AXIAL "},
        {"LT of 5000 characters", lt, 0x0020, 0x4000, "LT", longText, nullptr, IDOK, nullptr, false, longText},
        {"LT keeps its leading spaces", lt, 0x0020, 0x4000, "LT", "  indented  ", nullptr, IDOK, nullptr, false,
         "  indented"},
        {"LO of two values", lo, 0x0008, 0x1030, "LO", "ABC\\DEF ", nullptr, IDOK, nullptr, false, "ABC\\DEF "},
    };
    for (const TextCase& c : cases) {
        RecordingShell shell;
        CDicomTag tag = MakeTag(c.group, c.element, c.vr, c.stored);
        // Declared after the element it was built on, so the dialog is destroyed first and its
        // element outlives it.
        std::unique_ptr<MCDlgTagText> dialog(c.make(&tag));
        QStringList helps;
        const int result = Drive(
            *dialog, [&] { return dialog->DoModal(); },
            [&] {
                // Null leaves the stored text alone, so those cases show what a plain OK does to
                // it; the 70 characters of the CS case are refused even though nobody typed them.
                if (c.typed)
                    SetEditText(dialog->ValueEdit(), QString::fromLatin1(c.typed));
                ClickOK(*dialog);
            },
            &helps);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(shell.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList()) << c.what;
        // Drive collects the help texts that were opened. An unexpected help fails the case just
        // as a missing one does.
        EXPECT_EQ(helps, c.help ? QStringList{VRHelpText(QString::fromLatin1(c.vr))} : QStringList()) << c.what;
        if (result == IDOK) {
            auto edited = MakeEditedTag(*dialog, QString());
            ASSERT_TRUE(edited) << c.what;
            EXPECT_EQ(edited->GetValueByteArray(), c.newValue) << c.what;
            EXPECT_EQ(edited->GetVR(), QString::fromLatin1(c.vr)) << c.what;
        }
    }
}

TEST(MCDlgTagText, ADialogOnAnotherVROrNoElementEndsWithMinusOneUnseen)
{
    CDicomTag time = MakeTag(0x0008, 0x0030, "TM", "101010");
    MCDlgTagDA da(&time);
    bool shown = false;
    // A guard as well as a probe: should the dialog open after all, this records it and rejects
    // the dialog, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] { shown = da.isVisible(); da.reject(); });
    EXPECT_EQ(da.DoModal(), -1);
    // DoModal came back without running an event loop, so the timer is still pending. Waiting lets
    // it fire here, while the dialog and the flag it refers to still exist.
    QTest::qWait(5);
    EXPECT_FALSE(shown);
    // A null element takes the same way out, with -1 and no dialog.
    MCDlgTagIS none(nullptr);
    EXPECT_EQ(none.DoModal(), -1);
}

TEST(MCDlgTagAT, ShowsTheFirstPairAndStoresItLittleEndianKeepingTheRest)
{
    RecordingShell shell;
    // Two pairs, 0010, 0010 and 0028, 0030; the dialog shows and replaces only the first.
    CDicomTag tag = MakeTag(0x0020, 0x5000, "AT", QByteArray("\x10\x00\x10\x00\x28\x00\x30\x00", 8));
    MCDlgTagAT dialog(&tag);
    QString shownGroup, shownElement;
    const int result = Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        auto* group = dialog.findChild<QLineEdit*>(QStringLiteral("33004"));
        auto* element = dialog.findChild<QLineEdit*>(QStringLiteral("33005"));
        shownGroup = group->text();
        shownElement = element->text();
        group->setText(QStringLiteral("7FE0"));
        element->setText(QStringLiteral("10"));
        ClickOK(dialog);
    });
    EXPECT_EQ(shownGroup, QStringLiteral("10"));
    EXPECT_EQ(shownElement, QStringLiteral("10"));
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_wGroup, 0x7FE0);
    EXPECT_EQ(dialog.m_wElement, 0x0010);
    // 7FE0 and 0010 are stored with the low byte first as E0 7F 10 00, followed by the untouched
    // second pair 28 00 30 00.
    EXPECT_EQ(MakeEditedTag(dialog, QString())->GetValueByteArray(), QByteArray("\xE0\x7F\x10\x00\x28\x00\x30\x00", 8));

    MCDlgTagAT empty(&tag);
    Drive(empty, [&] { return empty.DoModal(); }, [&] {
        // Only the element field is cleared. The message calls it Value 2 because it is the second
        // of the two fields.
        empty.findChild<QLineEdit*>(QStringLiteral("33005"))->clear();
        ClickOK(empty);
    });
    // The recorder also covers the first run, so this single message proves that the accepted edit
    // raised none.
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("I:Please complete Value 2 or press Cancel    ")});
}

TEST(MCDlgTagIS, ReadsIntegersAndKeepsTheValuesAfterTheFirst)
{
    // The field is read as an integer, not copied as text: the plus sign of +12 disappears, and
    // -7x is read up to the x. The value after the first backslash stays, so 5\34 becomes 12\34
    // with one trailing blank, six bytes in all.
    const struct {
        const char* typed;
        int result;
        const char* message;
        QByteArray value;
    } cases[] = {
        {"", IDCANCEL, "W:Enter an integer.", {}},
        {"+12", IDOK, nullptr, "12\\34 "},
        {"-7x", IDOK, nullptr, "-7\\34 "},
    };
    for (const auto& c : cases) {
        RecordingShell shell;
        CDicomTag tag = MakeTag(0x0020, 0x0013, "IS", "5\\34 ");
        MCDlgTagIS dialog(&tag);
        const int result = Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
            SetEditText(dialog.ValueEdit(), QString::fromLatin1(c.typed));
            ClickOK(dialog);
        });
        EXPECT_EQ(result, c.result) << c.typed;
        EXPECT_EQ(shell.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList()) << c.typed;
        if (result == IDOK) {
            EXPECT_EQ(MakeEditedTag(dialog, QString())->GetValueByteArray(), c.value) << c.typed;
        }
    }
}

TEST(MCDlgTagPN, SplitsIntoFiveFieldsAndJoinsWithoutTrailingCarets)
{
    // A name has five parts split at the carets. Empty parts in the middle stay, as between Quincy
    // and Rev., while trailing ones go, so Doe^John^^^ becomes Doe^John. A sixth part is dropped:
    // A^B^C^D^E^F loses its F.
    const struct {
        const char* stored;
        const char* family;
        const char* result;
    } cases[] = {
        {"Adams^John Robert Quincy^^Rev.^B.A. M.Div.", "Adams", "Adams^John Robert Quincy^^Rev.^B.A. M.Div."},
        {"Doe", "Doe", "Doe"},
        {"A^B^C^D^E^F", "A", "A^B^C^D^E"},
        {"Doe^John^^^", "Doe", "Doe^John"},
    };
    for (const auto& c : cases) {
        CDicomTag tag = MakeTag(0x0010, 0x0010, "PN", c.stored);
        MCDlgTagPN dialog(&tag, QString());
        QString family;
        // The family field has to be read inside the run, whereas m_strValue holds the joined name
        // once OK has ended it.
        ASSERT_EQ(Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
                      family = dialog.findChild<QLineEdit*>(QStringLiteral("33009"))->text();
                      ClickOK(dialog);
                  }),
                  IDOK);
        EXPECT_EQ(family, QString::fromLatin1(c.family));
        EXPECT_EQ(dialog.m_strValue, QString::fromLatin1(c.result)) << c.stored;
    }
    // The equals sign separates the component groups of a name, and the second group here carries
    // ISO 2022 escape sequences. Only the first group and its separator are checked in the result.
    CDicomTag tag = MakeTag(0x0010, 0x0010, "PN", "Yamada=\x1b$B;3ED\x1b(B");
    MCDlgTagPNSmall small(&tag, QString());
    ASSERT_EQ(Drive(small, [&] { return small.DoModal(); }, [&] { ClickOK(small); }), IDOK);
    EXPECT_TRUE(small.m_strValue.startsWith(QStringLiteral("Yamada=")));
}

TEST(MCDlgTagBase, HelpGivesTheFocusBackWithTheTextSelected)
{
    CDicomTag tag = MakeTag(0x0008, 0x0060, "CS", "CT");
    MCDlgTagCS dialog(&tag);
    QStringList helps;
    // Both start as false, so the checks fail if the driving function never gets to set them.
    bool focused = false, selected = false;
    Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog);   // offscreen windows may never report active
        auto* edit = static_cast<QLineEdit*>(dialog.ValueEdit());
        // Clears the selection first; otherwise text selected when the dialog opened would pass
        // for text selected after the help.
        edit->deselect();
        // 33071 is the Help button. The help has been shown and closed by the time click returns,
        // so focus and selection can be read right after it.
        dialog.findChild<QPushButton*>(QStringLiteral("33071"))->click();
        // The offscreen platform need not activate the dialog again: its focus widget counts.
        focused = dialog.focusWidget() == edit;
        selected = edit->selectedText() == QStringLiteral("CT");
    }, &helps);
    EXPECT_EQ(helps, QStringList{VRHelpText(QStringLiteral("CS"))});
    EXPECT_TRUE(focused);
    EXPECT_TRUE(selected);
}

TEST(VRHelpText, EveryTextVRHasItsHeadingAndLengthLine)
{
    for (const char* vr : {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI", "UT"}) {
        const QStringList lines = VRHelpText(QString::fromLatin1(vr)).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 7) << vr;
        EXPECT_TRUE(lines.at(0).startsWith(QString::fromLatin1(vr) + u' ')) << vr;
        EXPECT_TRUE(lines.at(1).isEmpty()) << vr;
        // Exactly one line may contain the length heading; a missing or repeated one fails.
        EXPECT_EQ(lines.filter(QStringLiteral("Length: ")).size(), 1) << vr;
    }
}

// The text numbers: IS holds a 32-bit signed integer, each DS value at most 16 characters.
// Typed as a user types; a refusal names the limit, keeps the dialog open and stores nothing.
TEST(MCDlgTagText, TextNumbersRefuseWhatTheirVRCannotHold)
{
    const char isRange[] = "W:Enter an integer between -2147483648 and 2147483647.";
    const char dsLength[] = "W:Enter no more than 16 characters per value.";
    // 99999999999999999999 exceeds 64 bits too, so a wrapped result cannot slip through. For DS
    // the limit applies to each value between backslashes: 1.23456789012345e has 17 characters and
    // is refused, -1.2345678901e-5 has exactly 16 and passes. The last entry has 19 characters in
    // all but at most 15 per value, so it passes and is padded to 20.
    const struct {
        const char* vr;
        const char* typed;
        const char* message;   // null: accepted
        QByteArray value;      // the new element's bytes after OK
    } cases[] = {
        {"IS", "2147483648", isRange, {}},
        {"IS", "-2147483649", isRange, {}},
        {"IS", "99999999999999999999", isRange, {}},
        {"IS", "2147483647", nullptr, "2147483647"},
        {"IS", "-2147483648", nullptr, "-2147483648 "},
        {"DS", "1.23456789012345e", dsLength, {}},
        {"DS", "1.5\\-1.2345678901234e5", dsLength, {}},
        {"DS", "-1.2345678901e-5", nullptr, "-1.2345678901e-5"},
        {"DS", "1.5\\-1.234567890e-5", nullptr, "1.5\\-1.234567890e-5 "},
    };
    for (const auto& c : cases) {
        RecordingShell shell;
        CDicomTag tag = MakeTag(0x0018, 0x0050, c.vr, "1 ");
        std::unique_ptr<MCDlgTagBase> dialog;
        QWidget* edit = nullptr;
        // The edit field is fetched through the concrete class before the base pointer takes
        // ownership of the dialog.
        if (QLatin1String(c.vr) == QLatin1String("IS")) {
            auto* is = new MCDlgTagIS(&tag);
            edit = is->ValueEdit();
            dialog.reset(is);
        } else {
            auto* ds = new MCDlgTagDS(&tag);
            edit = ds->ValueEdit();
            dialog.reset(ds);
        }
        bool open = false;
        QString left;
        const int result = Drive(*dialog, [&] { return dialog->DoModal(); }, [&] {
            // The typed text replaces the stored "1 " because that is still selected when the
            // dialog opens; the comparison of the remaining text below depends on it.
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
            // Has to be read inside the run, since the dialog is closed by the time Drive returns.
            open = dialog->isVisible();
            left = EditText(edit);
        });
        if (c.message) {
            EXPECT_EQ(shell.messages, QStringList{QString::fromLatin1(c.message)}) << c.typed;
            EXPECT_TRUE(open) << c.typed;
            EXPECT_EQ(left, QString::fromLatin1(c.typed)) << c.typed;
            EXPECT_EQ(result, IDCANCEL) << c.typed;
        } else {
            EXPECT_EQ(shell.messages, QStringList()) << c.typed;
            ASSERT_EQ(result, IDOK) << c.typed;
            EXPECT_EQ(MakeEditedTag(*dialog, QString())->GetValueByteArray(), c.value) << c.typed;
        }
        // Holds for both outcomes: an accepted value goes into the new element that MakeEditedTag
        // builds, never into the one being edited.
        EXPECT_EQ(tag.GetValueByteArray(), QByteArray("1 ")) << c.typed;
    }
}

// A URI is shown, edited and stored as one value of the default repertoire, padded with a blank.
TEST(MCDlgTagUR, EditsTheURIRoundTrip)
{
    RecordingShell shell;
    CDicomTag tag = MakeTag(0x0008, 0x1190, "UR", "http://old.example/wado ");
    MCDlgTagUR dialog(&tag);
    QString shown;
    QStringList helps;
    const int result = Drive(
        dialog, [&] { return dialog.DoModal(); },
        [&] {
            auto* edit = static_cast<QLineEdit*>(dialog.ValueEdit());
            shown = edit->text();
            // The help is opened before the edit, so the typing that follows also shows that the
            // dialog still works afterwards.
            dialog.findChild<QPushButton*>(QStringLiteral("33071"))->click();
            edit->selectAll();
            // Sent as key events because the field rejects the backslash while typing; the other
            // characters must still arrive in order.
            QTest::keyClicks(edit, QStringLiteral("https://new.example/a\\b?x=12"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        },
        &helps);
    // The padding blank of the stored value is shown as it is, not trimmed.
    EXPECT_EQ(shown, QStringLiteral("http://old.example/wado "));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Universal Resource Identifier (UR)"));
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shell.messages, QStringList());
    // Checked first because front() on an empty list is undefined.
    ASSERT_EQ(helps.size(), 1);
    EXPECT_TRUE(helps.front().startsWith(QStringLiteral("UR ")));
    auto edited = MakeEditedTag(dialog, QString());
    // The backslash that would split it into values cannot be typed; the odd length gets a blank.
    EXPECT_EQ(edited->GetValueByteArray(), QByteArray("https://new.example/ab?x=12 "));
    EXPECT_EQ(edited->GetVR(), QStringLiteral("UR"));
}
