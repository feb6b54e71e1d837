// The Anonymizing Options dialog and the two warnings, driven as the user does (offscreen).
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgattention.h"

#include "anontest.h"
#include "app/base/launcherfactories.h"
#include "app/base/shellcommands.h"
#include "batch/anoncommands.h"
#include "support/dialogcontrols.h"
#include "ui/uitest.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vltest::Click;
using vltest::Find;

// The scope starts with no stored switches, so what is seen here are the defaults. One index i
// addresses a switch's value, its check box and its stored key alike, so the three orders must
// stay in step.
TEST(AnonymizingOptions, FreshProfileShowsEveryBoxTicked)
{
    anontest::Scope scope;
    MCDlgAnonymizingOptions dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Header information to delete"));
    for (int i = 0; i < vlanon::kSwitchCount; ++i) {
        EXPECT_EQ(dialog.m_switches.values[size_t(i)], 1) << i;
        EXPECT_TRUE(dialog.Box(i)->isChecked()) << i;
    }
    // The 37 anonymizing switches plus the two that control the warnings. Stated as a number so
    // that adding or dropping a switch fails here and is noticed.
    EXPECT_EQ(vlanon::kSwitchCount, 39);
    vluitest::SaveScreenshot(&dialog, QStringLiteral("anonymizing_options"));
}

TEST(AnonymizingOptions, UncheckAllStoresTheAnonymizingSwitchesAsZeros)
{
    anontest::Scope scope;
    MCDlgAnonymizingOptions dialog;
    dialog.show();
    // Button 1329 unticks the boxes on screen; the values are stored by OK, button 1.
    Click(dialog, 1329);
    Click(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    int zeros = 0;
    // Counts over all 39 keys: 37 zeros leave exactly the two warning switches, which are read one
    // by one below. The temporary Latin-1 array lives to the end of the full expression, so the
    // pointer passed to Get stays valid during the call.
    for (int i = 0; i < vlanon::kSwitchCount; ++i) zeros += scope.Get(MCAnonSwitches::Key(i).toLatin1().constData()) == 0;
    EXPECT_EQ(zeros, 37);
    EXPECT_EQ(scope.Get("PrivateTags"), 0);
    EXPECT_EQ(scope.Get("Attention"), 1);
    EXPECT_EQ(scope.Get("Attention2"), 1);

    // Check all turns the 37 on again and leaves a warning switch that is off as it is.
    scope.Set("Attention", 0);
    // Built after the change above, so it starts from the stored values: the anonymizing boxes and
    // the first warning box are off.
    MCDlgAnonymizingOptions again;
    again.show();
    Click(again, 1328);
    // The anonymizing switches hold the first 37 indexes and the warnings follow, which is why
    // this loop has its own bound.
    for (int i = 0; i < vlanon::kAnonymizingSwitchCount; ++i) EXPECT_TRUE(again.Box(i)->isChecked()) << i;
    EXPECT_FALSE(Find<QCheckBox>(again, 1152)->isChecked());
    Click(again, 2);   // Cancel writes nothing
    // On screen this box is ticked by now, yet the store still holds the 0 that the first dialog
    // wrote.
    EXPECT_EQ(scope.Get("PatientsName"), 0);
}

TEST(AnonymizingOptions, InstitutionNameBoxWritesItsMisspeltKey)
{
    anontest::Scope scope;
    MCDlgAnonymizingOptions dialog;
    dialog.show();
    auto* box = Find<QCheckBox>(dialog, 1130);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Institution Name"));
    Click(dialog, 1130);
    EXPECT_FALSE(box->isChecked());
    Click(dialog, 1);
    // The stored key lacks an "i", and the check ties the dialog to exactly that spelling: with a
    // corrected key, settings saved earlier would no longer be found. Get returns -1 for a key
    // that was never stored, so the regular spelling must stay absent. A box left ticked is
    // written as 1, as StationName shows.
    EXPECT_EQ(scope.Get("InsttutionName"), 0);
    EXPECT_EQ(scope.Get("InstitutionName"), -1);
    EXPECT_EQ(scope.Get("StationName"), 1);
}

TEST(AnonymizingOptions, CaptionsAsListed)
{
    anontest::Scope scope;
    MCDlgAnonymizingOptions dialog;
    const std::pair<int, const char*> captions[] = {
        {1129, "Accession Number"}, {1137, "Patient\u2019s Age"}, {1146, "Patient\u2019s Birth Date"},
        {1013, "Patient's Birth Name"}, {1149, "Patient\u2019s Birth Time"}, {1136, "Department Name"},
        {1148, "Derivation Description"}, {1142, "Device Serial Number"}, {1192, "Admitting Diagnoses Desc."},
        {1179, "Ethnic Group"}, {1151, "Image Comments"}, {1133, "Institution Address"},
        {1130, "Institution Name"}, {1183, "Patient's Mother Birth Name"}, {1185, "Occupation"},
        {1150, "Operators' Name"}, {1181, "Other Patient IDs"}, {1125, "Other Patient Names"},
        {1121, "Patient Comments"}, {1127, "Patient\u2019s History"}, {1117, "Patient ID"},
        {1190, "Patient's Address"}, {1111, "Patient\u2019s Name"}, {1131, "Patient\u2019s Phone Numbers"},
        {1134, "Patient\u2019s Sex"}, {1147, "Performing Physician"}, {1135, "Protocol Name"},
        {1144, "Reading Study Physician"}, {1141, "Record's Physician"}, {1138, "Referring Physician"},
        {1145, "Series Description"}, {1140, "Patient\u2019s Size"}, {1139, "Station Name"},
        {1188, "Study Description"}, {1123, "Study ID"}, {1143, "Patient\u2019s Weight"},
        {1154, "Remove all private \"PN\" tags"},
        {1152, "Show attention message when critical fields have not been removed because of this setup"},
        {1153, "Show attention message when burned-in annotation flag (0x0028,0x0301) is set"},
    };
    for (const auto& [id, caption] : captions) {
        if (auto* box = Find<QCheckBox>(dialog, id)) {
            EXPECT_EQ(box->text(), QString::fromUtf8(caption)) << id;
        }
    }
    // The first element spells out its type because the list's element type is deduced from it;
    // the braced pairs after it cannot be deduced on their own.
    for (const auto& [id, text] : {std::pair<int, const char*>{1328, "Check all"}, {1329, "Uncheck all"},
                                   {1367, "Help..."}}) {
        if (auto* b = Find<QPushButton>(dialog, id)) {
            EXPECT_EQ(b->text(), QLatin1String(text));
        }
    }
}

TEST(AnonymizingOptions, CommandOpensTheDialog)
{
    anontest::Scope scope;
    // Fills the entry that is looked up next. The assertion stops the test before an empty factory
    // would be called.
    VLRegisterAnonymizeCommands();
    const MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdAnonymizingOptions];
    ASSERT_TRUE(factory);
    const std::unique_ptr<QDialog> dialog = factory(nullptr);
    // The factory returns a plain QDialog pointer, so the cast is what proves which dialog it
    // made.
    EXPECT_TRUE(dynamic_cast<MCDlgAnonymizingOptions*>(dialog.get()));
}

TEST(AttentionDialogs, DoNotShowAgainStoresZeroOnOkOnly)
{
    // One scope spans the three blocks, so their order matters: the -1 after Escape means
    // something only because nothing has been stored yet. Each block destroys its dialog before
    // the next one is made.
    anontest::Scope scope;
    {
        MCDlgAttention dialog;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Attention!"));
        auto* box = Find<QCheckBox>(dialog, 1116);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(box->text(), QStringLiteral("Do not show this message again"));
        Click(dialog, 1116);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(scope.Get("Attention"), -1);   // Escape writes nothing
    }
    {
        MCDlgAttention dialog;
        dialog.show();
        Click(dialog, 1116);
        // The member already follows the box at the click, while the store changes with OK.
        EXPECT_EQ(dialog.m_bDoNotShow, 1);
        vluitest::SaveScreenshot(&dialog, QStringLiteral("anonymizing_attention"));
        Click(dialog, 1);
        EXPECT_EQ(scope.Get("Attention"), 0);
    }
    {
        MCDlgAttentionBurnedIn dialog;
        dialog.m_strFileName = QStringLiteral("scan.dcm");
        dialog.show();
        // In this dialog 1329 is a label, whereas in the options dialog it is a button: ids are
        // unique within one dialog, not across them.
        auto* name = Find<QLabel>(dialog, 1329);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), QStringLiteral("scan.dcm"));
        vluitest::SaveScreenshot(&dialog, QStringLiteral("anonymizing_attention_burnedin"));
        Click(dialog, 1);   // unticked: the warning stays on
        // The two warnings have separate keys. OK writes 1 here although the key had not been
        // stored before, and the 0 stored for the first warning does not carry over.
        EXPECT_EQ(scope.Get("Attention2"), 1);
    }
}

}  // namespace
