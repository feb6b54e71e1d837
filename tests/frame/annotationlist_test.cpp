/*
 * Checks the list of annotations on an image together with its undo history. Adding or editing
 * stores the resulting list as a snapshot, and UndoState and RedoState move an index over the
 * snapshots, with -1 for the empty list before the first. Edits put copies in place of the
 * selected objects, so earlier snapshots keep their old values. Selection is a flag written
 * directly on an object and takes no snapshot. The image size is set before objects are added,
 * because they take it from the list and a smaller size clears both list and history.
 */
#include "frame/annotationlist.h"
#include "frametest.h"
#include <gtest/gtest.h>
#include <vector>

using frametest::EnsureGuiApp;

namespace {

std::vector<int32_t> Types(const MCAnnotationList& l)
{
    std::vector<int32_t> t;
    for (int32_t i = 0; i < l.GetCount(); ++i)
        t.push_back(l.GetAt(i)->m_nType);
    return t;
}

std::vector<bool> Selected(const MCAnnotationList& l)
{
    std::vector<bool> s;
    for (int32_t i = 0; i < l.GetCount(); ++i)
        s.push_back(l.GetAt(i)->m_bSelected);
    return s;
}

struct ListFixture : ::testing::Test {
    void SetUp() override
    {
        EnsureGuiApp();
        list.SetImageSize(200, 100);
        list.m_nFontSize = 12;
    }
    MCAnnotationList list;
};

}  // namespace

TEST_F(ListFixture, UndoAndRedoWalkWholeListSnapshots)
{
    ASSERT_NE(list.AddText("hello"), nullptr);
    ASSERT_NE(list.AddArrow({1, 1}, {50, 50}), nullptr);
    ASSERT_NE(list.AddDistance({0, 0}, {57, 0}), nullptr);
    EXPECT_EQ(Types(list), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list.GetStateCount(), 3);

    // The index goes from 2 to 1, 0 and -1 while the three snapshots stay stored, which lets the
    // redo loop below bring everything back.
    list.UndoState();
    EXPECT_EQ(Types(list), (std::vector<int32_t>{1, 2}));
    list.UndoState();
    list.UndoState();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetStateIndex(), -1);
    list.UndoState();   // nothing before the empty list
    EXPECT_EQ(list.GetStateIndex(), -1);

    for (int i = 0; i < 3; ++i)
        list.RedoState();
    EXPECT_EQ(Types(list), (std::vector<int32_t>{1, 2, 3}));
    list.RedoState();   // nothing to redo
    EXPECT_EQ(list.GetStateIndex(), 2);

    // An edit after two undos drops the two later snapshots for good.
    list.UndoState();
    // The index now stands at 0, on the list holding only the text; the angle is added to that,
    // giving types 1 and 4.
    list.UndoState();
    ASSERT_NE(list.AddAngle({10, 10}, {30, 10}, {10, 40}), nullptr);
    EXPECT_EQ(Types(list), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(list.GetStateCount(), 2);
    list.RedoState();
    EXPECT_EQ(Types(list), (std::vector<int32_t>{1, 4}));
}

TEST_F(ListFixture, EditsWorkOnCopies)
{
    MCAnnotationObject* text = list.AddText("a");
    const int32_t id = text->m_nId;
    list.GetAt(0)->m_bSelected = true;   // selecting takes no snapshot
    list.SetSelectedColor(0x123456);
    EXPECT_EQ(list.GetStateCount(), 2);
    // The edit put a copy with the same id in the list, and the old pointer still belongs to the
    // first snapshot. A pointer taken before an edit therefore shows the old state, and code that
    // follows an edit must call GetAt again.
    EXPECT_NE(list.GetAt(0), text);
    EXPECT_EQ(list.GetAt(0)->m_nId, id);
    EXPECT_EQ(list.GetAt(0)->m_nColor, 0x123456u);
    list.UndoState();
    EXPECT_EQ(list.GetAt(0), text);
    EXPECT_NE(text->m_nColor, 0x123456u);
    list.RedoState();

    // With nothing selected a snapshot equal to the previous one is pushed.
    list.GetAt(0)->m_bSelected = false;
    list.SetSelectedColor(0xFF);
    EXPECT_EQ(list.GetStateCount(), 3);
    EXPECT_EQ(list.GetAt(0)->m_nColor, 0x123456u);

    list.GetAt(0)->m_bSelected = true;
    list.SetSelectedOffset(5, 6);
    EXPECT_EQ(list.GetAt(0)->m_nOffsetX, 5);
    // The last two arguments become the right and bottom of the text rectangle: the caller
    // supplies the measured size and the list stores it.
    list.SetSelectedFontSize(20, 40, 22);
    EXPECT_EQ(list.GetAt(0)->m_nFontSize, 20);
    EXPECT_EQ(list.GetAt(0)->m_rcText.bottom, 22);
    list.SetSelectedFontFace("Face", 41, 23);
    EXPECT_EQ(list.GetAt(0)->m_pFont->m_strFaceName, "Face");
    EXPECT_EQ(list.GetAt(0)->m_rcText.right, 41);
}

TEST_F(ListFixture, NewObjectsTakeTheListsSizes)
{
    MCAnnotationObject* d = list.AddDistance({0, 0}, {57, 0});
    EXPECT_EQ(d->m_strText, "57.00");
    EXPECT_EQ(d->m_nFontSize, 12);
    EXPECT_EQ(d->m_nImageWidth, 200);
    EXPECT_NE(d->m_HitQuad[0], d->m_HitQuad[3]);   // hit area sized by the label
    // The length is rounded to whole pixels before it is formatted: 1.414 becomes 1.00.
    MCAnnotationObject* d2 = list.AddDistance({0, 0}, {1, 1});
    EXPECT_EQ(d2->m_strText, "1.00");

    // Arrows take the image-relative size: 200 / 40 = 5 rounds up to 6.
    MCAnnotationObject* a = list.AddArrow({0, 0}, {60, 0});
    EXPECT_EQ(a->m_nFontSize, 6);
    EXPECT_EQ(a->m_HitQuad[0], QPoint(0, -10));
    MCAnnotationObject* angle = list.AddAngle({10, 10}, {30, 10}, {10, 40});
    EXPECT_EQ(angle->m_strText, QString("90.00") + QChar(0x00B0));
}

TEST_F(ListFixture, RemoveAndAddCopySelection)
{
    list.AddText("a");
    list.AddText("b");
    list.AddText("c");
    const int32_t idB = list.GetAt(1)->m_nId;
    list.Remove(idB);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Selected(list), (std::vector<bool>{false, true}));
    // An id nobody has still pushes a snapshot and selects the last object.
    list.GetAt(1)->m_bSelected = false;
    const int16_t states = list.GetStateCount();
    list.Remove(-12345);
    EXPECT_EQ(list.GetStateCount(), states + 1);
    EXPECT_EQ(Selected(list), (std::vector<bool>{false, true}));

    MCAnnotationList other;
    other.SetImageSize(200, 100);
    MCAnnotationObject* foreign = other.AddText("x");
    foreign->m_bSelected = true;
    list.GetAt(0)->m_bSelected = true;
    list.AddCopy(*foreign);
    EXPECT_EQ(Selected(list), (std::vector<bool>{false, false, true}));
    // The copy keeps its id across lists but is a separate object, so the two lists do not hold
    // the same pointer.
    EXPECT_EQ(list.GetAt(2)->m_nId, foreign->m_nId);
    EXPECT_NE(list.GetAt(2), foreign);
}

TEST_F(ListFixture, ReplaceSelectedTakesTheEditedObject)
{
    list.AddArrow({0, 0}, {60, 0});
    list.GetAt(0)->m_bSelected = true;
    MCAnnotationObject edited(list.GetAt(0));
    edited.m_nColor = 0xABCDEF;
    edited.m_nUSRegion = 2;
    // Unlike Assign, which keeps the target's US region, this takes the region from the edited
    // object. The 30 and 10 are the label's width and height, and the hit area is rebuilt from the
    // height.
    list.ReplaceSelected(edited, 30, 10);
    EXPECT_EQ(list.GetAt(0)->m_nColor, 0xABCDEFu);
    EXPECT_EQ(list.GetAt(0)->m_nUSRegion, 2u);
    EXPECT_EQ(list.GetAt(0)->m_rcText.right, 30);
    EXPECT_EQ(list.GetAt(0)->m_HitQuad[0], QPoint(0, -6));   // 1.2 x 10 = 12 wide

    list.SetSelectedEnds({0, 0}, {0, 60});
    EXPECT_EQ(list.GetAt(0)->m_Points[1], QPoint(0, 60));
}

TEST_F(ListFixture, ShrinkingTheImageDropsEverything)
{
    list.AddText("a");
    list.AddArrow({1, 1}, {5, 5});
    // The new width reaches the objects already in the list without adding a snapshot, so a change
    // of size is not an undo step.
    list.SetImageSize(300, 200);   // growing keeps them
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->m_nImageWidth, 300);
    EXPECT_EQ(list.GetStateCount(), 2);
    list.SetImageSize(300, 199);   // a smaller height alone is enough
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetStateCount(), 0);
    EXPECT_EQ(list.GetStateIndex(), -1);
}

// FreeItems empties the current list but must not free what the snapshots
// still hold: undo and redo afterwards reach live objects (run under ASan).
TEST_F(ListFixture, FreeItemsLeavesSnapshotObjectsAlone)
{
    list.AddText("a");
    list.AddText("b");
    list.FreeItems();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetStateCount(), 2);
    // FreeItems left the index at 1, so this step lands on the first snapshot, which holds only
    // the text "a".
    list.UndoState();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->m_strText, "a");
    list.RedoState();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->m_strText, "b");
    list.ClearHistory();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListFixture, HitTestFindsTheFirstInOrder)
{
    list.AddArrow({0, 50}, {100, 50});
    list.AddArrow({0, 52}, {100, 52});
    // Both hit areas are 20 wide and cover y from 40 to 60 and from 42 to 62. The point at y = 51
    // lies in both, and the object added first wins.
    EXPECT_EQ(list.HitTest({50, 51}), list.GetAt(0));
    EXPECT_EQ(list.HitTestType({50, 51}), kAnnotationArrow);
    EXPECT_EQ(list.HitTest({150, 90}), nullptr);
    EXPECT_EQ(list.HitTestType({150, 90}), 0);
}
