// Command 33636 over the shown main frame: enabled by an open DICOM document, and the series
// picker's choice stored in the local store.
#include "support/openfixture.h"
#include "app/base/shellcommands.h"
#include "localdb/storepaths.h"
#include "localdb/ui/sendtolocalstore.h"
#include "media/ui/dlgseriespickers.h"
#include "support/qtapptest.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Drives the command from menu state to files on disk: it must be disabled with no document and
// enabled once a generated file is open. A scripted driver then confirms the modal picker, and the
// stored instance and its DICOMDIR are looked up in the folder computed for that series.
class SendCommand : public apptest::OpenFixture {};

TEST_F(SendCommand, OpenDicomDocumentEnablesItAndThePickedDocumentIsStored)
{
    // Missing Python modules fail the run in CI, where a skip could go unnoticed, and skip the
    // test elsewhere.
    if (const std::string missing = vltest::MissingPythonModules({"pydicom", "numpy"}); !missing.empty()) {
        if (vltest::InCI()) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(QDir().mkpath(m_dir.file("db")));
    theApp.ChangeLocalStoreFolder(m_dir.file("db"));
    const QString store = theApp.GetLocalStoreFolder();
    VLRegisterLocalStoreCommands(VLAppCommands());
    EXPECT_FALSE(Enabled(vlshell::kCmdSendToLocalStore));

    ASSERT_TRUE(apptest::WriteImages(m_dir.file("in"), {"a.dcm DOE^JOHN 1 1 1"}));
    ASSERT_NE(theApp.OpenDocumentFile(m_dir.file("in/a.dcm")), nullptr);
    ASSERT_TRUE(Enabled(vlshell::kCmdSendToLocalStore));

    // The driver must exist before Run, because the modal picker blocks that call until something
    // closes it; OnSelectAll comes first so that OnDone has a selection to accept.
    vltest::ModalDriver driver({[](QWidget* w) {
        auto* picker = qobject_cast<MCDlgImportSeries*>(w);
        ASSERT_NE(picker, nullptr) << w->metaObject()->className();
        picker->OnSelectAll();
        picker->OnDone();
    }});
    ASSERT_TRUE(Run(vlshell::kCmdSendToLocalStore));
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(" | ").toStdString();
    const QString study = "1.2.826.0.1.3680043.8.498.8.8.1";
    const QString folder = vlstore::SeriesFolderPath(store, "DOE JOHN", "DOE^JOHN", study, study + ".1");
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + vlstore::InstanceFileName("1.2.826.0.1.3680043.8.498.7.1")));
    EXPECT_TRUE(QFileInfo::exists(folder + "/DICOMDIR"));
}

}  // namespace
