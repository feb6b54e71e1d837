// The external tools file against an independent reader and writer (python3 struct), the
// start of a tool without a shell, and the External Tools dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/exttools.h"
#include "app/exttoolsdlg.h"
#include "app/base/shellcommands.h"
#include "support/shellfixture.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"

using vltest::RunPython;
using vltest::ScratchDir;

namespace {

// Reads a tools file field by field and prints it as JSON; writes a fixture when asked.
const char* kStructScript = R"PY(
import json, struct, sys
SIZES = (256, 260, 256, 260)
def read(path):
    b = open(path, 'rb').read()
    mark, version, count = struct.unpack_from('<2sii', b, 0)
    tools, off = [], 10
    for _ in range(count):
        fields = []
        for units in SIZES:
            raw = b[off:off + 2 * units]
            text = raw.decode('utf-16-le').split('\0')[0]
            assert raw[2 * len(text):] == b'\0' * (2 * (units - len(text))), 'units after the zero'
            fields.append(text)
            off += 2 * units
        tools.append(fields)
    assert off == len(b), 'trailing bytes'
    print(json.dumps({'mark': mark.hex(), 'version': version, 'count': count, 'tools': tools}))

def record(title, command='/bin/true', args='', folder=''):
    out = b''
    for text, units in zip((title, command, args, folder), SIZES):
        raw = text.encode('utf-16-le')[:2 * units]
        out += raw + b'\0' * (2 * units - len(raw))
    return out

def write(path, kind):
    mark, version, count, body = b'\xff\xfe', 2, 2, record('one') + record('two')
    if kind == 'version1': version = 1
    elif kind == 'badmark': mark = b'\xfe\xff'
    elif kind == 'count0': count = 0
    elif kind == 'countminus1': count = -1
    elif kind == 'countabove': count = 5
    elif kind == 'countbelow': count = 1
    elif kind == 'hugecount': count = 0x7fffffff
    elif kind == 'truncated': body = body[:2064 + 1000]
    elif kind == 'longtitle': count, body = 1, record('T' * 300)   # no zero in the field
    elif kind == 'short': open(path, 'wb').write(b'\xff\xfe\x02\x00'); return
    open(path, 'wb').write(mark + struct.pack('<ii', version, count) + body)

if sys.argv[1] == 'read': read(sys.argv[2])
else: write(sys.argv[2], sys.argv[3])
)PY";

QStringList Titles(const MCExtToolList& tools)
{
    // Titles in list order, so that one comparison covers both the number of tools and their
    // sequence.
    QStringList t;
    for (const MCExtTool& tool : tools) t << tool.strTitle;
    return t;
}

// An executable script that writes its working folder and its arguments, one a line, to out.txt there.
QString MakeArgumentsProbe(const ScratchDir& dir)
{
    const QString path = dir.file("probe.sh");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The output goes to out.tmp and is renamed when complete, so a test that waits for out.txt
    // cannot read half of it. The "$@" in quotes keeps an argument with spaces on one line, and %s
    // prints it without interpreting it.
    f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > out.tmp && mv out.tmp out.txt\n");
    // QFile buffers what is written, so the script is complete on disk only after this; Linux also
    // refuses to run a file that is still open for writing.
    f.close();
    // Read permission is needed besides execute, because the shell named in the first line has to
    // open the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

TEST(ExtToolsFile, OursReadByPythonStruct)
{
    VL_REQUIRE_TOOL("/usr/bin/python3");
    ScratchDir dir;
    MCExtToolList tools(2);
    // 300 characters do not fit the title field of 256 UTF-16 units, so this tool shows how a text
    // that is too long gets cut.
    tools[0] = {QString(300, QChar('T')), "/usr/bin/env", "-i \"a b\"", "/tmp/"};
    tools[1] = {QString::fromUtf8("Bildbetrachter \u00e4\u00f6\u00fc \u6f22"), "/bin/true", "", ""};
    const QString path = ExtToolsFilePath(dir.path() + '/');
    EXPECT_TRUE(path.endsWith("/ExtTools.tls"));
    ASSERT_TRUE(SaveExtTools(path, tools));
    // The header takes 2 bytes for the mark and 4 each for version and count. A record is 256 +
    // 260 + 256 + 260 = 1032 units of 2 bytes, which is 2064, so two tools make 4138 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 10 + 2 * 2064);

    const auto r = RunPython(kStructScript, {"read", path});
    // The script also asserts that each field is zero after its text and that no bytes follow the
    // last record; a failed assertion ends it with a nonzero code and shows up here.
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o["mark"].toString(), "fffe");
    EXPECT_EQ(o["version"].toInt(), 2);
    EXPECT_EQ(o["count"].toInt(), 2);
    const QJsonArray t = o["tools"].toArray();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].toArray()[0].toString(), QString(255, QChar('T')));   // cut to the field less its zero
    EXPECT_EQ(t[0].toArray()[2].toString(), "-i \"a b\"");
    EXPECT_EQ(t[1].toArray()[0].toString(), tools[1].strTitle);
    EXPECT_EQ(t[1].toArray()[1].toString(), "/bin/true");

    // And back through our reader.
    const MCExtToolList back = LoadExtTools(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].strTitle.size(), 255);
    // Only the second tool can be compared whole, since the first lost 45 characters of its title
    // in the save.
    EXPECT_EQ(back[1], tools[1]);
}

TEST(ExtToolsFile, FixturesWrittenByPythonStruct)
{
    VL_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        const char* kind;
        // The titles expected from the load; an empty list means that nothing in the file was
        // accepted.
        QStringList titles;
    };
    // Most fixtures hold two full records and differ in the header. The count is an upper limit: 5
    // over two records still gives two, and 1 gives only the first. In "truncated" the second
    // record has 1000 of its 2064 bytes and is dropped. In "longtitle" all 256 units are filled,
    // and the reader keeps 255 because the last one belongs to the closing zero.
    const Case cases[] = {
        {"plain", {"one", "two"}},
        {"version1", {}},
        {"badmark", {}},
        {"count0", {}},
        {"countminus1", {}},
        {"countabove", {"one", "two"}},   // only the records present
        {"countbelow", {"one"}},
        {"hugecount", {"one", "two"}},    // never allocated for the count
        {"truncated", {"one"}},           // a record cut short does not count
        {"longtitle", {QString(255, QChar('T'))}},
        {"short", {}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.kind) + ".tls");
        const auto r = RunPython(kStructScript, {"write", path, c.kind});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(Titles(LoadExtTools(path)), c.titles) << c.kind;
    }
    // A missing file reads as an empty list, the same as a file without tools.
    EXPECT_TRUE(LoadExtTools(dir.file("missing.tls")).empty());
}

// Writes beyond a file-size limit fail (root ignores permissions, not this limit).
TEST(ExtToolsFile, FailedSaveKeepsTheOldFile)
{
    ScratchDir dir;
    const QString path = dir.file("ExtTools.tls");
    const MCExtToolList old{{"old", "/bin/true", "", ""}};
    ASSERT_TRUE(SaveExtTools(path, old));
    // The whole file is kept in memory, so that the comparison at the end covers each byte and not
    // just the titles.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that the save can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // The old file has 10 + 2064 = 2074 bytes and fits; three tools need 10 + 3 * 2064 = 6202 and
    // do not. Only the soft limit is lowered, because a lowered hard limit could not be raised
    // again without privileges.
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool saved3 = SaveExtTools(path, MCExtToolList(3, MCExtTool{"new", "/bin/true", "", ""}));
    // The limit and the signal action belong to the whole process, so both are put back before any
    // check that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved3);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ExtTools.tls"});   // no temporary left
}

TEST(ExtToolsRun, ArgumentsArriveLiterallyWithoutAShell)
{
    ScratchDir dir, work;
    // The text splits at spaces outside double quotes, and those quotes are dropped. Single
    // quotes, the bar, the semicolon and the dollar sign are ordinary characters, which makes four
    // arguments: a b, x; touch pwned, 'c|d' and $HOME.
    const MCExtTool tool{"probe", MakeArgumentsProbe(dir), "\"a b\" \"x; touch pwned\" 'c|d' $HOME", work.path()};
    ASSERT_TRUE(IsExecutableFile(tool.strCommand));
    qint64 pid = 0;
    ASSERT_TRUE(RunExtTool(tool, &pid));
    EXPECT_GT(pid, 0);
    const QString out = work.file("out.txt");
    // RunExtTool returns once the tool has started, without waiting for it to finish, so its
    // output is waited for, up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Dropping empty parts removes the piece after the last newline; it would also hide an empty
    // argument, and none is passed here.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // The first line is the folder the script ran in. canonicalPath() resolves symbolic links in
    // the scratch path before the comparison.
    EXPECT_EQ(lines, (QStringList{QDir(work.path()).canonicalPath(), "a b", "x; touch pwned", "'c|d'", "$HOME"}));
    // Had a shell seen the text, touch would have made this file in the folder it ran in, so the
    // tool's working folder, its own folder and that of the test are all looked at.
    EXPECT_FALSE(QFile::exists(work.file("pwned")));
    EXPECT_FALSE(QFile::exists(dir.file("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));

    // A command that does not exist is reported by the return value.
    EXPECT_FALSE(RunExtTool({"none", dir.file("missing"), "", ""}));
}

TEST(ExtToolsRun, OnlyExistingExecutableRegularFilesRun)
{
    ScratchDir dir;
    const QString probe = MakeArgumentsProbe(dir);
    // Created with default permissions, which do not include execute; the .exe ending is there to
    // show that the name does not count.
    QFile plain(dir.file("plain.exe"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    QDir(dir.path()).mkdir("tools.d");
    QFile::copy(probe, dir.file("tools.d/run"));   // a dot in the folder changes nothing
    // Read and execute without write permission is enough for a file to count as executable.
    QFile(dir.file("tools.d/run")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(IsExecutableFile(probe));
    EXPECT_TRUE(IsExecutableFile(dir.file("tools.d/run")));
    EXPECT_FALSE(IsExecutableFile(dir.file("plain.exe")));   // not executable, whatever its name
    // Folders usually carry the execute bit too, where it means permission to enter, so testing
    // that bit alone would let this one through.
    EXPECT_FALSE(IsExecutableFile(dir.file("tools.d")));     // a folder
    EXPECT_FALSE(IsExecutableFile(dir.file("missing")));
    EXPECT_FALSE(IsExecutableFile(QString()));
}

namespace {

// Adds to the shell fixture an executable probe and a handler that notes each question and answers
// it with m_answer. The dialogs load and save ExtTools.tls in m_dir, so a test prepares that file
// before it initialises a dialog and reads it back afterwards.
class ExtToolsDialog : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        // The base part is set up first, and only then is the probe written into its folder.
        ShellFixture::SetUp();
        m_probe = MakeArgumentsProbe(m_dir);
        VLSetQuestionHandler([this](const QString& text) {
            m_questions << text;
            return m_answer;
        });
    }
    void TearDown() override
    {
        // The question handler captures this fixture, so it is removed while the fixture still
        // exists.
        VLSetQuestionHandler(nullptr);
        ShellFixture::TearDown();
    }
    QString FilePath() const { return m_dir.file("ExtTools.tls"); }
    static QString RowText(const MCDlgExtTools& dlg, int row) { return dlg.m_list->GetItemText(row, 0); }
    static void SelectRow(MCDlgExtTools& dlg, int row) { dlg.m_list->setCurrentItem(dlg.m_list->topLevelItem(row)); }

    QString m_probe;
    QStringList m_questions;
    // The reply to the next question, true for yes; a test changes it before the action that asks.
    bool m_answer = true;
};

}  // namespace

TEST_F(ExtToolsDialog, EmptyListDisablesEditDeleteAndRun)
{
    ASSERT_TRUE(SaveExtTools(FilePath(), {}));
    MCDlgExtTools dlg;
    // The dialog is not run modally here, so the test makes this call itself. It loads the tools
    // file, which is why the file is saved beforehand.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetCount(), 0);
    EXPECT_FALSE(dlg.m_btnEdit->isEnabled());
    EXPECT_FALSE(dlg.m_btnDelete->isEnabled());
    EXPECT_FALSE(dlg.m_btnRun->isEnabled());
    EXPECT_TRUE(dlg.m_btnAdd->isEnabled());
}

TEST_F(ExtToolsDialog, RunFollowsTheSelectedToolsCommand)
{
    ScratchDir work;
    // The second tool points to a file that is not a program: it can be edited but not run.
    ASSERT_TRUE(SaveExtTools(FilePath(), {{"runs", m_probe, "\"x; touch pwned\"", work.path()},
                                          {"text file", m_dir.file("profile.ini"), "", ""}}));
    MCDlgExtTools dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(RowText(dlg, 0), "runs");   // the first row is selected
    EXPECT_TRUE(dlg.m_btnRun->isEnabled());
    dlg.m_btnRun->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(work.file("out.txt")); }, 10000));
    QFile out(work.file("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The quoted text arrives as one argument on one line; split at the space or passed through a
    // shell, the output would end differently.
    EXPECT_TRUE(out.readAll().endsWith("\nx; touch pwned\n"));
    EXPECT_FALSE(QFile::exists(work.file("pwned")));
    // 0 is the result of a dialog that has not been ended, so neither accepting nor some other
    // code has been set.
    EXPECT_EQ(dlg.result(), 0);   // Run does not end the dialog
    SelectRow(dlg, 1);
    EXPECT_TRUE(dlg.m_btnEdit->isEnabled());
    // Run depends on the selected tool's command as well as on there being a selection, so it is
    // worked out again when another row becomes current.
    EXPECT_FALSE(dlg.m_btnRun->isEnabled());
}

TEST_F(ExtToolsDialog, EditAfterMoveEditsTheSelectedRow)
{
    ASSERT_TRUE(SaveExtTools(FilePath(), {{"A", m_probe, "", ""}, {"B", m_probe, "", ""}, {"C", m_probe, "", ""}}));
    MCDlgExtTools dlg;
    dlg.OnInitDialog();
    dlg.OnMove(vlshell::kCmdMoveUp);                 // the first row does not move up
    EXPECT_EQ(RowText(dlg, 0), "A");
    // The selection travels with the moved row: A goes from the first place to the last, and so
    // the next move also acts on A.
    dlg.OnMove(vlshell::kCmdMoveLast);
    EXPECT_EQ((QStringList{RowText(dlg, 0), RowText(dlg, 1), RowText(dlg, 2)}), (QStringList{"B", "C", "A"}));
    dlg.OnMove(vlshell::kCmdMoveDown);               // nor the last one down
    EXPECT_EQ(RowText(dlg, 2), "A");
    SelectRow(dlg, 1);
    // The rows are B, C, A at this point. Row 1 is C, and moving it first gives C, B, A.
    dlg.OnMove(vlshell::kCmdMoveFirst);              // C first, still selected

    QString shown;
    // Replaces the modal run of the edit dialog: the test fills in the fields, accepts, and
    // returns the code that a user's OK would give.
    dlg.m_runEditDialog = [&](MCDlgEditExtTools& edit) {
        edit.OnInitDialog();
        shown = edit.m_editTitle->text();
        EXPECT_EQ(edit.windowTitle(), "Edit External Tool");
        edit.m_editArguments->setText("--changed");
        edit.accept();
        return IDOK;
    };
    dlg.OnEdit();
    // C was loaded as the third tool and is now in the first row. An edit that went by the loading
    // order would open one of the others.
    EXPECT_EQ(shown, "C");
    const MCExtToolList saved = LoadExtTools(FilePath());   // Edit writes the file, in row order
    EXPECT_EQ(Titles(saved), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(saved[0].strArguments, "--changed");
    // B keeps its empty arguments, so the change went to one tool only.
    EXPECT_EQ(saved[1].strArguments, "");
}

TEST_F(ExtToolsDialog, AddDeleteAndCloseWriteTheFile)
{
    MCDlgExtTools dlg;   // no file yet
    // With no file to load, the dialog starts with an empty list and still lets a tool be added.
    dlg.OnInitDialog();
    dlg.m_runEditDialog = [&](MCDlgEditExtTools& edit) {
        edit.OnInitDialog();
        EXPECT_EQ(edit.windowTitle(), "Add External Tool");
        edit.m_editTitle->setText(QString(300, QChar('x')));
        edit.m_editCommand->setText(m_probe);
        edit.accept();
        return IDOK;
    };
    dlg.OnAdd();
    ASSERT_EQ(dlg.GetCount(), 1);
    // The title is cut to 255 in the list itself, before any reload, so the dialog shows what the
    // file holds.
    EXPECT_EQ(dlg.GetTools()[0].strTitle.size(), 255);
    EXPECT_EQ(LoadExtTools(FilePath()).size(), 1u);

    // Adding a tool leaves no row selected, so there is nothing to delete and no question is
    // asked.
    dlg.OnDelete();   // no row selected: nothing
    EXPECT_TRUE(m_questions.isEmpty());
    SelectRow(dlg, 0);
    m_answer = false;
    dlg.OnDelete();
    // The question is asked once, and answering no leaves the tool in place.
    EXPECT_EQ(m_questions, QStringList{"Are you sure?    "});
    EXPECT_EQ(dlg.GetCount(), 1);
    m_answer = true;
    dlg.OnDelete();
    EXPECT_EQ(dlg.GetCount(), 0);
    EXPECT_EQ(dlg.m_list->GetItemCount(), 0);
    EXPECT_EQ(LoadExtTools(FilePath()).size(), 1u);   // the last delete reaches the file at Close
    dlg.reject();
    EXPECT_TRUE(LoadExtTools(FilePath()).empty());
    // Closing with no tools rewrites the file as its 10-byte header alone; the file is not
    // removed.
    EXPECT_EQ(QFileInfo(FilePath()).size(), 10);
}

TEST_F(ExtToolsDialog, EditDialogAcceptsATitleAndAnExecutable)
{
    MCDlgEditExtTools edit;
    edit.m_tool = {"", "", "", ""};
    edit.OnInitDialog();
    struct Case {
        const char* title;
        QString command;
        bool ok;
    };
    // Only the first case meets both conditions. Each of the others breaks one: no title, a file
    // without execute permission, a folder, and a name without a path.
    const Case cases[] = {
        {"t", m_probe, true},
        {"", m_probe, false},
        {"t", m_dir.file("profile.ini"), false},
        {"t", m_dir.path(), false},
        {"t", "probe.sh", false},   // relative: not looked up anywhere
    };
    for (const Case& c : cases) {
        edit.m_editTitle->setText(c.title);
        edit.m_editCommand->setText(c.command);
        // Nothing but the text changes between the cases, so the button has to be updated by the
        // edits themselves.
        EXPECT_EQ(edit.m_btnOK->isEnabled(), c.ok) << c.title << " " << c.command.toStdString();
    }
}
