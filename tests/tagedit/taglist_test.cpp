#include "tagedit/taglist.h"

#include <gtest/gtest.h>

TEST(TagList, ColumnsOfTheTwoLists)
{
    EXPECT_STREQ(kFileEditorTagColumns[2].title, "Tag Description");
    EXPECT_EQ(kFileEditorTagColumns[5].width, 250);
    EXPECT_EQ(kSequenceEditorTagColumns[2].width, 130);
}
