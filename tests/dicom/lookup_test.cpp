// Element lookup by tag through every way the list changes: what FindTag, SortedPosition and
// DeleteTag give must be what a scan of the list in its order gives (the first element of the
// pair), whether the list is in (group, element) order or, as a file may leave it, not.
#include "dicom/dicomheader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Pair {
    uint16_t group, element;
};

// The scan the lookups must agree with.
const CDicomTag* ScanFor(const CDicomHeader& h, uint16_t group, uint16_t element)
{
    for (const CDicomTag* tag : h)
        if (tag && tag->m_nGroup == group && tag->m_nElement == element)
            return tag;
    return nullptr;
}

CDicomTag* Make(uint16_t group, uint16_t element, const char* value = "V")
{
    return new CDicomTag(group, element, value);
}

// Every pair of the list, its neighbours and a few that are absent.
std::vector<Pair> Probes(const CDicomHeader& h)
{
    std::vector<Pair> probes{{0x0000, 0x0000}, {0x0008, 0x0005}, {0x0010, 0x0010}, {0x7FE0, 0x0010}, {0xFFFF, 0xFFFF}};
    for (const CDicomTag* tag : h) {
        if (!tag)
            continue;
        probes.push_back({tag->m_nGroup, tag->m_nElement});
        probes.push_back({tag->m_nGroup, uint16_t(tag->m_nElement + 1)});
        probes.push_back({uint16_t(tag->m_nGroup - 1), tag->m_nElement});
    }
    return probes;
}

void ExpectLookupsAgree(const CDicomHeader& h, const std::string& step)
{
    for (const Pair& p : Probes(h)) {
        // Twice: the first lookup may check the order, the second then reads it as remembered.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(h.FindTag(p.group, p.element), ScanFor(h, p.group, p.element))
                << step << ": (" << std::hex << p.group << "," << p.element << ") round " << round;
    }
}

struct Step {
    const char* what;
    std::function<void(CDicomHeader&)> change;
};

}  // namespace

TEST(Lookup, FindTagAgreesWithAScanThroughEveryEdit)
{
    CDicomHeader h;
    CDicomTag kept(0x0020, 0x0013, "7");
    const std::vector<Step> steps = {
        {"appended in order", [](CDicomHeader& d) {
             for (uint16_t e = 0x0010; e < 0x0400; e += 0x10)
                 d.AppendTag(Make(0x0010, e));
             d.AppendTag(Make(0x0028, 0x0010));
         }},
        {"inserted at the front, inside and behind", [&](CDicomHeader& d) {
             CDicomTag front(0x0008, 0x0060, "CT"), inside(0x0010, 0x0015, "X"), behind(0x7FE0, 0x0010, "");
             d.InsertTagRaw(&front);
             d.InsertTagRaw(&inside);
             d.InsertTagRaw(&behind);
             d.InsertTag(&kept);
         }},
        {"replaced in place", [](CDicomHeader& d) {
             CDicomTag other(0x0010, 0x0100, "W");
             d.InsertTagRaw(&other);
             d.AdoptTag(Make(0x0010, 0x0200, "Z"));
             const CDicomTag thickness(0x0018, 0x0050, "1");
             d.InsertTagCopy(&thickness);
         }},
        {"deleted", [](CDicomHeader& d) {
             d.DeleteTag(0x0010, 0x0015);
             d.DeleteTag(0x0010, 0x0016);   // absent: nothing
             d.DeleteTagAt(0);
             d.DeleteGroupLength(0x0020);
         }},
        {"an element appended out of order", [](CDicomHeader& d) { d.AppendTag(Make(0x0010, 0x0020, "late")); }},
        {"deleted while out of order", [](CDicomHeader& d) { d.DeleteTag(0x0010, 0x0020); }},
        {"the same pair twice in a row", [](CDicomHeader& d) { d.AppendTag(Make(0x7FE0, 0x0010, "again")); }},
        {"emptied and refilled to the same length out of order", [](CDicomHeader& d) {
             const size_t n = d.GetTagCount();
             d.DeleteAllTags();
             for (size_t i = 0; i < n; ++i)
                 d.AppendTag(Make(uint16_t(0x0010 + (i % 3)), uint16_t(0x1000 - i)));
         }},
        {"emptied and refilled in order, then a pair repeated out of order", [](CDicomHeader& d) {
             d.DeleteAllTags();
             for (uint16_t e = 1; e < 200; ++e)
                 d.AppendTag(Make(0x0009, e));
             d.AppendTag(Make(0x0009, 0x0050, "second"));
         }},
        {"changed directly, then told", [](CDicomHeader& d) {
             std::swap(d.GetTagList().front(), d.GetTagList().back());
             d.ForgetTagOrder();
         }},
        {"a missing element among them", [](CDicomHeader& d) {
             d.GetTagList().insert(d.GetTagList().begin() + 3, nullptr);
             d.ForgetTagOrder();
         }},
    };
    for (const Step& step : steps) {
        step.change(h);
        ExpectLookupsAgree(h, step.what);
    }
}

// A data set in order keeps finding each pair where a sorted insert places it.
TEST(Lookup, SortedPositionAndDeleteFollowTheOrderKept)
{
    CDicomHeader h;
    for (uint16_t e = 0x0002; e < 0x0800; e += 2)
        h.AppendTag(Make(0x0011, e));
    struct Case {
        uint16_t group, element;
        size_t position;
    };
    for (const Case& c : std::vector<Case>{{0x0010, 0x0000, 0}, {0x0011, 0x0001, 0}, {0x0011, 0x0002, 0},
                                           {0x0011, 0x0003, 1}, {0x0011, 0x0400, 0x1FF}, {0x0012, 0x0000, 0x3FF}})
        EXPECT_EQ(h.SortedPosition(c.group, c.element), c.position) << std::hex << c.element;
    // The delete also gives the group its length element, in front.
    EXPECT_TRUE(h.DeleteTag(0x0011, 0x0400));
    EXPECT_FALSE(h.DeleteTag(0x0011, 0x0400));
    EXPECT_EQ(h.FindTag(0x0011, 0x0400), nullptr);
    ASSERT_NE(h.FindTag(0x0011, 0x0000), nullptr);
    EXPECT_EQ(h.SortedPosition(0x0011, 0x0402), 0x200u);
    ASSERT_NE(h.FindTag(0x0011, 0x0402), nullptr);
    EXPECT_EQ(h.FindTag(0x0011, 0x0402), h.GetTagAt(0x200));
    ExpectLookupsAgree(h, "after the delete");
}
