// The binary number editors: the list of values, the single-value dialogs it
// opens, and the read-only list.
#include "valueedit/dlgtagnumber.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "valueedit/dataexchange.h"
#include "valuetest.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using vlvaluetest::ClickOK;
using vlvaluetest::Drive;
using vlvaluetest::RecordingShell;

namespace {

// The value goes in as a byte count and a pointer, so zero bytes inside it survive; a text copy
// would end at the first one. The default group and element suit tests that care about the VR
// alone.
CDicomTag MakeTag(const char* vr, const QByteArray& value, uint16_t g = 0x0028, uint16_t e = 0x0010)
{
    CDicomTag tag(g, e);
    tag.SetVR(QString::fromLatin1(vr));
    tag.SetValue(uint32_t(value.size()), value.constData());
    return tag;
}

// Copies the texts in row order, so an index in the result is the row to pass to setCurrentRow.
QStringList Items(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Answers the single-value dialog that the list opens with typed, then OK.
void AnswerNext(const QString& typed, QString* shown = nullptr)
{
    // The single-value dialog runs its own modal loop and blocks the call that opens it. The
    // answer must therefore be queued before that call; the zero timer fires once the nested loop
    // runs. The string behind shown has to live until then.
    QTimer::singleShot(0, [typed, shown] {
        auto* single = qobject_cast<MCDlgTagSingleNumber*>(QApplication::activeModalWidget());
        ASSERT_NE(single, nullptr);
        if (shown)
            *shown = EditText(single->ValueEdit());
        // A null string confirms the shown value unchanged, while an empty but non-null one would
        // clear the field. Callers pass QString() for the first case.
        if (!typed.isNull())
            SetEditText(single->ValueEdit(), typed);
        ClickOK(*single);
    });
}

}  // namespace

TEST(MCDlgTagNumber, ListsTheValuesByVR)
{
    // Values are little-endian. UL bytes FF FF FF FF list as the signed -1, SS FE FF is 0xFFFE and
    // so -2, and US 40 9C is 0x9C40, or 40000. SL takes four bytes per value, so six bytes give
    // one item and the last two are not listed. The FD bytes hold 1e-7, which six decimals show as
    // 0.000000.
    const struct {
        const char* vr;
        QByteArray value;
        QStringList items;
    } cases[] = {
        {"UL", QByteArray("\xFF\xFF\xFF\xFF", 4), {"-1"}},
        {"SS", QByteArray("\xFE\xFF", 2), {"-2"}},
        {"SL", QByteArray("\x01\x00\x00\x00\x02\x00", 6), {"1"}},
        {"US", QByteArray("\x01\x00\x40\x9C", 4), {"1", "40000"}},
        {"FD", QByteArray::fromHex("48afbc9af2d77a3e"), {"0.000000"}},
    };
    for (const auto& c : cases) {
        CDicomTag tag = MakeTag(c.vr, c.value);
        MCDlgTagNumber dialog(&tag);
        QStringList items;
        Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
            // The rows are copied while the dialog is still running, before OK ends it.
            items = Items(dialog.m_list);
            ClickOK(dialog);
        });
        EXPECT_EQ(items, c.items) << c.vr;
    }
}

TEST(MCDlgTagNumber, AnUnchangedOKKeepsEveryValueByte)
{
    // FD 1e-7 lists as 0.000000; the bytes, not the text, are written back. The six
    // SL bytes lose their incomplete last value.
    const struct {
        const char* vr;
        QByteArray value, after;
    } cases[] = {
        {"FD", QByteArray::fromHex("48afbc9af2d77a3e"), QByteArray::fromHex("48afbc9af2d77a3e")},
        {"UL", QByteArray("\xFF\xFF\xFF\xFF", 4), QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"SL", QByteArray("\x01\x00\x00\x00\x02\x00", 6), QByteArray("\x01\x00\x00\x00", 4)},
    };
    for (const auto& c : cases) {
        CDicomTag tag = MakeTag(c.vr, c.value);
        MCDlgTagNumber dialog(&tag);
        // Building the new element makes sense only after IDOK, so any other result stops the test
        // here.
        ASSERT_EQ(Drive(dialog, [&] { return dialog.DoModal(); }, [&] { ClickOK(dialog); }), IDOK);
        EXPECT_EQ(MakeEditedTag(dialog, QString())->GetValueByteArray(), c.after) << c.vr;
    }
}

TEST(MCDlgTagNumber, EditInsertDeleteAndMove)
{
    CDicomTag tag = MakeTag("US", QByteArray("\x01\x00\x40\x9C", 4));
    MCDlgTagNumber dialog(&tag);
    QString shown;
    QStringList afterEdit, afterInsert, afterMove;
    // Starts as true so that the check below fails if the driving function never runs.
    bool insertEnabledWithoutSelection = true;
    Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        // Child widgets are found by their numeric dialog id, used as the object name; 33073 is
        // Insert Value. With values in the list and no row selected it must be disabled.
        insertEnabledWithoutSelection = dialog.findChild<QWidget*>(QStringLiteral("33073"))->isEnabled();
        dialog.OnEditValue();   // nothing selected: nothing happens
        dialog.OnMoveFirst();
        dialog.m_list->setCurrentRow(1);
        // Queued for the edit of row 1: it records the text shown, 40000, and confirms it without
        // typing, so the list must stay as it was.
        AnswerNext(QString(), &shown);
        dialog.OnEditValue();
        afterEdit = Items(dialog.m_list);
        dialog.m_list->setCurrentRow(0);
        // Row 0 is selected when the 7 is inserted, which tells appending apart from inserting at
        // the selection: the new value lands in row 2, not in row 0 or 1.
        AnswerNext(QStringLiteral("7"));
        dialog.OnInsertValue();
        afterInsert = Items(dialog.m_list);
        dialog.m_list->setCurrentRow(2);
        // Moves the appended 7 from row 2 to the front and keeps the order of the others: 1,
        // 40000, 7 becomes 7, 1, 40000.
        dialog.OnMoveFirst();
        afterMove = Items(dialog.m_list);
        ClickOK(dialog);
    });
    EXPECT_FALSE(insertEnabledWithoutSelection);
    EXPECT_EQ(shown, QStringLiteral("40000"));
    EXPECT_EQ(afterEdit, (QStringList{"1", "40000"}));
    EXPECT_EQ(afterInsert, (QStringList{"1", "40000", "7"})) << "insert appends";
    EXPECT_EQ(afterMove, (QStringList{"7", "1", "40000"}));
    // The bytes follow the final row order, two per value: 07 00, then 01 00, then 40 9C.
    EXPECT_EQ(MakeEditedTag(dialog, QString())->GetValueByteArray(), QByteArray("\x07\x00\x01\x00\x40\x9C", 6));

    // A second dialog on the same element covers the emptied list: OK then yields the element's
    // present bytes, not a value of length zero.
    MCDlgTagNumber emptied(&tag);
    Drive(emptied, [&] { return emptied.DoModal(); }, [&] {
        // Deleting works on the selected row, so row 0 is selected anew in each round. The loop
        // ends only because each deletion shortens the list.
        while (emptied.m_list->count()) {
            emptied.m_list->setCurrentRow(0);
            emptied.OnDeleteValue();
        }
        ClickOK(emptied);
    });
    EXPECT_EQ(MakeEditedTag(emptied, QString())->GetValueByteArray(), tag.GetValueByteArray());
}

TEST(MCDlgTagNumber, AListBeyondTheShortLengthTakesTheLongOne)
{
    // 70000 bytes are 35000 US values and exceed 65535, the largest length that 16 bits can hold.
    // A length cut to 16 bits would come out as 4464.
    QByteArray big(70000, '\x01');
    CDicomTag tag = MakeTag("US", big);
    MCDlgTagNumber dialog(&tag);
    ASSERT_EQ(Drive(dialog, [&] { return dialog.DoModal(); }, [&] { ClickOK(dialog); }), IDOK);
    auto edited = MakeEditedTag(dialog, QString());
    EXPECT_EQ(edited->m_Value.m_nLongLength, 70000u);
    EXPECT_EQ(edited->GetValueByteArray(), big);
}

TEST(MCDlgTagSingleNumber, TheFrameworkChecksOfEachVR)
{
    // These texts are set directly instead of being typed key by key. An empty field has its own
    // message per VR: UL asks for a positive integer where SL asks for an integer. FL 0.5 is
    // 0x3F000000 and is stored as 00 00 00 3F.
    const struct {
        const char* vr;
        const char* typed;
        int result;
        const char* message;
        QByteArray bytes;
    } cases[] = {
        {"US", "70000", IDCANCEL, "W:Enter an integer between 0 and 65535.", {}},
        {"US", "-1", IDCANCEL, "W:Enter an integer between 0 and 65535.", {}},
        {"US", "", IDCANCEL, "W:Enter an integer.", {}},
        {"US", "40000", IDOK, nullptr, QByteArray("\x40\x9C", 2)},
        {"SS", "-2", IDOK, nullptr, QByteArray("\xFE\xFF", 2)},
        {"SL", "", IDCANCEL, "W:Enter an integer.", {}},
        {"UL", "", IDCANCEL, "W:Enter a positive integer.", {}},
        {"UL", "4294967295", IDOK, nullptr, QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"FD", "x", IDCANCEL, "W:Enter a number.", {}},
        {"FD", "1e-7", IDOK, nullptr, QByteArray::fromHex("48afbc9af2d77a3e")},
        {"FL", "", IDCANCEL, "W:Enter a number.", {}},
        {"FL", "0.5", IDOK, nullptr, QByteArray("\x00\x00\x00\x3F", 4)},
    };
    for (const auto& c : cases) {
        // Created anew for each case, before the dialog runs, so that the recorded messages belong
        // to this case alone.
        RecordingShell shell;
        CDicomTag tag(0x0018, 0x1020);
        tag.SetVR(QString::fromLatin1(c.vr));
        // The VR set on the element decides which dialog is created, so it must be set first. The
        // element has no value here, and the result is checked before it is dereferenced.
        auto dialog = CreateNumberDialog(&tag, nullptr);
        ASSERT_TRUE(dialog);
        // A refused OK does not end the dialog with IDOK; the run then comes back as IDCANCEL.
        const int result = Drive(*dialog, [&] { return dialog->DoModal(); }, [&] {
            SetEditText(dialog->ValueEdit(), QString::fromLatin1(c.typed));
            ClickOK(*dialog);
        });
        EXPECT_EQ(result, c.result) << c.vr << " " << c.typed;
        // Without an expected message the list must be empty, so an accepted value that also
        // raised a warning would fail.
        EXPECT_EQ(shell.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList())
            << c.vr << " " << c.typed;
        if (result == IDOK) {
            EXPECT_EQ(dialog->ValueBytes(), c.bytes) << c.vr << " " << c.typed;
        }
    }
}

TEST(MCDlgTagNumberSmall, SplitsISAndDSValues)
{
    // Text values split at the backslash and lose their surrounding blanks. An empty value between
    // two backslashes stays as an empty row, so 1, nothing, 3 gives three rows, but a trailing
    // backslash adds none. US shows that binary values go through the same list, two bytes each.
    const struct {
        const char* vr;
        QByteArray value;
        QStringList items;
        const char* caption;
    } cases[] = {
        {"DS", " 1.5\\2.5 ", {"1.5", "2.5"}, "Decimal String"},
        {"DS", "1\\\\3 ", {"1", "", "3"}, "Decimal String"},
        {"IS", "1\\", {"1"}, "Integer String"},
        {"US", QByteArray("\x01\x00\x02\x00", 4), {"1", "2"}, "Unsigned Short"},
    };
    for (const auto& c : cases) {
        CDicomTag tag = MakeTag(c.vr, c.value);
        MCDlgTagNumberSmall dialog(&tag);
        QStringList items;
        QString caption;
        Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
            items = Items(dialog.m_list);
            caption = dialog.windowTitle();
            ClickOK(dialog);
        });
        EXPECT_EQ(items, c.items) << c.value.constData();
        EXPECT_EQ(caption, QString::fromLatin1(c.caption));
    }
    // LO is not a number VR, so DoModal returns -1. It is called without Drive because no dialog
    // is expected to open.
    CDicomTag text = MakeTag("LO", "A");
    EXPECT_EQ(MCDlgTagNumberSmall(&text).DoModal(), -1);
}

namespace {

// Copies the value's memory as it stands, so the bytes are little-endian only on a little-endian
// host. Callers name T explicitly because it sets the width: LE<uint16_t>(0) gives two bytes,
// while a plain 0 would be an int and give four.
template <class T>
QByteArray LE(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Types text into the value edit as a user does (the shown value is selected and replaced)
// and presses OK; open tells whether the dialog was still up afterwards.
void TypeAndPressOK(MCDlgTagBase& dialog, QWidget* edit, const QString& text, bool* open)
{
    // Real key events pass through the field's input checks, which setting the text would bypass.
    // The old text is replaced only because it is still selected, so nothing may change the
    // selection before this.
    QTest::keyClicks(edit, text);
    // The object name 1 is the id of the OK button.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    *open = dialog.isVisible();
}

}  // namespace

// Each number VR takes the ends of its type and refuses one past them with a message that names
// the range; a refused value leaves the dialog open and reaches no element.
TEST(MCDlgTagSingleNumber, RefusesWhatItsVRCannotHoldAndNamesTheRange)
{
    const QString ss = QStringLiteral("W:Enter an integer between -32768 and 32767.");
    const QString us = QStringLiteral("W:Enter an integer between 0 and 65535.");
    const QString sl = QStringLiteral("W:Enter an integer between -2147483648 and 2147483647.");
    const QString ul = QStringLiteral("W:Enter an integer between 0 and 4294967295.");
    const QString sv = QStringLiteral("W:Enter an integer between -9223372036854775808 and 9223372036854775807.");
    const QString uv = QStringLiteral("W:Enter an integer between 0 and 18446744073709551615.");
    const QString fl = QStringLiteral("W:Enter a number between -3.4028235e+38 and 3.4028235e+38.");
    const QString fd =
        QStringLiteral("W:Enter a number between -1.7976931348623157e+308 and 1.7976931348623157e+308.");
    // Each limit is paired with a value just past it. 9223372036854775808 is 2^63 and
    // 18446744073709551616 is 2^64, so neither fits its 64-bit type, and a parser that wrapped or
    // clamped would be caught. 3.5e38 is a valid double but too large for a float, so FL needs a
    // check of its own; 1.8e308 exceeds even a double.
    const struct {
        const char* vr;
        const char* typed;
        QByteArray stored;   // empty: refused with message
        QString message;
    } cases[] = {
        {"SS", "40000", {}, ss},
        {"SS", "32768", {}, ss},
        {"SS", "-32769", {}, ss},
        {"SS", "32767", LE<int16_t>(32767), {}},
        {"SS", "-32768", LE<int16_t>(-32768), {}},
        {"US", "65536", {}, us},
        {"US", "-1", {}, us},
        {"US", "65535", LE<uint16_t>(65535), {}},
        {"US", "0", LE<uint16_t>(0), {}},
        {"SL", "2147483648", {}, sl},
        {"SL", "-2147483649", {}, sl},
        {"SL", "2147483647", LE<int32_t>(2147483647), {}},
        {"SL", "-2147483648", LE<int32_t>(INT32_MIN), {}},
        {"UL", "4294967296", {}, ul},
        {"UL", "-1", {}, ul},
        {"UL", "4294967295", LE<uint32_t>(4294967295u), {}},
        {"UL", "0", LE<uint32_t>(0), {}},
        {"SV", "9223372036854775808", {}, sv},
        {"SV", "-9223372036854775809", {}, sv},
        {"SV", "9223372036854775807", LE<int64_t>(INT64_MAX), {}},
        {"SV", "-9223372036854775808", LE<int64_t>(INT64_MIN), {}},
        {"UV", "18446744073709551616", {}, uv},
        {"UV", "-1", {}, uv},
        {"UV", "18446744073709551615", LE<uint64_t>(UINT64_MAX), {}},
        {"UV", "0", LE<uint64_t>(0), {}},
        {"FL", "3.5e38", {}, fl},
        {"FL", "-3.5e38", {}, fl},
        {"FL", "3.4e38", LE<float>(3.4e38f), {}},
        {"FL", "-3.4e38", LE<float>(-3.4e38f), {}},
        {"FD", "1.8e308", {}, fd},
        {"FD", "-1.8e308", {}, fd},
        {"FD", "1.7976931348623157e308", LE<double>(1.7976931348623157e308), {}},
        {"FD", "-1.79e308", LE<double>(-1.79e308), {}},
    };
    for (const auto& c : cases) {
        const QString what = QStringLiteral("%1 %2").arg(QLatin1String(c.vr), QLatin1String(c.typed));
        RecordingShell shell;
        // The element holds a second value that an edit of the first keeps.
        const QByteArray old(2 * NumberWidth(QString::fromLatin1(c.vr)), '\x11');
        // Two values' worth of 0x11 bytes: for US that is 11 11 11 11, for FD sixteen bytes.
        CDicomTag tag = MakeTag(c.vr, old);
        auto dialog = CreateNumberDialog(&tag, nullptr);
        ASSERT_TRUE(dialog) << what.toStdString();
        bool open = false;
        QString left;
        const int result = Drive(*dialog, [&] { return dialog->DoModal(); }, [&] {
            TypeAndPressOK(*dialog, dialog->ValueEdit(), QString::fromLatin1(c.typed), &open);
            // Read after OK was pressed and before the run ends, to show that a refusal leaves the
            // typed text in the field for correction.
            left = EditText(dialog->ValueEdit());
        });
        // Empty bytes can mark a refusal because every accepted number, even 0, is stored in at
        // least two bytes.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(shell.messages, QStringList{c.message}) << what.toStdString();
            EXPECT_TRUE(open) << what.toStdString();
            EXPECT_EQ(left, QString::fromLatin1(c.typed)) << what.toStdString();
            EXPECT_EQ(result, IDCANCEL) << what.toStdString();
            EXPECT_EQ(tag.GetValueByteArray(), old) << what.toStdString();
        } else {
            EXPECT_EQ(shell.messages, QStringList()) << what.toStdString();
            ASSERT_EQ(result, IDOK) << what.toStdString();
            // The new value replaces the first one and the rest follows unchanged: US 65535 gives
            // FF FF 11 11.
            EXPECT_EQ(MakeEditedTag(*dialog, QString())->GetValueByteArray(), c.stored + old.mid(c.stored.size()))
                << what.toStdString();
        }
    }
}

// Every value of an AT element is listed and each can be edited in the AT dialog; an element
// without a value gets its first through Insert Value.
TEST(MCDlgTagNumber, ListsAndEditsEveryTagOfAnATElement)
{
    RecordingShell shell;
    // Fourteen bytes: three complete pairs of four bytes each and two bytes left over. 18 00 63 10
    // reads as 0018, 1063. The leftover 20 00 is not listed and is gone from the edited value,
    // which has twelve bytes.
    CDicomTag tag = MakeTag("AT", QByteArray::fromHex("1800631018006510280008002000"), 0x0028, 0x0009);
    MCDlgTagNumber dialog(&tag);
    QStringList listed, after;
    QString caption, shownGroup, shownElement;
    const int result = Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        listed = Items(dialog.m_list);
        caption = dialog.windowTitle();
        // Queued before the Edit button is clicked, since that click does not return until the AT
        // dialog has closed.
        QTimer::singleShot(0, [&] {
            auto* at = qobject_cast<MCDlgTagAT*>(QApplication::activeModalWidget());
            ASSERT_NE(at, nullptr);
            auto* group = at->findChild<QLineEdit*>(QStringLiteral("33004"));
            auto* element = at->findChild<QLineEdit*>(QStringLiteral("33005"));
            shownGroup = group->text();
            shownElement = element->text();
            // Selecting the old text first makes the typed digits replace it. They are read as
            // hexadecimal, so 20 becomes 0x0020 and is listed as 0020.
            group->selectAll();
            QTest::keyClicks(group, QStringLiteral("20"));
            element->selectAll();
            QTest::keyClicks(element, QStringLiteral("13"));
            QTest::mouseClick(at->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        dialog.m_list->setCurrentRow(2);
        // 33072 is the Edit button; it opens the dialog for row 2, the pair 0028, 0008.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("33072")), Qt::LeftButton);
        after = Items(dialog.m_list);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    EXPECT_EQ(caption, QStringLiteral("Attribute Tag"));
    EXPECT_EQ(listed, (QStringList{"0018, 1063", "0018, 1065", "0028, 0008"}));
    EXPECT_EQ(shownGroup, QStringLiteral("28"));
    EXPECT_EQ(shownElement, QStringLiteral("8"));
    EXPECT_EQ(after, (QStringList{"0018, 1063", "0018, 1065", "0020, 0013"}));
    ASSERT_EQ(result, IDOK);
    auto edited = MakeEditedTag(dialog, QString());
    EXPECT_EQ(edited->GetValueByteArray(), QByteArray::fromHex("180063101800651020001300"));
    EXPECT_EQ(edited->GetVR(), QStringLiteral("AT"));

    // An element without a value has no row to select, so Insert Value must be enabled from the
    // start, unlike in a list that has values but no selection.
    CDicomTag fresh = MakeTag("AT", {}, 0x0028, 0x0009);
    MCDlgTagNumber empty(&fresh);
    bool insertEnabled = false;
    Drive(empty, [&] { return empty.DoModal(); }, [&] {
        auto* insert = empty.findChild<QPushButton*>(QStringLiteral("33073"));
        insertEnabled = insert->isEnabled();
        QTimer::singleShot(0, [&] {
            auto* at = qobject_cast<MCDlgTagAT*>(QApplication::activeModalWidget());
            ASSERT_NE(at, nullptr);
            // 7FE0 and 10 are stored with the low byte first, as E0 7F 10 00.
            for (auto [id, typed] : {std::pair{"33004", "7FE0"}, std::pair{"33005", "10"}}) {
                auto* edit = at->findChild<QLineEdit*>(QString::fromLatin1(id));
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(typed));
            }
            QTest::mouseClick(at->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        QTest::mouseClick(insert, Qt::LeftButton);
        QTest::mouseClick(empty.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    EXPECT_TRUE(insertEnabled);
    EXPECT_EQ(MakeEditedTag(empty, QString())->GetValueByteArray(), QByteArray::fromHex("e07f1000"));
    // The one recorder spans both dialogs, so neither run may have shown a message.
    EXPECT_EQ(shell.messages, QStringList());
}
