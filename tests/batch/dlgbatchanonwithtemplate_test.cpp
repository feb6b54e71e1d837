// "Batch anonymize from template" driven offscreen over a folder of pydicom files and a
// template made by dcmconv -F +ti; the outputs read back by pydicom and dcmdump.
#include "batch/dlgbatchanonwithtemplate.h"

#include "anontest.h"
#include "app/base/launcherfactories.h"
#include "app/base/shellcommands.h"
#include "ui/dlgquestion.h"
#include "ui/uitest.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Shared by the tests of this file and built on first use. Tests that write work on copies, as the
// dialog can overwrite files in the folder it is given.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_template_fixtures.py");
    return f;
}

// Has to be a macro, since a failed assertion must end the test itself and not just a helper
// function.
#define REQUIRE_FIXTURES()              \
    do {                                \
        VL_REQUIRE_PYDICOM();           \
        VL_REQUIRE_TOOL("dcmconv");     \
        VL_REQUIRE_TOOL("dcmdump");     \
        ASSERT_TRUE(Fixtures().made()); \
    } while (0)

// Looks for the common base class, so the same helper works for push buttons and check boxes. The
// click lands four pixels from the left edge, where a check box has its indicator; the middle of a
// wide box may lie beyond its text, where a click has no effect.
void Click(QWidget& dialog, int id)
{
    auto* b = dialog.findChild<QAbstractButton*>(QString::number(id));
    ASSERT_TRUE(b) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

// a.dcm, b.dcm and c.dcm copied into folder "study" of the scope; its path with '/'.
QString MakeFolder(anontest::Scope& scope)
{
    const QString folder = scope.dir.file(QStringLiteral("study/"));
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so a second call with the same scope would fail these
    // checks.
    for (const char* name : {"a.dcm", "b.dcm", "c.dcm"})
        EXPECT_TRUE(QFile::copy(Fixtures().file(name), folder + QLatin1String(name)));
    return folder;
}

// SOP Instance UID and Media Storage SOP Instance UID of a file, as pydicom reads them.
QByteArray Uids(const QString& path)
{
    const vltest::ToolResult r = vltest::RunPython(
        QStringLiteral("import sys, pydicom\nd = pydicom.dcmread(sys.argv[1])\n"
                       "print(d.SOPInstanceUID, d.file_meta.MediaStorageSOPInstanceUID, str(d.PatientName))\n"),
        {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out.trimmed();
}

QByteArray Sha(const QString& path)
{
    return QCryptographicHash::hash(vltest::ReadFileBytes(path), QCryptographicHash::Sha256);
}

// The dialog with the template loaded, over folder, "_anon" off and the prompt answering No for
// b.dcm only.
struct Driven {
    // Takes the dialog to the point just before OK; the test clicks button 1 itself, so that it
    // can look at the prepared dialog first.
    explicit Driven(anontest::Scope& scope, const QString& folder, bool dicomDir)
    {
        // Set before the click on 1332 below, since that click is what asks for the template.
        dialog.m_chooseTemplate = [](const QString&) { return Fixtures().file("name.vat"); };
        // Captures this to fill the asked list, so the object must stay where it was built and not
        // be copied or moved. Both flags are set on each call, as opposites, so an earlier answer
        // cannot leak into the next question.
        dialog.m_asker = [this](const QString& message, MCOverwritePrompt& answers) {
            asked << message;
            const bool no = message.contains(QLatin1String("b.dcm"));
            answers.m_bYes = no ? 0 : 1;
            answers.m_bNo = no ? 1 : 0;
        };
        dialog.show();
        Click(dialog, 1332);
        dialog.findChild<QLineEdit*>(QStringLiteral("1100"))->setText(folder);
        Click(dialog, 1600);   // "_anon" off: every output exists, so every file is asked
        // The DICOMDIR mode is on when the dialog opens, so the plain mode takes a click and the
        // other takes none.
        if (!dicomDir)
            Click(dialog, 1477);
        (void)scope;
    }
    MCDlgBatchAnonWithTemplate dialog;
    QStringList asked;
};

TEST(BatchAnonWithTemplate, PlainModeNumbersByPositionSoASkippedFileLeavesAGap)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString folder = MakeFolder(scope);
    // Taken before the run, because b.dcm is the file the prompt declines and it must come out
    // byte for byte the same.
    const QByteArray b = Sha(folder + QStringLiteral("b.dcm"));
    Driven d(scope, folder, false);
    EXPECT_TRUE(d.dialog.Control(1)->isEnabled());
    vluitest::SaveScreenshot(&d.dialog, QStringLiteral("batch_anon_with_template"));
    Click(d.dialog, 1);
    ASSERT_EQ(d.asked.size(), 3);
    EXPECT_EQ(d.asked[0], QStringLiteral("File %1 exists! \nOverwrite existing file?").arg(folder + "a.dcm"));
    // The template's base is 1.2.3 and the suffix is the file's position in the folder: a.dcm is
    // 1, b.dcm uses up 2 although it is skipped, and c.dcm is 3. Patient's name comes from the
    // template too.
    EXPECT_EQ(Uids(folder + QStringLiteral("a.dcm")), QByteArray("1.2.3.1 1.2.3.1 Tmpl^Name"));
    EXPECT_EQ(Uids(folder + QStringLiteral("c.dcm")), QByteArray("1.2.3.3 1.2.3.3 Tmpl^Name"));
    EXPECT_EQ(Sha(folder + QStringLiteral("b.dcm")), b);
    // The list names the files that were written, so b.dcm is missing from it.
    EXPECT_EQ(d.dialog.findChild<QPlainTextEdit*>(QStringLiteral("1167"))->toPlainText(),
              folder + QStringLiteral("a.dcm\n") + folder + QStringLiteral("c.dcm"));
    // No attention in the plain mode, even with a critical switch off.
    EXPECT_TRUE(scope.prompt.shown.isEmpty()) << scope.prompt.shown.join('|').toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("logfile.txt")));
}

TEST(BatchAnonWithTemplate, DicomDirModeNumbersTheFilesHandedOn)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    scope.Set("PatientsName", 0);   // the DICOMDIR mode shows the attention first
    const QString folder = MakeFolder(scope);
    Driven d(scope, folder, true);
    Click(d.dialog, 1);
    EXPECT_EQ(d.asked.size(), 3);
    const QByteArray a = Uids(folder + QStringLiteral("a.dcm"));
    const QByteArray c = Uids(folder + QStringLiteral("c.dcm"));
    EXPECT_EQ(QSet<QByteArray>({a.left(7), c.left(7)}), QSet<QByteArray>({"1.2.3.1", "1.2.3.2"})) << a.constData()
                                                                                                  << c.constData();
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Attention")});
    const vltest::ToolResult dump = vltest::RunTool(QStringLiteral("dcmdump"), {folder + QStringLiteral("DICOMDIR")});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
    // The dump is turned to upper case first, so the names are matched whatever their case in the
    // DICOMDIR.
    for (const char* name : {"A.DCM", "C.DCM"})
        EXPECT_TRUE(dump.out.toUpper().contains(name)) << name << dump.out.constData();
}

TEST(BatchAnonWithTemplate, TooLongInstanceUIDFailsTheFileAndTheEndCountsIt)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString folder = scope.dir.file(QStringLiteral("many/"));
    QDir().mkpath(folder);
    // Ten files: the tenth would get ".10", one character over 64.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(QFile::copy(Fixtures().file("a.dcm"), folder + QStringLiteral("f%1.dcm").arg(i)));
    const QByteArray last = Sha(folder + QStringLiteral("f9.dcm"));
    MCDlgBatchAnonWithTemplate dialog;
    // The base in this template is "1." and sixty twos, 62 characters. Suffixes ".1" to ".9" bring
    // it to 64, the DICOM limit, and ".10" to 65.
    dialog.m_chooseTemplate = [](const QString&) { return Fixtures().file("longuid.vat"); };
    dialog.show();
    Click(dialog, 1332);
    dialog.findChild<QLineEdit*>(QStringLiteral("1100"))->setText(folder);
    // Turns the DICOMDIR mode off. "_anon" stays on, so outputs get new names, none of them exists
    // yet and no overwrite answer has to be supplied.
    Click(dialog, 1477);
    Click(dialog, 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("f9_anon.dcm")));
    EXPECT_EQ(Sha(folder + QStringLiteral("f9.dcm")), last);
    // f0.dcm gets ".1", so f8.dcm gets ".9" and is the last that fits. It shows that the limit
    // itself is accepted and that a failure costs one file, not the run.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("f8_anon.dcm")));
    ASSERT_EQ(scope.prompt.shown.size(), 1);
    EXPECT_EQ(scope.prompt.shown[0],
              QStringLiteral("Error:1 file(s) could not be anonymized and were left as they were.\n%1f9.dcm: "
                             "SOP Instance UID 1.%2.10 is longer than 64 characters")
                  .arg(folder, QString(60, QLatin1Char('2'))));
}

TEST(BatchAnonWithTemplate, SelectClearAndAnUnreadableTemplate)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    MCDlgBatchAnonWithTemplate dialog;
    QString chosen = Fixtures().file("name.vat");
    QString shownFolder;
    // Captures by reference, so the test can change what the next choice returns by assigning to
    // chosen, and can see which folder was suggested.
    dialog.m_chooseTemplate = [&](const QString& folder) {
        shownFolder = folder;
        return chosen;
    };
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch anonymize from template"));
    // OK stays disabled until a template has been read, so a run cannot start without one.
    EXPECT_FALSE(dialog.Control(1)->isEnabled());
    Click(dialog, 1332);
    EXPECT_TRUE(shownFolder.endsWith(QStringLiteral("Templates")));
    EXPECT_TRUE(dialog.Control(1)->isEnabled());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("1101"))->text(), chosen);
    Click(dialog, 1004);
    EXPECT_FALSE(dialog.Control(1)->isEnabled());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("1101"))->text().isEmpty());

    // Loads the good template again first, so that OK is enabled and the broken one is seen to
    // take that away. A failed read thus drops the earlier template and does not keep it.
    Click(dialog, 1332);
    chosen = Fixtures().file("broken.vat");
    Click(dialog, 1332);
    EXPECT_FALSE(dialog.Control(1)->isEnabled());
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Error:Error in reading file    ")});
    // A cancelled choice changes nothing.
    chosen.clear();
    Click(dialog, 1332);
    // Still the one message from the broken template: cancelling adds none.
    EXPECT_EQ(scope.prompt.shown.size(), 1);
}

TEST(BatchAnonWithTemplate, IsCommand33413sDialog)
{
    anontest::Scope scope;
    // Must precede the lookup, which reads the entry this call fills. The test makes the dialog
    // without showing it, so it needs neither fixtures nor tools.
    VLRegisterBatchAnonWithTemplate();
    const MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdBatchAnonymizeWithTemplate];
    ASSERT_TRUE(factory);
    EXPECT_TRUE(dynamic_cast<MCDlgBatchAnonWithTemplate*>(factory(nullptr).get()));
}

}  // namespace
