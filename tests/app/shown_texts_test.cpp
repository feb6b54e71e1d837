// Texts the user reads are spelled right: command prompts, option entries, labels and the
// mask presets (the stored keys and indexes they stand for are unchanged).
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "app/base/commandregistry.h"
#include "app/exttoolsdlg.h"
#include "app/generaloptions.h"
#include "imgcmd/maskgrid.h"

// Each row gives a command id and the status tip that the action of that id must carry. The text
// is read through the registry, so a prompt changed there has to be changed here as well.
TEST(ShownTexts, CommandPromptsAreSpelledRight)
{
    MCCommandRegistry registry;
    const std::pair<int, const char*> cases[] = {
        {33428, "Send kept selections info to Word"},
        {33035, "Apply equalization processing"},
        {33036, "Apply equalization per channel"},
        {32922, "Create or edit custom mask"},
    };
    for (const auto& [id, status] : cases) {
        QAction* action = registry.Action(id);
        // Ends the test at a missing action, because the next line dereferences it. The streamed
        // id tells which row failed.
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->statusTip(), status) << id;
    }
}

TEST(ShownTexts, DialogEntriesAndLabelsAreSpelledRight)
{
    MCPPExtraWindows extra;
    QStringList modes;
    // Read in index order, so the comparison below fixes the number and order of the entries too.
    for (int i = 0; i < extra.m_cbMode[0]->count(); ++i) modes << extra.m_cbMode[0]->itemText(i);
    EXPECT_EQ(modes, (QStringList{"Document Contents", "Extended", "Clone"}));

    MCDlgEditExtTools tool;
    QStringList labels;
    for (const QLabel* label : tool.findChildren<QLabel*>()) labels << label->text();
    // contains() on a string list matches whole entries, so the trailing space is part of the
    // expected label.
    EXPECT_TRUE(labels.contains("Title ")) << labels.join('|').toStdString();
    EXPECT_FALSE(labels.contains("Tile "));

    EXPECT_STREQ(vlimgcmd::MaskPresetText(7), "Edge Enhancement1");
    EXPECT_STREQ(vlimgcmd::MaskPresetText(8), "Edge Enhancement2");
}
