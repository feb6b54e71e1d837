// Editing a data set: sorted inserts, group-length upkeep, encoded lengths,
// character-set re-encoding, the copy; VOI LUT access and ultrasound regions.
#include "bytebuilder.h"
#include "dicom/dicomheader.h"
#include "dicomfixtures.h"
#include "platform/memory.h"
#include <cstring>

using namespace vlfix;

namespace {

CDicomTag Text(uint16_t g, uint16_t e, const char* value)
{
    return CDicomTag(g, e, value);
}

// Returns 0xFFFFFFFF when the group has no length element, so an absent length cannot pass for a
// length of 0.
uint32_t GroupLength(const CDicomHeader& h, uint16_t group)
{
    const CDicomTag* t = h.FindTag(group, 0x0000);
    return t ? t->GetUnsignedValue() : 0xFFFFFFFFu;
}

// A key holds the group in the upper 16 bits and the element in the lower, so ascending keys mean
// tag order.
std::vector<uint32_t> Keys(const CDicomHeader& h)
{
    std::vector<uint32_t> keys;
    for (const CDicomTag* t : h)
        keys.push_back(t->GetTagKey());
    return keys;
}

// An item holding copies of the elements; a sequence holding the items.
CDicomTag* Item(std::initializer_list<CDicomTag*> elements, uint32_t length = 0)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    item->m_Value.Free();
    // Set after Free(), so that clearing the value cannot undo the requested length. 0xFFFFFFFF
    // stands for an undefined length.
    item->m_Value.m_nLongLength = length;
    // The pointers themselves go into the item. EncodedLengthsOfNestedSequences depends on this
    // when it changes an item it has already nested and expects the outer sequence to follow.
    for (CDicomTag* e : elements)
        item->AddItem(e);
    return item;
}

CDicomTag* Sequence(uint16_t g, uint16_t e, std::initializer_list<CDicomTag*> items, uint32_t length = 0)
{
    auto* s = new CDicomTag(g, e);
    // The VR is set explicitly, so the element counts as a sequence whatever the constructor chose
    // for the tag.
    s->SetVR("SQ");
    s->m_Value.Free();
    s->m_Value.m_nLongLength = length;
    for (CDicomTag* i : items)
        s->AddItem(i);
    return s;
}

}  // namespace

TEST(Edit, InsertKeepsOrderAndGroupLength)
{
    CDicomHeader h;
    CDicomTag name = Text(0x0010, 0x0010, "Doe^J");
    CDicomTag birth = Text(0x0010, 0x0030, "19700101");
    // The birth date goes in before the name, and the ID last, so the sorted result cannot come
    // from the insertion order.
    ASSERT_TRUE(h.InsertTag(&birth));
    ASSERT_TRUE(h.InsertTag(&name));
    CDicomTag id = Text(0x0010, 0x0020, "ID1");
    ASSERT_TRUE(h.InsertTag(&id));
    EXPECT_EQ(Keys(h), (std::vector<uint32_t>{0x00100000, 0x00100010, 0x00100020, 0x00100030}));
    // 12 bytes of header-less value: 6 + 4 + 8 plus 8 bytes of header each.
    EXPECT_EQ(GroupLength(h, 0x0010), 6u + 8 + 4 + 8 + 8 + 8);
    const CDicomTag* gl = h.FindTag(0x0010, 0x0000);
    EXPECT_EQ(gl->m_Value.m_nShortLength, 4u);   // explicit VR: the 16-bit field

    // Replacing keeps the place and takes the new value.
    CDicomTag other = Text(0x0010, 0x0020, "LONGER-ID");
    // Replacing writes into the existing element, so a pointer obtained earlier stays usable.
    // AdoptTag behaves differently, as AdoptAndInsertCopy shows.
    CDicomTag* held = h.FindTag(0x0010, 0x0020);
    ASSERT_TRUE(h.InsertTag(&other));
    EXPECT_EQ(h.FindTag(0x0010, 0x0020), held);
    // Nine characters get a trailing blank to reach an even length. The group grows from 42 to 48
    // bytes, as the ID goes from 4 to 10.
    EXPECT_EQ(held->GetValueByteArray(), QByteArray("LONGER-ID "));
    EXPECT_EQ(GroupLength(h, 0x0010), 6u + 8 + 10 + 8 + 8 + 8);

    // Deleting the group length itself recomputes nothing; the last element of a group takes it along.
    EXPECT_TRUE(h.DeleteTag(0x0010, 0x0000));
    EXPECT_EQ(h.FindTag(0x0010, 0x0000), nullptr);
    EXPECT_TRUE(h.DeleteTag(0x0010, 0x0010));
    // Deleting an ordinary element brings back the group length removed just before, since upkeep
    // runs for the group as long as it has elements.
    EXPECT_NE(h.FindTag(0x0010, 0x0000), nullptr);
    EXPECT_TRUE(h.DeleteTag(0x0010, 0x0020));
    EXPECT_TRUE(h.DeleteTag(0x0010, 0x0030));
    EXPECT_EQ(h.GetTagCount(), 0u);
    // From here on the set is empty: an absent tag, an index past the end and null pointers are
    // all answered with false.
    EXPECT_FALSE(h.DeleteTag(0x0010, 0x0030));
    EXPECT_FALSE(h.DeleteTagAt(0));
    EXPECT_FALSE(h.InsertTag(nullptr));
    EXPECT_FALSE(h.AdoptTag(nullptr));

    // Without kept group lengths the element is removed instead.
    h.InsertTag(&name);
    // The insert above still ran with upkeep on and created (0010,0000). The next insert into the
    // group is what takes it out.
    h.m_bKeepGroupLengths = false;
    h.InsertTag(&id);
    EXPECT_EQ(h.FindTag(0x0010, 0x0000), nullptr);
}

TEST(Edit, MetaGroupLengthIsRefreshedButNotCreated)
{
    CDicomHeader h;
    // Even with upkeep off, an existing (0002,0000) must follow its group; the switch only
    // prevents one from being made.
    h.m_bKeepGroupLengths = false;
    h.m_bHasMeta = true;
    h.m_bExplicitVR = false;
    CDicomTag ts = Text(0x0002, 0x0010, "1.2.840.10008.1.2");
    h.InsertTag(&ts);
    EXPECT_EQ(h.FindTag(0x0002, 0x0000), nullptr);
    CDicomTag gl(0x0002, 0x0000);
    // The raw insert puts an element without a value in place; the ordinary insert that follows
    // fills it in.
    h.InsertTagRaw(&gl);
    CDicomTag uid = Text(0x0002, 0x0003, "1.2.3");
    h.InsertTag(&uid);
    // The UIDs have 17 and 5 characters and are padded to 18 and 6. With two 8-byte headers that
    // makes 40.
    EXPECT_EQ(GroupLength(h, 0x0002), 18u + 8 + 6 + 8);
    // The meta group is explicit VR whatever the data set uses, so the length sits in the 16-bit
    // field although m_bExplicitVR is false.
    EXPECT_EQ(h.FindTag(0x0002, 0x0000)->m_Value.m_nShortLength, 4u);

    // An implicit-VR set without meta holds a new group length in the 32-bit field.
    CDicomHeader bare;
    bare.m_bExplicitVR = false;
    CDicomTag name = Text(0x0010, 0x0010, "Doe");
    bare.InsertTag(&name);
    EXPECT_EQ(bare.FindTag(0x0010, 0x0000)->m_Value.m_nLongLength, 4u);
    EXPECT_EQ(bare.FindTag(0x0010, 0x0000)->m_Value.m_nShortLength, 0u);
    EXPECT_EQ(GroupLength(bare, 0x0010), 4u + 8);
}

TEST(Edit, CharacterSetChangeReencodesTexts)
{
    CDicomHeader h;
    const char latin[] = {'R', 'e', 'n', char(0xE9), 0};
    // The length 4 is passed explicitly and leaves out the terminating zero. There is no
    // (0008,0005) yet, and the byte 0xE9 is later converted as Latin-1.
    CDicomTag name(0x0010, 0x0010, 4, latin);
    h.InsertTag(&name);
    QByteArray longText(200, 'a');
    longText[100] = char(0xE9);
    // 200 characters with one accented letter become 201 bytes in UTF-8 and 202 after padding.
    CDicomTag comment(0x0020, 0x4000, uint32_t(longText.size()), longText.constData());
    h.InsertTag(&comment);
    // An item with its own character set keeps it.
    auto* own = Item({new CDicomTag(0x0008, 0x0005, "ISO_IR 100"), new CDicomTag(0x0008, 0x0104, 4, latin)});
    auto* plain = Item({new CDicomTag(0x0008, 0x0104, 4, latin)});
    std::unique_ptr<CDicomTag> seq(Sequence(0x0008, 0x2218, {own, plain}, 0xFFFFFFFF));
    h.InsertTag(seq.get());
    CDicomTag groupZero(0x0008, 0x0000);
    h.InsertTag(&groupZero);   // no re-encoding from a group length

    CDicomTag utf8(0x0008, 0x0005, "ISO_IR 192");
    ASSERT_TRUE(h.InsertTag(&utf8));
    // The accented letter becomes C3 A9, which makes five bytes, and 20 is the padding blank. The
    // group length must follow: 6 + 8 = 14.
    EXPECT_EQ(h.FindTag(0x0010, 0x0010)->GetValueByteArray().toHex(), QByteArray("52656ec3a920"));
    EXPECT_EQ(GroupLength(h, 0x0010), 6u + 8);
    const QByteArray comment8 = h.FindTag(0x0020, 0x4000)->GetValueByteArray();
    EXPECT_EQ(comment8.size(), 202);
    EXPECT_EQ(comment8.mid(100, 2).toHex(), QByteArray("c3a9"));
    const CDicomTag* s = h.FindTag(0x0008, 0x2218);
    // The item under its own ISO_IR 100 keeps its Latin-1 bytes with its label.
    EXPECT_EQ(s->GetItem(0)->FindChild(0x0008, 0x0104)->GetValueByteArray().toHex(), QByteArray("52656ee9"));
    EXPECT_EQ(s->GetItem(1)->FindChild(0x0008, 0x0104)->GetValueByteArray().toHex(), QByteArray("52656ec3a920"));
    EXPECT_EQ(s->GetItem(0)->FindChild(0x0008, 0x0005)->GetValueByteArray(), QByteArray("ISO_IR 100"));

    // From UTF-8 to Cyrillic: the item under ISO_IR 100 is left as it is; the plain
    // item's "\xC3\xA9" is one character, absent from ISO 8859-5: one replacement byte.
    CDicomTag cyrillic(0x0008, 0x0005, "ISO_IR 144");
    ASSERT_TRUE(h.InsertTag(&cyrillic));
    EXPECT_EQ(h.FindTag(0x0008, 0x2218)->GetItem(0)->FindChild(0x0008, 0x0005)->GetValueByteArray(),
              QByteArray("ISO_IR 100"));
    EXPECT_EQ(h.FindTag(0x0008, 0x2218)->GetItem(0)->FindChild(0x0008, 0x0104)->GetValueByteArray().toHex(),
              QByteArray("52656ee9"));
    // Three letters and one replacement make 4, so the old padding blank is gone too. Replacing
    // each UTF-8 byte separately would give 5 bytes, padded to 6.
    EXPECT_EQ(h.FindTag(0x0008, 0x2218)->GetItem(1)->FindChild(0x0008, 0x0104)->GetLength(), 4u);
}

TEST(Edit, EncodedLengthsOfNestedSequences)
{
    CDicomHeader h;   // explicit VR
    CDicomTag* emptyItem = Item({}, 0xFFFFFFFF);
    CDicomTag* inner = Sequence(0x0040, 0xA730, {emptyItem}, 0xFFFFFFFF);
    CDicomTag* outerItem = Item({inner}, 0);
    std::unique_ptr<CDicomTag> outer(Sequence(0x0040, 0xA731, {outerItem}, 0));
    // An empty item of undefined length takes 8 bytes of header and 8 of delimiter. Around it come
    // the 12-byte sequence header and the 8-byte sequence delimiter, 36 in all.
    EXPECT_EQ(h.MeasureElement(inner), 12u + 16 + 8);
    EXPECT_EQ(h.MeasureItem(outerItem), 8u + 36);
    EXPECT_EQ(outerItem->m_Value.m_nLongLength, 0u);   // measuring stores nothing
    // GetItemLength returns the size with the item header, 44, but stores the length without it,
    // 36. That is the difference from MeasureItem, which leaves the item alone.
    EXPECT_EQ(h.GetItemLength(outerItem), 44u);
    EXPECT_EQ(outerItem->m_Value.m_nLongLength, 36u);
    EXPECT_EQ(h.GetItemsLength(outer.get()), 44u);
    // Lengths up the chain from an edited element.
    outerItem->AddItem(new CDicomTag(0x0040, 0xA040, "TEXT"));
    // Starts at the changed item and works outward. The new element adds 8 + 4 bytes, so the item
    // holds 48 and the sequence 8 + 48 = 56.
    h.UpdateItemLengths(outerItem);
    EXPECT_EQ(outerItem->m_Value.m_nLongLength, 36u + 12);
    EXPECT_EQ(outer->m_Value.m_nLongLength, 8u + 48);
    EXPECT_EQ(h.MeasureElement(outer.get()), 12u + 56);
    // Implicit VR: 8-byte headers everywhere.
    h.m_bExplicitVR = false;
    EXPECT_EQ(h.MeasureElement(inner), 8u + 16 + 8);
    // An element without VR and an oversized short-length value take 12 bytes in explicit VR.
    h.m_bExplicitVR = true;
    // With the VR cleared the element needs the long header form: 12 + 4 = 16.
    CDicomTag unknown(0x0009, 0x1001, 4, "abcd");
    unknown.m_VR.Clear();
    EXPECT_EQ(h.MeasureElement(&unknown), 16u);
    // 70000 does not fit the 16-bit length field, whose largest value is 65535, so the 12-byte
    // header applies here too.
    QByteArray big(70000, 'x');
    CDicomTag bigLO(0x0008, 0x0104, uint32_t(big.size()), big.constData());
    EXPECT_EQ(h.MeasureElement(&bigLO), 70012u);
}

TEST(Edit, GroupLengthsMatchDcmconv)
{
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeFixture(dir.file("a.dcm")));
    // Defined lengths without group lengths, and the same with dcmtk's group lengths.
    ASSERT_TRUE(RunOk("dcmconv", {"+te", "+e", "-g", dir.file("a.dcm"), dir.file("nog.dcm")}));
    ASSERT_TRUE(RunOk("dcmconv", {"+te", "+e", "+g", dir.file("a.dcm"), dir.file("g.dcm")}));
    for (bool implicitVR : {false, true}) {
        SCOPED_TRACE(implicitVR ? "implicit" : "explicit");
        QString nog = dir.file("nog.dcm"), g = dir.file("g.dcm");
        if (implicitVR) {
            ASSERT_TRUE(RunOk("dcmconv", {"+ti", "+e", "-g", nog, dir.file("nogi.dcm")}));
            ASSERT_TRUE(RunOk("dcmconv", {"+ti", "+e", "+g", nog, dir.file("gi.dcm")}));
            // Both implicit files are converted from the explicit one without group lengths, so
            // the names are switched only after the two conversions.
            nog = dir.file("nogi.dcm");
            g = dir.file("gi.dcm");
        }
        CDicomHeader ours, theirs;
        ASSERT_TRUE(ours.Read(nog));
        ASSERT_TRUE(theirs.Read(g));
        ours.m_bKeepGroupLengths = true;
        // dcmtk puts group lengths into the items as well.
        for (CDicomTag* t : ours)
            if (t->GetVR() == QLatin1String("SQ"))
                ours.AddItemGroupLengths(t);
        // The groups come from dcmtk's file, so a group we would have missed is still checked. The
        // meta group is left out.
        std::vector<uint16_t> groups;
        for (const CDicomTag* t : theirs)
            if (t->m_nElement == 0 && t->m_nGroup != 0x0002)
                groups.push_back(t->m_nGroup);
        // Guards against a file without group lengths, for which the loop below would check
        // nothing.
        ASSERT_GT(groups.size(), 4u);
        for (uint16_t group : groups) {
            // The group lengths inside the items have to exist by now: they lengthen the sequences
            // and so count toward the enclosing group.
            ours.UpdateGroupLength(group);
            EXPECT_EQ(GroupLength(ours, group), GroupLength(theirs, group)) << std::hex << group;
        }
        // Sequence and item lengths as dcmtk wrote them.
        for (const CDicomTag* t : theirs) {
            if (t->GetVR() != QLatin1String("SQ"))
                continue;
            CDicomTag* mine = ours.FindTag(t->m_nGroup, t->m_nElement);
            ASSERT_NE(mine, nullptr);
            // dcmtk's figure is the value alone, ours includes the header. A sequence header is 8
            // bytes in implicit VR and 12 in explicit VR; an item header is 8 in both.
            EXPECT_EQ(ours.GetEncodedLength(mine), t->GetFileValueLength() + (implicitVR ? 8u : 12u));
            for (size_t i = 0; i < t->GetItemCount(); ++i)
                EXPECT_EQ(ours.GetItemLength(mine->GetItem(i)), t->GetItem(i)->GetFileValueLength() + 8);
        }
    }
}

TEST(Edit, CopyDerivesModuleAndDropsFrames)
{
    vlbytes::Bytes d;
    vlbytes::ImageStart(d, 4, 4, 8, "2").el(0x7FE0, 0x0010, "OB", QByteArray(32, 'p'));
    // The pixel value is two frames of 4 x 4 bytes, 32 in all. The four bytes TAIL follow the data
    // set and are kept as trailing bytes.
    const QByteArray file = vlbytes::Part10(d.b, "1.2.840.10008.1.2.1") + QByteArray("TAIL");
    CDicomHeader h;
    ASSERT_TRUE(h.ReadFromMemory(reinterpret_cast<const uint8_t*>(file.constData()), uint64_t(file.size())));
    // Data read from memory has no file behind it, so the path is set by hand to see that the copy
    // carries it over.
    h.SetFilePath("/tmp/x/a.dcm");
    CDicomHeader copy(h);
    EXPECT_EQ(copy.GetTagCount(), h.GetTagCount());
    const CDicomTag* pixels = copy.FindTag(0x7FE0, 0x0010);
    ASSERT_NE(pixels, nullptr);
    const auto* frames = dynamic_cast<const CDicomTag7FE0*>(pixels);
    // The element itself stays in the copy, but without frames: either as a plain tag or as a
    // pixel tag with no fragments.
    EXPECT_TRUE(!frames || frames->GetFragmentCount() == 0);
    EXPECT_EQ(copy.m_nRows, 4u);
    EXPECT_EQ(copy.m_nFrames, 2u);
    EXPECT_EQ(copy.GetFilePath(), QLatin1String("/tmp/x/a.dcm"));
    ASSERT_EQ(copy.m_nTrailingLength, 4u);
    // The copy needs its own buffer with the same content; a shared pointer would tie it to the
    // lifetime of the source.
    EXPECT_NE(copy.m_pTrailingBytes, h.m_pTrailingBytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(copy.m_pTrailingBytes), 4), QByteArray("TAIL"));
    EXPECT_EQ(QByteArray(copy.m_szPrefix), QByteArray("DICM"));
    EXPECT_EQ(copy.m_nContentKind, kContentUnknown);
}

TEST(Edit, AdoptAndInsertCopy)
{
    CDicomHeader h;
    CDicomTag a = Text(0x0010, 0x0020, "A");
    // A tag on the stack can only be inserted as a copy.
    h.InsertTagCopy(&a);
    auto* b = new CDicomTag(0x0010, 0x0020, "BB");
    ASSERT_TRUE(h.AdoptTag(b));
    // The header now holds this very object in place of the old element, so the test must not
    // delete it.
    EXPECT_EQ(h.FindTag(0x0010, 0x0020), b);
    auto* c = new CDicomTag(0x0008, 0x0060, "CT");
    ASSERT_TRUE(h.AdoptTag(c));
    EXPECT_EQ(h.GetTagAt(0), h.FindTag(0x0008, 0x0000));
    EXPECT_EQ(Keys(h), (std::vector<uint32_t>{0x00080000, 0x00080060, 0x00100000, 0x00100020}));
}

TEST(Edit, GroupLengthsInsideItems)
{
    CDicomHeader h;
    auto* item = Item({new CDicomTag(0x0008, 0x0100, "AB"), new CDicomTag(0x0010, 0x0010, "Doe")});
    std::unique_ptr<CDicomTag> seq(Sequence(0x0008, 0x1140, {item}, 0xFFFFFFFF));
    h.AddItemGroupLengths(seq.get());
    ASSERT_NE(item->FindChild(0x0008, 0x0000), nullptr);
    EXPECT_EQ(item->FindChild(0x0008, 0x0000)->GetUnsignedValue(), 10u);
    EXPECT_EQ(item->FindChild(0x0010, 0x0000)->GetUnsignedValue(), 12u);
    EXPECT_EQ(item->GetItem(0)->m_nElement, 0x0000);   // in tag order
    // SetValue on a child does not touch the item's group length, so the refresh is requested for
    // the changed group. Five characters are counted as 6, giving 14.
    item->FindChild(0x0010, 0x0010)->SetValue(5, "Smith");
    h.UpdateItemGroupLengths(seq.get(), 0x0010);
    EXPECT_EQ(item->FindChild(0x0010, 0x0000)->GetUnsignedValue(), 14u);
}

TEST(VOILUT, TablesOfTheFirstAndLaterItems)
{
    // The value is three 16-bit numbers, of which only the second, the first mapped value, is
    // filled in. The bytes parameter allows a descriptor of the wrong length.
    auto descriptor = [](const char* vr, uint16_t first, uint32_t bytes = 6) {
        QByteArray v(int(bytes), '\0');
        v[2] = char(first & 0xFF);
        v[3] = char(first >> 8);
        auto* t = new CDicomTag(0x0028, 0x3002, uint32_t(v.size()), v.constData());
        t->SetVR(vr);
        return t;
    };
    auto data = [](const char* vr, const QByteArray& bytes) {
        auto* t = new CDicomTag(0x0028, 0x3006, uint32_t(bytes.size()), bytes.constData());
        t->SetVR(vr);
        return t;
    };
    // Entry i is 0x8000 + i, low byte first. The top bit is set throughout, so signed and unsigned
    // reading give different results.
    QByteArray table(4096, '\0');
    for (int i = 0; i < 2048; ++i) {
        table[2 * i] = char(i & 0xFF);
        table[2 * i + 1] = char(0x80 | (i >> 8));
    }
    CDicomHeader h;
    std::unique_ptr<CDicomTag> seq(Sequence(0x0028, 0x3010,
        {Item({descriptor("US", 0xFFFF), data("OW", table)}), Item({descriptor("OW", 5)}),
         Item({descriptor("SS", 0xFFF0), data("SS", table)})}));
    h.InsertTag(seq.get());
    ASSERT_TRUE(h.HasVOILUT());
    EXPECT_EQ(h.GetVOILUTCount(), 3u);
    // Filled beforehand so that leftovers would be noticed: the call has to replace the contents,
    // not add to them.
    std::vector<int32_t> entries{1, 2};
    int32_t first = 0;
    ASSERT_TRUE(h.GetVOILUT(0, entries, first));
    EXPECT_EQ(first, 65535);
    // The descriptor's entry count is 0 here, so the number of entries follows from the data: 4096
    // / 2 = 2048.
    ASSERT_EQ(entries.size(), 2048u);
    EXPECT_EQ(entries[1], 0x8001);
    EXPECT_FALSE(h.GetVOILUT(1, entries, first));   // no data in item 1
    // The first value is reported even though the call fails for lack of data; it no longer holds
    // the 65535 of item 0.
    EXPECT_EQ(first, 5);
    ASSERT_TRUE(h.GetVOILUT(2, entries, first));
    // Under SS, 0xFFF0 is -16 and the entry 0x8001 becomes -32767, while item 0 gave 65535 and
    // 32769 for its unsigned values.
    EXPECT_EQ(first, -16);
    EXPECT_EQ(entries[1], int32_t(int16_t(0x8001)));
    entries = {7};
    // Index 3 is past the last item, and the previous contents must be cleared, not left to be
    // taken for a table.
    EXPECT_FALSE(h.GetVOILUT(3, entries, first));
    EXPECT_TRUE(entries.empty());

    CDicomHeader bad;
    // The data is the same valid table as before, so only the 8-byte descriptor can be the reason
    // for the refusal.
    std::unique_ptr<CDicomTag> eight(Sequence(0x0028, 0x3010, {Item({descriptor("US", 0, 8), data("OW", table)})}));
    bad.InsertTag(eight.get());
    EXPECT_FALSE(bad.HasVOILUT());
    EXPECT_EQ(bad.GetVOILUTCount(), 0u);
}

TEST(USRegions, LoadedForUltrasoundOnly)
{
    auto region = [](uint32_t x0) {
        uint8_t v[4];
        std::memcpy(v, &x0, 4);
        auto* t = new CDicomTag(0x0018, 0x6018, 4, v);
        t->SetVR("UL");
        return Item({t});
    };
    for (const char* modality : {"US", "us", "MR"}) {
        SCOPED_TRACE(modality);
        CDicomHeader h;
        CDicomTag m(0x0008, 0x0060, modality);
        h.InsertTag(&m);
        // The empty item in the middle yields no region. Region indexes therefore differ from item
        // indexes: the third item becomes region 1.
        std::unique_ptr<CDicomTag> seq(Sequence(0x0018, 0x6011, {region(10), Item({}), region(30)}));
        h.InsertTag(seq.get());
        // The test loads the regions explicitly, after both the modality and the sequence are in
        // place, as the result depends on the two.
        h.m_USRegions.Load(&h);
        if (QByteArray(modality) == "MR") {
            EXPECT_EQ(h.m_USRegions.GetCount(), 0u);
            continue;
        }
        ASSERT_EQ(h.m_USRegions.GetCount(), 2u);
        EXPECT_EQ(h.m_USRegions.GetAt(0)->nRegionMinX0, 10u);
        EXPECT_EQ(h.m_USRegions.GetAt(1)->nRegionMinX0, 30u);
        // After loading, the first region is the current one.
        EXPECT_EQ(h.GetCurrentUSRegion(), h.m_USRegions.GetAt(0));
        CDicomHeader copy(h);
        EXPECT_EQ(copy.m_USRegions.GetCount(), 2u);
    }
}

TEST(Edit, ReencodingWhileGroupLengthsAppearTouchesEachElementOnce)
{
    // A set built without upkeep: group lengths kept but none present yet, so
    // the length upkeep under the sequence adds (0008,0000) mid-walk.
    const char latin[] = {'R', 'e', 'n', char(0xE9), 0};
    CDicomHeader h;
    // With room for 8 elements, the inserts shift the existing ones within the same storage. A
    // walk that ignores the shift would then meet an element again rather than read freed memory.
    h.reserve(8);
    h.AppendTag(new CDicomTag(0x0008, 0x0060, "CT"));
    h.AppendTag(Sequence(0x0008, 0x2218, {Item({new CDicomTag(0x0008, 0x0104, 4, latin)})}, 0xFFFFFFFF));
    // This element comes after the sequence, so its position moves when a group length is inserted
    // in front of it during the walk.
    h.AppendTag(new CDicomTag(0x0010, 0x0010, 4, latin));
    CDicomTag utf8(0x0008, 0x0005, "ISO_IR 192");
    ASSERT_TRUE(h.InsertTag(&utf8));
    // A second conversion would take C3 A9 for two Latin-1 letters and store C3 83 C2 A9, so the
    // exact bytes show that each text was converted once.
    EXPECT_EQ(h.FindTag(0x0008, 0x2218)->GetItem(0)->GetItem(0)->GetValueByteArray().toHex(),
              QByteArray("52656ec3a920"));
    EXPECT_EQ(h.FindTag(0x0010, 0x0010)->GetValueByteArray().toHex(), QByteArray("52656ec3a920"));
    // Confirms that the group length really was added, without which the test would not exercise
    // the shift.
    EXPECT_NE(h.FindTag(0x0008, 0x0000), nullptr);
}
