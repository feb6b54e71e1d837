// The binary number editors: the list of values, the single-value dialogs it
// opens, and the read-only list.
#include "valueedit/dlgtagnumber.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "valueedit/dataexchange.h"
#include "valuetest.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

using vlvaluetest::ClickOK;
using vlvaluetest::Drive;
using vlvaluetest::RecordingShell;

namespace {

CDicomTag MakeTag(const char* vr, const QByteArray& value, uint16_t g = 0x0028, uint16_t e = 0x0010)
{
    CDicomTag tag(g, e);
    tag.SetVR(QString::fromLatin1(vr));
    tag.SetValue(uint32_t(value.size()), value.constData());
    return tag;
}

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
    QTimer::singleShot(0, [typed, shown] {
        auto* single = qobject_cast<MCDlgTagSingleNumber*>(QApplication::activeModalWidget());
        ASSERT_NE(single, nullptr);
        if (shown)
            *shown = EditText(single->ValueEdit());
        if (!typed.isNull())
            SetEditText(single->ValueEdit(), typed);
        ClickOK(*single);
    });
}

}  // namespace

TEST(MCDlgTagNumber, ListsTheValuesByVR)
{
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
    bool insertEnabledWithoutSelection = true;
    Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        insertEnabledWithoutSelection = dialog.findChild<QWidget*>(QStringLiteral("33073"))->isEnabled();
        dialog.OnEditValue();   // nothing selected: nothing happens
        dialog.OnMoveFirst();
        dialog.m_list->setCurrentRow(1);
        AnswerNext(QString(), &shown);
        dialog.OnEditValue();
        afterEdit = Items(dialog.m_list);
        dialog.m_list->setCurrentRow(0);
        AnswerNext(QStringLiteral("7"));
        dialog.OnInsertValue();
        afterInsert = Items(dialog.m_list);
        dialog.m_list->setCurrentRow(2);
        dialog.OnMoveFirst();
        afterMove = Items(dialog.m_list);
        ClickOK(dialog);
    });
    EXPECT_FALSE(insertEnabledWithoutSelection);
    EXPECT_EQ(shown, QStringLiteral("40000"));
    EXPECT_EQ(afterEdit, (QStringList{"1", "40000"}));
    EXPECT_EQ(afterInsert, (QStringList{"1", "40000", "7"})) << "insert appends";
    EXPECT_EQ(afterMove, (QStringList{"7", "1", "40000"}));
    EXPECT_EQ(MakeEditedTag(dialog, QString())->GetValueByteArray(), QByteArray("\x07\x00\x01\x00\x40\x9C", 6));

    MCDlgTagNumber emptied(&tag);
    Drive(emptied, [&] { return emptied.DoModal(); }, [&] {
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
        RecordingShell shell;
        CDicomTag tag(0x0018, 0x1020);
        tag.SetVR(QString::fromLatin1(c.vr));
        auto dialog = CreateNumberDialog(&tag, nullptr);
        ASSERT_TRUE(dialog);
        const int result = Drive(*dialog, [&] { return dialog->DoModal(); }, [&] {
            SetEditText(dialog->ValueEdit(), QString::fromLatin1(c.typed));
            ClickOK(*dialog);
        });
        EXPECT_EQ(result, c.result) << c.vr << " " << c.typed;
        EXPECT_EQ(shell.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList())
            << c.vr << " " << c.typed;
        if (result == IDOK) {
            EXPECT_EQ(dialog->ValueBytes(), c.bytes) << c.vr << " " << c.typed;
        }
    }
}

TEST(MCDlgTagNumberSmall, SplitsISAndDSValues)
{
    const struct {
        const char* vr;
        QByteArray value;
        QStringList items;
        const char* caption;
    } cases[] = {
        {"DS", " 1.5\\2.5 ", {"1.5", "2.5"}, "Desimal String"},
        {"DS", "1\\\\3 ", {"1", "", "3"}, "Desimal String"},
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
    CDicomTag text = MakeTag("LO", "A");
    EXPECT_EQ(MCDlgTagNumberSmall(&text).DoModal(), -1);
}
