// Sequence item editing: finding, inserting and deleting elements in item n,
// lengths up the chain of parents, and re-encoding when an item's own
// (0008,0005) comes or goes.
#include "dicom/dicomheader.h"
#include "support/testsupport.h"
#include <memory>

namespace {

CDicomTag* Raw(uint16_t g, uint16_t e, const char* vr, const QByteArray& value)
{
    auto* t = new CDicomTag(g, e);
    t->SetVR(QString::fromLatin1(vr));
    t->SetValue(uint32_t(value.size()), value.constData());
    return t;
}

CDicomTag* Item(std::initializer_list<CDicomTag*> elements, bool undefined = false)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    if (undefined)
        item->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    for (CDicomTag* e : elements) {
        e->m_pParent = item;
        item->m_Items.push_back(e);
    }
    return item;
}

CDicomTag* Sequence(uint16_t g, uint16_t e, std::initializer_list<CDicomTag*> items, bool undefined = false)
{
    auto* s = new CDicomTag(g, e);
    s->SetVR(QStringLiteral("SQ"));
    if (undefined)
        s->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    for (CDicomTag* item : items)
        s->AddItem(item);
    return s;
}

uint32_t U32(const CDicomTag* t)
{
    const uint8_t* p = t->GetData();
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every defined length below element matches the encoded-length rules.
void ExpectLengthsConsistent(CDicomHeader& h, CDicomTag* element, const std::string& where)
{
    for (CDicomTag* child : element->m_Items)
        ExpectLengthsConsistent(h, child, where);
    const bool container = element->GetVR() == QLatin1String("SQ")
                        || (element->m_nGroup == 0xFFFE && element->m_nElement == 0xE000);
    if (!container || element->m_Value.IsUndefinedLength())
        return;
    uint32_t sum = 0;
    for (CDicomTag* child : element->m_Items)
        sum += h.MeasureElement(child);
    EXPECT_EQ(element->GetLength(), sum) << where << " (" << std::hex << element->m_nGroup << "," << element->m_nElement << ")";
}

// Defined lengths of every item below element, deepest first.
void Settle(CDicomHeader& h, CDicomTag* element)
{
    for (CDicomTag* child : element->m_Items)
        if (child)
            Settle(h, child);
    if (element->m_nGroup == 0xFFFE && element->m_nElement == 0xE000)
        h.UpdateItemLengths(element);
}

// A data set holding (0008,0005) and the sequence, with its lengths settled.
std::unique_ptr<CDicomHeader> DataSet(CDicomTag* sequence, const char* charset = "ISO_IR 100")
{
    auto h = std::make_unique<CDicomHeader>();
    h->InsertTag(std::unique_ptr<CDicomTag>(new CDicomTag(0x0008, 0x0005, charset)).get());
    h->AdoptTag(sequence);
    Settle(*h, sequence);
    return h;
}

}  // namespace

TEST(ItemEdit, FindTagInItem)
{
    std::unique_ptr<CDicomTag> s(Sequence(0x0008, 0x1115, {
        Item({Raw(0x0008, 0x1150, "UI", "1.2"), Raw(0x0020, 0x000E, "UI", "1.3")}),
        Item({}),
    }));
    s->m_Items.push_back(nullptr);
    EXPECT_EQ(FindTagInItem(s.get(), 0, 0x0020, 0x000E), s->GetItem(0)->m_Items[1]);
    EXPECT_EQ(FindTagInItem(s.get(), 0, 0x0020, 0x0010), nullptr);
    EXPECT_EQ(FindTagInItem(s.get(), 1, 0xFFFE, 0xE000), s->GetItem(1));   // an empty item answers for itself
    EXPECT_EQ(FindTagInItem(s.get(), 1, 0x0008, 0x1150), nullptr);
    EXPECT_EQ(FindTagInItem(s.get(), 2, 0x0008, 0x1150), nullptr);        // absent item
    EXPECT_EQ(FindTagInItem(s.get(), 3, 0x0008, 0x1150), nullptr);
    EXPECT_EQ(FindTagInItem(nullptr, 0, 0x0008, 0x1150), nullptr);
    s->m_Items.pop_back();
}

TEST(ItemEdit, InsertKeepsOrderAndLengthsUpTheChain)
{
    // Top-level sequence of defined length > item > nested sequence of
    // undefined length > item of defined length.
    CDicomTag* inner = Sequence(0x0040, 0xA730, {Item({Raw(0x0040, 0xA160, "UT", "abc ")})}, true);
    CDicomTag* seq = Sequence(0x0008, 0x1115, {
        Item({Raw(0x0008, 0x0000, "UL", QByteArray(4, '\0')), Raw(0x0008, 0x1150, "UI", "1.2"),
              Raw(0x0008, 0x1160, "IS", "1 "), inner}),
        Item({Raw(0x0010, 0x0010, "PN", "A^B ")}),
    });
    auto h = DataSet(seq);
    ExpectLengthsConsistent(*h, seq, "settled");
    const uint32_t before = seq->GetLength();
    const uint32_t itemBefore = seq->GetItem(0)->GetLength();

    // A new element takes its sorted place.
    EXPECT_TRUE(h->InsertTagInItem(seq, 0, Raw(0x0008, 0x1155, "UI", "1.2.3.4"), "ISO_IR 100"));
    const CDicomTagList& elements = seq->GetItem(0)->m_Items;
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[2]->GetTagKey(), 0x00081155u);
    EXPECT_EQ(elements[2]->m_pParent, seq->GetItem(0));
    EXPECT_EQ(seq->GetItem(0)->GetLength(), itemBefore + 16);
    EXPECT_EQ(seq->GetLength(), before + 16);
    EXPECT_EQ(U32(elements[0]), 8u + 4 + 8 + 8 + 8 + 2);   // the item's (0008,0000): 1150, 1155, 1160
    ExpectLengthsConsistent(*h, seq, "after insert");
    ASSERT_NE(h->FindTag(0x0008, 0x0000), nullptr);
    EXPECT_EQ(U32(h->FindTag(0x0008, 0x0000)), h->MeasureElement(h->FindTag(0x0008, 0x0005)) + h->MeasureElement(seq));

    // Same tag: replaced in place, lengths shrink by the difference.
    EXPECT_TRUE(h->InsertTagCopyInItem(seq, 0, std::unique_ptr<CDicomTag>(Raw(0x0008, 0x1155, "UI", "9")).get(), "ISO_IR 100"));
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[2]->GetValueByteArray(), QByteArray("9\0", 2));
    EXPECT_EQ(seq->GetLength(), before + 10);
    ExpectLengthsConsistent(*h, seq, "after replace");

    // Into the nested item: its sequence stays undefined, the items around are recomputed.
    EXPECT_TRUE(h->InsertTagInItem(inner, 0, Raw(0x0040, 0xA040, "CS", "TEXT"), "ISO_IR 100"));
    EXPECT_TRUE(inner->m_Value.IsUndefinedLength());
    EXPECT_EQ(inner->GetItem(0)->GetLength(), 12u + 4 + 8 + 4);
    ExpectLengthsConsistent(*h, seq, "after nested insert");

    // Item 3 of two: nothing inserted (the element is discarded).
    const uint32_t now = seq->GetLength();
    EXPECT_FALSE(h->InsertTagInItem(seq, 2, Raw(0x0010, 0x0020, "LO", "X1"), "ISO_IR 100"));
    EXPECT_FALSE(h->InsertTagInItem(nullptr, 0, Raw(0x0010, 0x0020, "LO", "X1"), "ISO_IR 100"));
    EXPECT_FALSE(h->InsertTagInItem(seq, 0, nullptr, "ISO_IR 100"));
    EXPECT_EQ(seq->GetLength(), now);
}

TEST(ItemEdit, DeleteRemovesAndAlwaysRecomputes)
{
    CDicomTag* seq = Sequence(0x0008, 0x1115, {
        Item({Raw(0x0008, 0x1150, "UI", "1.2"), Raw(0x0008, 0x1155, "UI", "1.2.3.4")}),
        Item({}),
    });
    auto h = DataSet(seq);
    // Stale lengths are put right even when nothing is removed.
    seq->GetItem(0)->m_Value.m_nLongLength = 1;
    seq->m_Value.m_nLongLength = 2;
    EXPECT_FALSE(h->DeleteTagInItem(seq, 0, 0x0010, 0x0010, "ISO_IR 100"));
    EXPECT_EQ(seq->GetItem(0)->m_Items.size(), 2u);
    ExpectLengthsConsistent(*h, seq, "nothing removed");

    EXPECT_TRUE(h->DeleteTagInItem(seq, 0, 0x0008, 0x1150, "ISO_IR 100"));
    ASSERT_EQ(seq->GetItem(0)->m_Items.size(), 1u);
    EXPECT_EQ(seq->GetItem(0)->GetLength(), 16u);
    ExpectLengthsConsistent(*h, seq, "removed");

    // An empty item is itself the element (FFFE,E000) of the sequence.
    EXPECT_TRUE(h->DeleteTagInItem(seq, 1, 0xFFFE, 0xE000, "ISO_IR 100"));
    EXPECT_EQ(seq->GetItemCount(), 1u);
    ExpectLengthsConsistent(*h, seq, "item removed");
    EXPECT_FALSE(h->DeleteTagInItem(seq, 1, 0xFFFE, 0xE000, "ISO_IR 100"));
    EXPECT_FALSE(h->DeleteTagInItem(nullptr, 0, 0x0008, 0x1155, "ISO_IR 100"));
}

TEST(ItemEdit, ItemCharacterSetKeepsBytesAndLabelInAgreement)
{
    // Latin-1 "Dübel" under ISO_IR 100; a nested item that inherits, and one
    // with its own Cyrillic set that must keep its bytes.
    const QByteArray latin("D\xFC" "bel", 5);
    const QByteArray utf8("D\xC3\xBC" "bel", 6);
    const QByteArray cyrillic("\xC4\xE0", 2);   // ISO_IR 144
    CDicomTag* nested = Sequence(0x0040, 0xA730, {
        Item({Raw(0x0008, 0x0104, "LO", latin)}),
        Item({Raw(0x0008, 0x0005, "CS", "ISO_IR 144"), Raw(0x0008, 0x0104, "LO", cyrillic)}),
    });
    CDicomTag* seq = Sequence(0x0008, 0x1115, {
        Item({Raw(0x0008, 0x0104, "LO", latin), Raw(0x0010, 0x4000, "LT", "  " + latin + "  "), nested}),
    });
    auto h = DataSet(seq);

    ASSERT_TRUE(h->InsertTagInItem(seq, 0, Raw(0x0008, 0x0005, "CS", "ISO_IR 192"), "ISO_IR 100"));
    CDicomTag* item = seq->GetItem(0);
    EXPECT_EQ(item->FindChild(0x0008, 0x0104)->GetValueByteArray(), utf8);
    // Leading blanks of LT are significant: only the trailing ones go.
    EXPECT_EQ(item->FindChild(0x0010, 0x4000)->GetValueByteArray(), "  " + utf8);
    EXPECT_EQ(nested->GetItem(0)->FindChild(0x0008, 0x0104)->GetValueByteArray(), utf8);
    EXPECT_EQ(nested->GetItem(1)->FindChild(0x0008, 0x0104)->GetValueByteArray(), cyrillic);
    EXPECT_EQ(nested->GetItem(1)->FindChild(0x0008, 0x0005)->GetValueByteArray(), QByteArray("ISO_IR 144"));
    ExpectLengthsConsistent(*h, seq, "after the set came");

    // Removing it again brings the texts back under the data set's set.
    ASSERT_TRUE(h->DeleteTagInItem(seq, 0, 0x0008, 0x0005, "ISO_IR 100"));
    EXPECT_EQ(item->FindChild(0x0008, 0x0005), nullptr);
    EXPECT_EQ(item->FindChild(0x0008, 0x0104)->GetValueByteArray(), latin + ' ');
    EXPECT_EQ(item->FindChild(0x0010, 0x4000)->GetValueByteArray(), "  " + latin + ' ');
    EXPECT_EQ(nested->GetItem(0)->FindChild(0x0008, 0x0104)->GetValueByteArray(), latin + ' ');
    EXPECT_EQ(nested->GetItem(1)->FindChild(0x0008, 0x0104)->GetValueByteArray(), cyrillic);
    ExpectLengthsConsistent(*h, seq, "after the set went");

    // The same set as the data set's: nothing is re-encoded.
    const QByteArray lt = item->FindChild(0x0010, 0x4000)->GetValueByteArray();
    ASSERT_TRUE(h->InsertTagInItem(seq, 0, Raw(0x0008, 0x0005, "CS", "ISO_IR 100"), "ISO_IR 100"));
    EXPECT_EQ(item->FindChild(0x0010, 0x4000)->GetValueByteArray(), lt);
}

TEST(ItemEdit, ReencodeTextValueByVR)
{
    struct Row { const char* vr; QByteArray value; QByteArray expected; bool changed; };
    const Row rows[] = {
        {"LT", "  lead\xE9  ", "  lead\xC3\xA9", true},
        {"ST", " x ", " x", true},
        {"UT", "\tkeep ", "\tkeep", true},
        {"LO", "  trim\xE9  ", "trim\xC3\xA9", true},
        {"PN", "   ", "   ", true},          // blanks only stay
        {"CS", "ISO\xE9", "ISO\xE9", false},   // not a coded text VR
        {"LO", "", "", false},
    };
    for (const Row& r : rows) {
        // A private tag: its VR comes from the element, not the dictionary.
        std::unique_ptr<CDicomTag> e(Raw(0x0009, 0x1010, r.vr, r.value));
        EXPECT_EQ(CDicomHeader::ReencodeTextValue(e.get(), "ISO_IR 100", "ISO_IR 192"), r.changed) << r.vr;
        QByteArray expected = r.expected;
        if (expected.size() % 2)
            expected += ' ';
        EXPECT_EQ(e->GetValueByteArray(), expected) << r.vr << " " << r.value.toStdString();
        if (QString::fromLatin1(r.vr) == QLatin1String("UT") && e->GetLength()) {
            EXPECT_EQ(e->m_Value.m_nShortLength, 0);
            EXPECT_EQ(e->m_Value.m_nLongLength, uint32_t(expected.size()));
        }
    }
}
