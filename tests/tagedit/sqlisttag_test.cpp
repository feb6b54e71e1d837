// The sequence item editor: blocks and their lengths, nested levels on copies, the character
// set of each item, the deletion walk, viewing mode; and the dialog in both modes on screen.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "dicom/dicomfile.h"
#include "support/qtapptest.h"
#include "tagedit/dlgsqlisttag.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"

namespace {

using vltagtest::Answer;
using vltagtest::FakeFactory;
using vltagtest::Yes;

// One fixture read whole, and a copy of its (0008,1115) for an editing level to work on.
struct SequenceUnderEdit {
    explicit SequenceUnderEdit(const char* file)
    {
        loaded = data.OpenAndDecode(vltagtest::EditorFixtures().file(file), false);
        if (CDicomTag* seq = data.FindTag(0x0008, 0x1115)) copy = std::make_unique<CDicomTag>(*seq);
    }
    CDicomFile data;
    bool loaded = false;
    std::unique_ptr<CDicomTag> copy;
};

QString RowValue(const MCTagListModel& list, uint16_t group, uint16_t element)
{
    const int row = list.FindRow(group, element);
    return row < 0 ? QString() : list.RowTexts(row).value(kTagColValue);
}

// "1", "2", "3" pick the items; deleting the last of a defined-length sequence shrinks it by
// that item's size as the file gave it (8 bytes of item header and its length).
TEST(SequenceEditor, DeleteBlockShrinksADefinedSequence)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    FakeFactory f;
    MCSQItemEditor editor(&s.data, QString(), true);
    editor.SetSequence(s.copy.get());
    ASSERT_EQ(editor.ItemCount(), 3);
    editor.SelectItem(1);
    EXPECT_EQ(RowValue(editor.List(), 0x0008, 0x103E), QStringLiteral("Second"));

    const uint32_t before = s.copy->m_Value.m_nLongLength;
    const uint32_t third = s.copy->GetItem(2)->m_Value.m_nLongLength;
    editor.SelectItem(2);
    EXPECT_FALSE(editor.DeleteBlock(f, nullptr));   // answered No
    EXPECT_EQ(editor.ItemCount(), 3);
    f.onAsk = Yes();
    ASSERT_TRUE(editor.DeleteBlock(f, nullptr));
    EXPECT_EQ(editor.ItemCount(), 2);
    EXPECT_EQ(s.copy->m_Value.m_nLongLength, before - 8 - third);
    EXPECT_EQ(editor.SelectedItem(), 0);
    EXPECT_EQ(RowValue(editor.List(), 0x0008, 0x103E), QStringLiteral("S\u00e8rie \u00fcn"));
}

// A new block takes the first block's length kind; with no block the SQ Size dialog decides,
// and its Cancel abandons. The new block is shown as one blank row.
TEST(SequenceEditor, InsertBlockFollowsTheFirstBlock)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("undefined.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    FakeFactory f;
    MCSQItemEditor editor(&s.data, QString(), true);
    editor.SetSequence(s.copy.get());
    ASSERT_TRUE(editor.InsertBlock(f, nullptr));
    EXPECT_FALSE(f.calls.contains(QStringLiteral("sqsize")));
    ASSERT_EQ(editor.ItemCount(), 4);
    EXPECT_TRUE(s.copy->GetItem(3)->m_Value.IsUndefinedLength());
    EXPECT_EQ(editor.SelectedItem(), 3);
    EXPECT_EQ(editor.List().RowCount(), 1);
    EXPECT_FALSE(editor.List().RowTag(0, nullptr, nullptr));

    CDicomTag empty(0x0008, 0x1115);
    empty.m_Value.m_nLongLength = 0;
    MCSQItemEditor fresh(&s.data, QString(), true);
    fresh.SetSequence(&empty);
    EXPECT_FALSE(fresh.InsertBlock(f, nullptr));   // SQ Size cancelled
    EXPECT_EQ(fresh.ItemCount(), 0);
    f.onSQSize = [](int* size) {
        *size = 0;
        return true;
    };
    ASSERT_TRUE(fresh.InsertBlock(f, nullptr));
    ASSERT_EQ(fresh.ItemCount(), 1);
    EXPECT_FALSE(empty.GetItem(0)->m_Value.IsUndefinedLength());
    EXPECT_EQ(empty.m_Value.m_nLongLength, 8u);   // one empty item of defined length
}

// A nested level works on a copy: its Cancel leaves the parent's item as it was, its OK puts
// the edited copy there.
TEST(SequenceEditor, NestedLevelCancelDiscardsAndOkKeeps)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    const CDicomTag original(*s.copy->GetItem(0)->FindChild(0x0008, 0x1140));
    FakeFactory f;
    int answer = IDCANCEL;
    f.onSequence = [&](CDicomHeader* owner, CDicomTag* nested, const QString& charset, bool editable) {
        EXPECT_TRUE(editable);
        MCSQItemEditor level(owner, charset, editable);
        level.SetSequence(nested);
        level.SelectItem(0);
        f.onValue = Answer(QStringLiteral("9.8.7"));
        EXPECT_GE(level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x1155)}), 0);
        level.SelectItem(1);
        f.onAsk = Yes();
        level.DeleteBlock(f, nullptr);
        return answer;
    };
    MCSQItemEditor editor(&s.data, QString(), true);
    editor.SetSequence(s.copy.get());
    editor.SelectItem(0);
    const int row = editor.List().FindRow(0x0008, 0x1140);
    ASSERT_GE(row, 0);
    editor.EditRow(f, nullptr, {row});
    EXPECT_TRUE(TagsEqual(s.copy->GetItem(0)->FindChild(0x0008, 0x1140), &original));

    answer = IDOK;
    editor.EditRow(f, nullptr, {editor.List().FindRow(0x0008, 0x1140)});
    const CDicomTag* kept = s.copy->GetItem(0)->FindChild(0x0008, 0x1140);
    ASSERT_EQ(kept->GetItemCount(), 1u);
    EXPECT_EQ(kept->GetItem(0)->FindChild(0x0008, 0x1155)->GetValueText(), QStringLiteral("9.8.7"));
    // The item holding the nested sequence measures what it now holds.
    const uint32_t itemLength = s.copy->GetItem(0)->m_Value.m_nLongLength;
    EXPECT_EQ(itemLength + 8, s.data.GetEncodedLength(s.copy->GetItem(0)));
}

// Item 1 has its own (0008,0005), item 2 none: item 2's texts go under the caller's set
// whether or not item 1 was shown first; deleting item 1's (0008,0005) re-encodes its texts
// into the caller's set, which is then in force.
TEST(SequenceEditor, EachItemUsesItsOwnCharacterSet)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    FakeFactory f;
    MCSQItemEditor editor(&s.data, QStringLiteral("ISO_IR 192"), true);
    editor.SetSequence(s.copy.get());
    editor.SelectItem(0);
    EXPECT_EQ(editor.CurrentCharset().trimmed(), QStringLiteral("ISO_IR 100"));
    editor.EditRow(f, nullptr, {editor.List().FindRow(0x0008, 0x103E)});   // cancelled
    editor.SelectItem(1);
    EXPECT_EQ(editor.CurrentCharset(), QStringLiteral("ISO_IR 192"));
    editor.EditRow(f, nullptr, {editor.List().FindRow(0x0008, 0x103E)});
    ASSERT_EQ(f.charsets.size(), 2);
    EXPECT_EQ(f.charsets[0].trimmed(), QStringLiteral("ISO_IR 100"));
    EXPECT_EQ(f.charsets[1], QStringLiteral("ISO_IR 192"));

    editor.SelectItem(0);
    f.onAsk = Yes();
    ASSERT_TRUE(editor.DeleteRows(f, nullptr, {editor.List().FindRow(0x0008, 0x0005)}));
    const CDicomTag* text = s.copy->GetItem(0)->FindChild(0x0008, 0x103E);
    EXPECT_EQ(text->GetValueByteArray(), QByteArray("S\xc3\xa8rie \xc3\xbcn"));
    EXPECT_EQ(editor.CurrentCharset(), QStringLiteral("ISO_IR 192"));
}

// The walk over the selected rows stops at the first that may not be deleted.
TEST(SequenceEditor, DeleteStopsAtTheFirstProtectedRow)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    s.data.InsertTagInItem(s.copy.get(), 1, new CDicomTag(0x0028, 0x0010, 2, "\x10\x00"), QString());
    s.data.InsertTagInItem(s.copy.get(), 1, new CDicomTag(0x0028, 0x0030, QStringLiteral("1\\1"), QString()), QString());
    FakeFactory f;
    f.onAsk = Yes();
    MCSQItemEditor editor(&s.data, QString(), true);
    editor.SetSequence(s.copy.get());
    editor.SelectItem(1);
    const MCTagListModel& list = editor.List();
    ASSERT_TRUE(editor.DeleteRows(f, nullptr, {list.FindRow(0x0008, 0x1150), list.FindRow(0x0028, 0x0010),
                                               list.FindRow(0x0028, 0x0030)}));
    const CDicomTag* item = s.copy->GetItem(1);
    EXPECT_EQ(item->FindChild(0x0008, 0x1150), nullptr);
    EXPECT_NE(item->FindChild(0x0028, 0x0010), nullptr);
    EXPECT_NE(item->FindChild(0x0028, 0x0030), nullptr);
    EXPECT_EQ(editor.SelectedItem(), 0);
}

// Viewing: a nested sequence opens read-only (an empty one says so), binary values go to the
// read-only hex editor, binary numbers to the number list, texts nowhere; nothing changes.
TEST(SequenceEditor, ViewingOpensReadOnlyViewers)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    CDicomTag* seq = s.copy.get();
    s.data.InsertTagInItem(seq, 1, new CDicomTag(0x0008, 0x1140), QString());   // an empty sequence
    s.data.InsertTagInItem(seq, 1, new CDicomTag(0x0009, 0x1003, 4, "\x01\x02\x03\x04"), QString());
    s.data.InsertTagInItem(seq, 1, new CDicomTag(0x0028, 0x0010, 2, "\x10\x00"), QString());
    const CDicomTag before(*seq);
    FakeFactory f;
    MCSQItemEditor editor(&s.data, QString(), false);
    editor.SetSequence(seq);
    editor.SelectItem(0);
    editor.ViewRow(f, nullptr, editor.List().FindRow(0x0008, 0x1140));
    editor.SelectItem(1);
    const MCTagListModel& list = editor.List();
    for (uint16_t e : {uint16_t(0x1140), uint16_t(0x103E)}) editor.ViewRow(f, nullptr, list.FindRow(0x0008, e));
    editor.ViewRow(f, nullptr, list.FindRow(0x0009, 0x1003));
    editor.ViewRow(f, nullptr, list.FindRow(0x0028, 0x0010));
    EXPECT_EQ(f.calls, QStringList({QStringLiteral("sequence view"), QStringLiteral("message The sequence is empty    "),
                                    QStringLiteral("hexview "), QStringLiteral("numbers US")}));
    EXPECT_TRUE(TagsEqual(seq, &before));
    EXPECT_EQ(editor.ButtonStates({0}), TagButtonStates{});
}

// Editing shows OK, Cancel and the tag and block buttons; viewing only "Close". Choosing "2"
// lists the second block.
TEST(SequenceEditorDialog, ShowsTheModesButtons)
{
    REQUIRE_EDITOR_FIXTURES();
    SequenceUnderEdit s("base.dcm");
    ASSERT_TRUE(s.loaded && s.copy);
    FakeFactory f;
    for (bool editable : {true, false}) {
        MCDlgSQListTag dialog(&s.data, QString(), nullptr, editable, f);
        dialog.SetSequence(s.copy.get());
        dialog.show();
        QApplication::processEvents();
        QComboBox* combo = dialog.BlockCombo();
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(2), QStringLiteral("3"));
        combo->setCurrentIndex(1);
        EXPECT_EQ(dialog.List()->GetItemText(dialog.List()->Model().FindRow(0x0008, 0x103E), kTagColValue),
                  QStringLiteral("Second"));
        auto* ok = dialog.findChild<QPushButton*>(QString::number(IDOK));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), editable ? QStringLiteral("OK") : QStringLiteral("Close"));
        for (int id : {IDCANCEL, int(MCDlgSQListTag::IDC_EDIT_TAG), int(MCDlgSQListTag::IDC_DELETE_TAG),
                       int(MCDlgSQListTag::IDC_INSERT_TAG), int(MCDlgSQListTag::IDC_DELETE_BLOCK),
                       int(MCDlgSQListTag::IDC_INSERT_BLOCK)})
            EXPECT_EQ(dialog.findChild<QPushButton*>(QString::number(id))->isVisible(), editable) << id;
        vltagtest::SaveScreenshot(&dialog, editable ? "sqlisttag-editing.png" : "sqlisttag-viewing.png");
    }
}

}  // namespace
