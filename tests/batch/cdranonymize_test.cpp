// The anonymizing of a DICOM CD's staged copies: the dialog driven offscreen over a staging
// tree made by pydicom, the results checked by pydicom (tests/data/check_cdr.py).
#include "batch/cdranonymize.h"
#include "batch/dlganonymizeforcdr.h"

#include "anontest.h"
#include "localdb/ui/cdrexport.h"
#include "ui/uitest.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>

namespace {

// The static is built on the first call and shared by the tests that follow in the process, so
// they must treat its folder as read-only and work on copies.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_cdr_fixtures.py");
    return f;
}

// A macro and not a function: ASSERT_TRUE returns from the function it is expanded in, so inside a
// helper a failure would leave the helper and let the test run on. The do/while makes the three
// checks one statement.
#define REQUIRE_FIXTURES()              \
    do {                                \
        VL_REQUIRE_PYDICOM();           \
        VL_REQUIRE_TOOL("cp");          \
        ASSERT_TRUE(Fixtures().made()); \
    } while (0)

// Serves twice: Stage copies from this folder, and Check hands it to the checker as the reference
// the staged files are compared with.
QString Original() { return Fixtures().path() + QStringLiteral("/CDR0001"); }

// A fresh copy of the staged CD in the scope's folder, with a trailing '/'.
QString Stage(anontest::Scope& scope)
{
    // The scope's folder has no CDR0001 yet, so cp creates it as the copy. With an existing
    // target, cp would nest a second CDR0001 inside it, which is why a scope can be staged once.
    const QString target = scope.dir.file(QStringLiteral("CDR0001"));
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), Original(), target});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return target + QLatin1Char('/');
}

// Maps relative paths to SHA-256 digests, so two maps are equal only when the same files exist
// with the same bytes. A leftover temporary file therefore shows up as well, and QDir::Hidden
// makes dot files count.
QMap<QString, QByteArray> Hashes(const QString& folder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        hashes[QDir(folder).relativeFilePath(path)] =
            QCryptographicHash::hash(vltest::ReadFileBytes(path), QCryptographicHash::Sha256);
    }
    return hashes;
}

// The rectangle is passed on as text in the order the test gave it, "5,4,1,1" for instance, or "-"
// when the run had none. A non-zero exit is reported with the script's error output; what is
// returned is its trimmed standard output, such as "OK 3".
QByteArray Check(const QString& staged, const char* rectangle)
{
    const vltest::ToolResult r =
        vltest::RunTool(QStringLiteral("/usr/bin/python3"),
                        {vltest::SourceDir() + QStringLiteral("/tests/data/check_cdr.py"), Original(), staged,
                         QLatin1String(rectangle)});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out.trimmed();
}

// The dialog's numeric control ids are the object names of its widgets. A missing button ends this
// helper only; the calling test carries on and fails at its next expectation.
void Click(QWidget& dialog, int id)
{
    auto* b = dialog.findChild<QPushButton*>(QString::number(id));
    ASSERT_TRUE(b) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

TEST(CdrAnonymizer, DontAnonymizeAndEnterLeaveTheStagedCopiesByteForByte)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString staged = Stage(scope);
    const auto before = Hashes(staged);
    // Guards the later comparison: with an empty staging folder, before and after would be equal
    // whatever the dialog did. The five are the three DICOM files and two others.
    ASSERT_EQ(before.size(), 5);
    // The two rounds use a fresh dialog each and must end alike. Return goes to the default
    // button, which is 2, so pressing it by reflex declines and does not anonymize.
    for (const bool enter : {false, true}) {
        MCDlgAnonymizeForCDR dialog;
        dialog.m_strFolder = staged;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Anonymize files before CD-R burning"));
        EXPECT_TRUE(dialog.GetButton(2)->isDefault());
        if (enter)
            QTest::keyClick(&dialog, Qt::Key_Return);
        else
            Click(dialog, 2);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(Hashes(staged), before);
    EXPECT_TRUE(scope.prompt.shown.isEmpty());
}

TEST(CdrAnonymizer, AnonymizeBlanksEveryStagedFileInPlaceAndFillsRectangleOne)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString staged = Stage(scope);
    MCDlgAnonymizeForCDR dialog;
    dialog.m_strFolder = staged;
    // Index 0 holds rectangle 1. The same four numbers go to the checker below, so the two must be
    // changed together.
    dialog.m_rectangles.rect[0] = {5, 4, 1, 1};   // corners in either order
    dialog.show();
    vluitest::SaveScreenshot(&dialog, QStringLiteral("anonymize_for_cdr"));
    Click(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Done!"));
    EXPECT_TRUE(scope.prompt.shown.isEmpty()) << scope.prompt.shown.join('|').toStdString();
    // Three DICOM files blanked (nested values too) and masked; the others untouched.
    EXPECT_EQ(Check(staged, "5,4,1,1"), QByteArray("OK 3"));
    EXPECT_FALSE(QDir(staged).entryList(QDir::Files | QDir::Hidden).join(' ').contains(QStringLiteral(".tmp")));
}

TEST(CdrAnonymizer, OnlyAMultiFrameRectangleLeavesSingleFramePixelsAsTheyWere)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString staged = Stage(scope);
    MCMaskRectangles rectangles;
    // The array counts from 0 and the dialog's rectangles from 1, so index 4 is rectangle 5.
    rectangles.rect[4] = {0, 0, 2, 2};   // rectangle 5: multi-frame files only
    MCCdrRunHost host;
    const MCCdrRunResult r = AnonymizeStagedCopies(staged, rectangles, host);
    EXPECT_EQ(r.written, 3);
    // The checker expects the multi-frame pixels unchanged and applies rectangle 1 only: the
    // three-frame file is masked by rectangle 5, so check it separately below.
    const vltest::ToolResult frames = vltest::RunPython(
        QStringLiteral("import sys, pydicom\n"
                       "a = pydicom.dcmread(sys.argv[1]).pixel_array\n"
                       "print(int(a[1, 0:3, 0:3].max()), int(a[1, 0:3, 0:3].min()), int(a[1, 3, 3]))\n"),
        {staged + QStringLiteral("Data/Series0002/File0001.dcm")});
    // The rectangle's far corner is inclusive: {0, 0, 2, 2} covers rows and columns 0 to 2, the
    // Python slice 0:3. Maximum and minimum are both 64, so the nine pixels hold one fill value;
    // the pixel at (3, 3), just outside, reads 91. The second frame is read to show that masking
    // goes beyond the first.
    EXPECT_EQ(frames.out.trimmed(), QByteArray("64 64 91")) << frames.err.constData();
}

TEST(CdrAnonymizer, AttentionOnceWhenACriticalSwitchIsOff)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    // The switch has to be off before the run starts. Three files are written, yet the list of
    // prompts equals a single entry, so the warning belongs to the run and not to the file.
    scope.Set("PatientsName", 0);
    const QString staged = Stage(scope);
    MCCdrRunHost host;
    EXPECT_EQ(AnonymizeStagedCopies(staged, {}, host).written, 3);
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Attention")});
}

TEST(CdrAnonymizer, AFailedWriteLeavesTheStagedFileAndIsCountedAtTheEnd)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString staged = Stage(scope);
    const auto before = Hashes(staged);
    // Declared outside the lambda because the lambda's own return value is a bool; the counts come
    // back through the captured reference.
    MCCdrRunResult result;
    vltest::UnderFileSizeLimit(256, [&] {
        MCCdrRunHost host;
        result = AnonymizeStagedCopies(staged, {}, host);
        return true;
    });
    EXPECT_EQ(result.files, 3);
    EXPECT_EQ(result.failed, 3);
    // Equal maps show two things: the originals were not replaced, and no partial output stayed
    // behind.
    EXPECT_EQ(Hashes(staged), before);
    ASSERT_EQ(scope.prompt.shown.size(), 1);
    // One heading line and one line per failed file: 1 + 3 = 4. value(1) gives an empty string
    // when there is no second line, where operator[] would be out of range.
    const QStringList lines = scope.prompt.shown[0].split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("Error:3 file(s) could not be anonymized and were left as they were."));
    EXPECT_EQ(lines.value(1), staged + QStringLiteral("Data/Series0001/File0001.dcm: write failed"));
    EXPECT_EQ(lines.size(), 4);
}

TEST(CdrAnonymizer, AFileWhosePixelsCannotBeMaskedIsNotWritten)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString staged = scope.dir.file(QStringLiteral("BAD/"));
    ASSERT_EQ(vltest::RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), Fixtures().path() + "/BAD", staged}).exitCode,
              0);
    const auto before = Hashes(staged);
    MCMaskRectangles rectangles;
    rectangles.rect[0] = {0, 0, 3, 3};
    MCCdrRunHost host;
    const MCCdrRunResult r = AnonymizeStagedCopies(staged, rectangles, host);
    EXPECT_EQ(r.written, 0);
    // The file still counts as found, so files is 1 while written is 0; the two differ by the
    // failures.
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.failed, 1) << "masking failed, counted";
    EXPECT_EQ(Hashes(staged), before);   // its header values stay too: no half-anonymized copy
}

TEST(CdrAnonymizer, InvalidFolderKeepsTheDialogOpenAndAnEmptyOneClosesIt)
{
    anontest::Scope scope;
    MCDlgAnonymizeForCDR dialog;
    dialog.m_strFolder = scope.dir.file(QStringLiteral("missing/"));
    dialog.show();
    // One dialog serves both halves: the first answer must leave it open so that the folder can be
    // changed and the button clicked again. Neither half needs DICOM files, so the fixtures are
    // not required here.
    Click(dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Information:Invalid Directory      ")});

    // Emptied so that the last comparison sees the second message alone. The trailing spaces are
    // part of the texts.
    scope.prompt.shown.clear();
    QDir().mkpath(scope.dir.file(QStringLiteral("empty")));
    dialog.m_strFolder = scope.dir.file(QStringLiteral("empty/"));
    Click(dialog, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Information:Nothing to do      ")});
}

TEST(CdrAnonymizer, IsTheCdCommandsAnonymizingStep)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    // Cleared first, so that the assertion below proves this registration and not one made earlier
    // in the process.
    VLCdrExportHooks().anonymize = nullptr;
    VLRegisterCdrAnonymizer();
    ASSERT_TRUE(VLCdrExportHooks().anonymize);
    // As the CD commands call it: the dialog over the staging folder, modal; Anonymize.
    const QString staged = Stage(scope);
    QString title;
    // Must be set up before the hook is called: the hook blocks in the modal dialog, and this
    // lambda runs while it is open. The title is copied out because it is checked after the dialog
    // has closed.
    vluitest::WhenModal([&] {
        auto* dialog = qobject_cast<MCDlgAnonymizeForCDR*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        Click(*dialog, 1);
    });
    VLCdrExportHooks().anonymize(nullptr, staged);
    EXPECT_EQ(title, QStringLiteral("Anonymize files before CD-R burning"));
    EXPECT_EQ(Check(staged, "-"), QByteArray("OK 3"));
}

}  // namespace
