// The HEX Editor on temporary files: empty files, the recent list, adding bytes at the caret,
// Reload, saving (checked by cmp), a write failing half-way, a file larger than memory, and
// tag mode with its inspector, export and load.
#include "valueedit/dlghexeditor.h"

#include "platform/memory.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/uitest.h"
#include "valueedit/wndhexeditor.h"
#include "valuetest.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Stands in for the program's user interface: AskYesNo notes the question and answers with yes at
// once, so no box waits for a user. The answer is no and the calculator absent unless a test
// changes the fields, which it must do before the dialog needs them.
struct HexShell : vlvaluetest::RecordingShell {
    bool AskYesNo(QWidget*, const QString& text) override
    {
        questions << text;
        return yes;
    }
    bool HasCalculator() const override { return calculator; }
    void StartCalculator() override { ++calculatorStarts; }
    void ShowHelp(int context) override { helps << context; }

    QStringList questions;
    QList<int> helps;
    bool yes = false;
    bool calculator = false;
    int calculatorStarts = 0;
};

// Byte i holds i modulo 256, so a byte's value tells where it came from after an insertion or
// deletion.
QByteArray Counting(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = char(i);
    return bytes;
}

// Each test gets a scratch folder for its files and another for the settings. Run opens the dialog
// and executes the test's steps inside its modal loop; Button, Click, AddBytes and InFileDialog
// act on the open dialog, and Buffer and SizeText read its state.
class HexEditorDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The path must be set before a QSettings object is made, since existing objects keep
        // theirs. It sends the recent list into the scratch folder instead of the user's own
        // settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
        SetRecent({});
    }
    static QSettings Profile()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                         QStringLiteral("Varlo DICOM Viewer"));
    }
    static void SetRecent(const QStringList& entries)
    {
        QSettings p(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                    QStringLiteral("Varlo DICOM Viewer"));
        // Removing the group first keeps entries of a longer old list from staying behind the new
        // ones.
        p.remove(QStringLiteral("Recent HEX File"));
        for (int i = 0; i < entries.size(); ++i)
            p.setValue(QStringLiteral("Recent HEX File/URL%1").arg(i + 1), entries[i]);
    }
    static QStringList Recent()
    {
        QSettings p(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                    QStringLiteral("Varlo DICOM Viewer"));
        QStringList list;
        // A missing key reads as an empty text, so the result has eight entries even for a short
        // list.
        for (int i = 1; i <= 8; ++i) list << p.value(QStringLiteral("Recent HEX File/URL%1").arg(i)).toString();
        return list;
    }
    QString File(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.file(QString::fromLatin1(name));
        EXPECT_TRUE(vltest::WriteFileBytes(path, bytes));
        return path;
    }
    // Runs the dialog with act inside its loop; a dialog still open afterwards is cancelled.
    static int Run(MCDlgHexEditor& d, const std::function<void()>& act)
    {
        // The timer fires once DoModal runs its loop. The second timer is set when act has
        // returned, also after a failed ASSERT inside it, which leaves just the lambda; without it
        // such a test would wait in DoModal for ever. If act has closed the dialog, its result
        // stands.
        QTimer::singleShot(0, &d, [&d, act] {
            act();
            QTimer::singleShot(0, &d, [&d] {
                if (d.isVisible()) d.reject();
            });
        });
        return d.DoModal();
    }
    // Buttons are found by their id as object name: 1 saves or confirms, 2 cancels, 33071 shows
    // help, 33074 deletes, 33077 starts the calculator and 33078 reloads.
    static QPushButton* Button(MCDlgHexEditor& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    static QString SizeText(MCDlgHexEditor& d) { return d.findChild<QLabel*>(QStringLiteral("33097"))->text(); }
    static QByteArray Buffer(const MCDlgHexEditor& d)
    {
        return QByteArray(reinterpret_cast<const char*>(d.m_pBuffer), qsizetype(d.m_nBufferLength));
    }
    static void Click(MCDlgHexEditor& d, uint64_t byte, bool textSide = false)
    {
        // Sixteen bytes make a row, and the point is the middle of the byte's cell in the hex or
        // the text half. Byte 40 is column 8 of row 2, counted from the first visible row. A byte
        // outside the window has to be scrolled into view first.
        const MCHexLayout& l = d.m_wndHex->m_model.m_layout;
        const int x = textSide ? l.CharLeft(int(byte % 16)) + l.nCharWidth / 2 : l.HexLeft(int(byte % 16)) + l.nHexWidth / 2;
        const int y = int(byte / 16 - d.m_wndHex->m_model.FirstVisibleRow()) * l.nRowHeight + l.nRowHeight / 2;
        QTest::mouseClick(d.m_wndHex->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    }
    static void AddBytes(MCDlgHexEditor& d, const QString& count)
    {
        // OnAddBytes returns only when its dialog closes, so the driver that fills it in must
        // exist before the call. Done tells that the step did run.
        vltest::ModalDriver driver({[count](QWidget* w) {
            auto* add = qobject_cast<MCDlgAddBytes*>(w);
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add->windowTitle(), QStringLiteral("Add Bytes"));
            EXPECT_EQ(add->m_edit->selectedText(), add->m_edit->text());
            add->m_edit->setText(count);
            add->findChild<QPushButton*>(QStringLiteral("1"))->click();
        }});
        d.OnAddBytes();
        EXPECT_TRUE(driver.Done());
    }
    static void InFileDialog(const std::function<void()>& open, const QString& path)
    {
        vltest::ModalDriver driver({[path](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(files, nullptr);
            vltest::TypeIntoFileDialog(files, path);
            // accept is protected in QFileDialog but public in QDialog, and the virtual call still
            // reaches the override.
            static_cast<QDialog*>(files)->accept();   // the file dialog's own accept, through the base
        }});
        open();
        EXPECT_TRUE(driver.Done());
    }
    static bool SameBytes(const QString& a, const QString& b)
    {
        // cmp exits with 0 only if both files have the same bytes and length, so a missing tool
        // would look like a difference; callers require it first.
        return vltest::RunTool(QStringLiteral("cmp"), {a, b}).exitCode == 0;
    }

    // Settings stay out of dir, because some tests list its files to see that saving left nothing
    // extra.
    vltest::ScratchDir profile;
    vltest::ScratchDir dir;
    HexShell shell;
};

}  // namespace

TEST_F(HexEditorDialog, EmptyFileEntersTheRecentListAndTakesAddedBytes)
{
    const QString path = File("empty.bin", {});
    shell.yes = true;
    // The two flags choose tag mode and editing: false, true is an editable file, true, true an
    // editable tag value and true, false one that is only shown.
    MCDlgHexEditor d(nullptr, false, true);
    const int result = Run(d, [&] {
        EXPECT_FALSE(Button(d, 33079)->isEnabled());
        d.m_comboFile->DropFiles({path});
        // The message does not refuse the file: an empty one is still the open file and accepts
        // bytes.
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:File does not contain data    ")});
        EXPECT_EQ(Recent().first(), path);
        ASSERT_TRUE(Button(d, 33079)->isEnabled());
        AddBytes(d, QStringLiteral("10"));   // no caret: appended
        EXPECT_EQ(Buffer(d), QByteArray(10, '\0'));
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 10"));
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shell.questions, QStringList{QStringLiteral("Do you want to save the file?    ")});
    EXPECT_EQ(vltest::ReadFileBytes(path), QByteArray(10, '\0'));
}

TEST_F(HexEditorDialog, VanishedRecentFileIsRemovedAndTheOthersCloseUp)
{
    const QString a = File("a.bin", "A"), b = File("b.bin", "B"), c = File("c.bin", "C");
    SetRecent({a, b, c});
    QFile::remove(b);
    MCDlgHexEditor d(nullptr, false, true);
    Run(d, [&] {
        ASSERT_EQ(d.m_comboFile->count(), 3);
        EXPECT_EQ(d.m_comboFile->itemText(0), c);   // newest first
        // Index 1 is b in the order c, b, a. Setting the index from code does not emit activated,
        // so the test sends the signal a user's choice would send.
        d.m_comboFile->setCurrentIndex(1);
        emit d.m_comboFile->activated(1);
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:The file could not be found    ")});
        ASSERT_EQ(d.m_comboFile->count(), 2);
        EXPECT_EQ(d.m_comboFile->itemText(0), c);
        EXPECT_EQ(d.m_comboFile->itemText(1), a);
        EXPECT_FALSE(Button(d, 33074)->isEnabled());
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 0"));
        // Nothing was loaded, so there is nothing to save.
        Button(d, 1)->click();
    });
    EXPECT_TRUE(shell.questions.isEmpty());
    // The profile lists the oldest first: c moves up from URL3 to URL2 and the remaining keys are
    // empty.
    EXPECT_EQ(Recent(), (QStringList{a, c, "", "", "", "", "", ""}));
}

TEST_F(HexEditorDialog, NinthFileDropsTheFirstEntry)
{
    QStringList eight;
    for (int i = 0; i < 8; ++i) eight << File(QByteArray("f" + QByteArray::number(i)).constData(), "x");
    SetRecent(eight);
    const QString ninth = File("ninth.bin", "9");
    {
        MCDlgHexEditor d(nullptr, false, true);
        Run(d, [&] { d.m_comboFile->DropFiles({ninth}); });
    }
    // f1 to f7 move up one place and the new file takes the eighth.
    EXPECT_EQ(Recent(), eight.mid(1) << ninth);
    MCDlgHexEditor again(nullptr, false, true);
    Run(again, [&] { EXPECT_EQ(again.m_comboFile->itemText(0), ninth); });

    // The same path in other letters is the same entry.
    MCRecentList recent(QStringLiteral("Recent HEX File"));
    recent.Load();
    // Add reports false for a path already listed, compared without regard to case, and the stored
    // spelling stays.
    EXPECT_FALSE(recent.Add(ninth.toUpper()));
    EXPECT_EQ(recent.NewestFirst().first(), ninth);
}

TEST_F(HexEditorDialog, TenBytesAddedAfterTheCaretAndReloadReturnsToTheFile)
{
    const QByteArray original = Counting(20);
    const QString path = File("twenty.bin", original);
    const QString copy = File("copy.bin", original);
    MCDlgHexEditor d(nullptr, false, true);
    const int result = Run(d, [&] {
        d.m_comboFile->DropFiles({path});
        ASSERT_EQ(Buffer(d), original);
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 20"));
        Click(d, 5);
        ASSERT_EQ(d.m_wndHex->m_model.m_nCaret, 5u);
        EXPECT_EQ(d.m_listInspector->GetItemText(12, 1), QStringLiteral("5"));
        // Row 3 reads two bytes from the caret, the low one first: 5 + 6 * 256 = 1541.
        EXPECT_EQ(d.m_listInspector->GetItemText(3, 1), QString::number(5 + 6 * 256));
        AddBytes(d, QStringLiteral("10"));
        QByteArray expected = original;
        expected.insert(6, QByteArray(10, '\0'));
        EXPECT_EQ(Buffer(d), expected);
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 30"));
        vluitest::SaveScreenshot(&d, QStringLiteral("hexeditor_file"));
        // Reload: the bytes as loaded, not as before the addition.
        AddBytes(d, QStringLiteral("3"));
        Button(d, 33078)->click();
        EXPECT_EQ(Buffer(d), original);
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 20"));
        // Edited and then not saved.
        Click(d, 0);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("ff"));
        EXPECT_EQ(uint8_t(Buffer(d)[0]), 0xFF);
        // yes is still false, so the question is put once, the file keeps its bytes and the dialog
        // closes with IDOK all the same.
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shell.questions.size(), 1);
    VL_REQUIRE_TOOL("cmp");
    EXPECT_TRUE(SameBytes(path, copy));
}

TEST_F(HexEditorDialog, YesWritesExactlyTheEditedBytes)
{
    VL_REQUIRE_TOOL("cmp");
    const QByteArray original = Counting(200);
    const QString path = File("edit.bin", original);
    shell.yes = true;
    MCDlgHexEditor d(nullptr, false, true);
    const int result = Run(d, [&] {
        d.m_comboFile->DropFiles({path});
        Click(d, 1);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("aB7"));   // 0xAB at 1, then 0x7? at 2
        // In the text half each typed character replaces one byte: H at 40 and i at 41.
        Click(d, 40, true);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("Hi"));
        // Bytes 100..120 selected from right to left, then deleted.
        QTest::mousePress(d.m_wndHex->viewport(), Qt::LeftButton, {},
                          QPoint(d.m_wndHex->m_model.m_layout.HexLeft(8) + 5, 7 * d.m_wndHex->m_model.m_layout.nRowHeight + 5));
        // The press at column 8 of row 7 is byte 7 * 16 + 8 = 120, and the move goes to 6 * 16 + 4
        // = 100. The event names the left button as held, which makes it a drag.
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(d.m_wndHex->m_model.m_layout.HexLeft(4) + 5, 6 * d.m_wndHex->m_model.m_layout.nRowHeight + 5),
                         QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d.m_wndHex->viewport(), &move);
        QTest::mouseRelease(d.m_wndHex->viewport(), Qt::LeftButton, {},
                            QPoint(d.m_wndHex->m_model.m_layout.HexLeft(4) + 5, 6 * d.m_wndHex->m_model.m_layout.nRowHeight + 5));
        ASSERT_TRUE(Button(d, 33074)->isEnabled());
        Button(d, 33074)->click();
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    QByteArray expected = original;
    expected[1] = char(0xAB);
    // The high half comes from the typed 7, the low half from the original 0x02.
    expected[2] = char(0x72);
    expected[40] = 'H';
    expected[41] = 'i';
    // Both ends belong to the selection, hence 21 bytes. The edits at 1, 2, 40 and 41 lie before
    // it, so the order of these changes does not matter.
    expected.remove(100, 21);
    const QString expectedFile = File("expected.bin", expected);
    EXPECT_TRUE(SameBytes(path, expectedFile));
}

TEST_F(HexEditorDialog, WriteFailingHalfWayKeepsTheFileTheDialogAndTheEdits)
{
    const QByteArray original(256 * 1024, 'o');
    const QString path = File("big.bin", original);
    shell.yes = true;
    MCDlgHexEditor d(nullptr, false, true);
    bool stillOpen = false;
    const int result = Run(d, [&] {
        d.m_comboFile->DropFiles({path});
        Click(d, 0, true);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("E"));
        // The limit lets at most 64 KiB of the 256 KiB be written, and it holds just for this
        // click. The save must fail as a whole: a direct overwrite would leave the file cut or
        // mixed.
        vltest::UnderFileSizeLimit(64 * 1024, [&] {
            Button(d, 1)->click();
            return true;
        });
        // Noted here because Run would cancel an open dialog afterwards.
        stillOpen = d.isVisible();
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:Cannot create file    ")});
        EXPECT_EQ(vltest::ReadFileBytes(path), original);
        // No half-written file may stay next to the original.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});
        EXPECT_EQ(Buffer(d)[0], 'E');
        // With room on the disk the same edits are saved.
        Button(d, 1)->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK);
    QByteArray expected = original;
    expected[0] = 'E';
    EXPECT_EQ(vltest::ReadFileBytes(path), expected);
}

// kB of a "Name:   N kB" line of /proc/self/status.
long StatusKb(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The name has to include its colon. "VmRSS:   5120 kB" loses the name and the spaces, splits
    // into 5120 and kB, and gives 5120. A result of -1 means that the file or the line was not
    // found.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

TEST_F(HexEditorDialog, LargeFileIsNeitherReadInWholeNorCopiedAndItsEditsAreSaved)
{
    VL_REQUIRE_TOOL("cmp");
    // 32 MiB of a pattern, written a megabyte at a time so that the test holds none of it.
    constexpr int kMiB = 1 << 20, kMegabytes = 32;
    const QString path = dir.file(QStringLiteral("large.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray chunk(kMiB, '\0');
        for (int m = 0; m < kMegabytes; ++m) {
            // Adding m makes each megabyte differ from the next, so bytes taken from the wrong
            // megabyte show up.
            for (int i = 0; i < kMiB; ++i) chunk[i] = char((i * 7 + m) & 0xFF);
            ASSERT_EQ(f.write(chunk), kMiB);
        }
    }
    const uint64_t size = uint64_t(kMegabytes) * kMiB;
    // The same pattern by file offset: byte 3 is 3 * 7 = 21, or 0x15, and byte 1048576 is 1.
    auto byteAt = [](uint64_t i) { return uint8_t(((i % kMiB) * 7 + i / kMiB) & 0xFF); };
    shell.yes = true;
    MCDlgHexEditor d(nullptr, false, true);
    const int result = Run(d, [&] {
        const long before = StatusKb("VmRSS:");
        d.m_comboFile->DropFiles({path});
        const long grown = StatusKb("VmRSS:") - before;
        ASSERT_EQ(d.m_nBufferLength, size);
        // Shown, not held: no copy for Reload and not the whole file resident.
        EXPECT_EQ(d.m_wndHex->m_model.m_pSaved, nullptr);
        // A quarter of the file is the bound, 8192 kB here; reading it in whole would add about
        // 32768.
        EXPECT_LT(grown, long(size / 1024 / 4)) << "kB resident after the open";
        EXPECT_EQ(d.m_pBuffer[size - 1], byteAt(size - 1));
        // Typed over, deleted from near the start: the file stays as it was until saved.
        Click(d, 3);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("5a"));
        Click(d, 1);
        // With byte 1 gone, the typed 0x5A moves from index 3 to 2 and the last byte from size - 1
        // to size - 2.
        Button(d, 33074)->click();
        EXPECT_EQ(d.m_nBufferLength, size - 1);
        EXPECT_EQ(d.m_pBuffer[2], 0x5A);
        EXPECT_EQ(d.m_pBuffer[size - 2], byteAt(size - 1));
        // 00 07 0e 15 is the start of the pattern, so neither edit reached the disk.
        EXPECT_EQ(vltest::ReadFileBytes(path).left(4), QByteArray::fromHex("00070e15"));
        // Reload reads the file again.
        Button(d, 33078)->click();
        ASSERT_EQ(d.m_nBufferLength, size);
        EXPECT_EQ(d.m_pBuffer[1], 7);
        EXPECT_EQ(d.m_pBuffer[3], 0x15);
        // Then an edit, bytes added after byte 2, and Save over the file the bytes come from.
        Click(d, 0);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("ee"));
        Click(d, 2);
        AddBytes(d, QStringLiteral("4"));
        ASSERT_EQ(d.m_nBufferLength, size + 4);
        // The unedited bytes still come from the file being saved, so overwriting it in place
        // could destroy bytes before they are read, the more so as the insertion shifts them by
        // four.
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    // The expected file, from the pattern.
    const QString expected = dir.file(QStringLiteral("expected.bin"));
    {
        QFile f(expected);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head;
        head.append(char(0xEE)).append(char(byteAt(1))).append(char(byteAt(2))).append(QByteArray(4, '\0'));
        ASSERT_EQ(f.write(head), head.size());
        QByteArray chunk;
        for (uint64_t at = 3; at < size; at += uint64_t(chunk.size())) {
            // The rest starts at byte 3, so the last of the 32 pieces is 3 bytes short of a
            // megabyte.
            chunk.resize(qsizetype(std::min<uint64_t>(kMiB, size - at)));
            for (qsizetype i = 0; i < chunk.size(); ++i) chunk[i] = char(byteAt(at + uint64_t(i)));
            ASSERT_EQ(f.write(chunk), chunk.size());
        }
    }
    EXPECT_TRUE(SameBytes(path, expected));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("expected.bin"), QStringLiteral("large.bin")}));
}

// The bytes are the file's pages: another program that shortens the file while it is open must
// not take the editor down with it. The lost part reads as zeros, as a file that shrank while
// it was read did.
TEST_F(HexEditorDialog, FileShortenedByAnotherProgramWhileOpenReadsZerosPastItsEnd)
{
    const QByteArray original(256 * 1024, 'k');
    const QString path = File("shrinking.bin", original);
    MCDlgHexEditor d(nullptr, false, true);
    const int result = Run(d, [&] {
        d.m_comboFile->DropFiles({path});
        ASSERT_EQ(d.m_nBufferLength, uint64_t(original.size()));
        EXPECT_EQ(d.m_pBuffer[0], 'k');
        // Touching a mapped page past the new end of its file raises SIGBUS on Linux, which would
        // end the process if unhandled. The reads below have to return zeros instead.
        ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 4096), 0);
        EXPECT_EQ(d.m_pBuffer[4095], 'k');
        EXPECT_EQ(d.m_pBuffer[original.size() - 1], 0);
        EXPECT_EQ(d.m_pBuffer[100000], 0);
        // The window shows the end and the inspector reads it.
        QTest::keyClick(d.m_wndHex, Qt::Key_End);
        EXPECT_EQ(d.m_listInspector->GetItemText(2, 1), QStringLiteral("0"));
        d.m_wndHex->grab();
        // Typing into a lost page keeps the byte.
        d.m_wndHex->ScrollToRow(8192 / 16);
        // Byte 8192 is the start of row 512, in the part cut off. Click works with visible rows,
        // hence the scrolling before it.
        Click(d, 8192);
        QTest::keyClicks(d.m_wndHex, QStringLiteral("4a"));
        EXPECT_EQ(d.m_pBuffer[8192], 0x4A);
        Button(d, 2)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancel writes nothing, so the typed byte does not lengthen the file again.
    EXPECT_EQ(QFileInfo(path).size(), 4096);
}

TEST_F(HexEditorDialog, SparseFileLargerThanMemoryIsRefusedWhole)
{
    const QString path = dir.file(QStringLiteral("sparse.bin"));
    const long long physical = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
    // Past 4 GiB, so a 32-bit length would have cut it to a few bytes.
    const long long size = 2 * physical + (4LL << 30) + 10;
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate only sets the length: the file is one hole and takes almost no disk space.
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!made) VL_SKIP_OR_FAIL("the scratch folder's file system holds no sparse file of " << size << " bytes");
    // yes makes a wrongly offered save go through, so the checks at the end would notice it by the
    // question and the size.
    shell.yes = true;
    // Reset before the dialog exists, so the later reading covers its opening and its whole run.
    VLResetLargestRequest();
    MCDlgHexEditor d(nullptr, false, true);
    Run(d, [&] {
        d.m_comboFile->DropFiles({path});
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:Memory allocation error    ")});
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 0"));
        EXPECT_EQ(d.m_nBufferLength, 0u);
        EXPECT_EQ(d.m_wndHex->m_model.m_nLength, 0u);
        EXPECT_FALSE(Button(d, 33074)->isEnabled());
        EXPECT_FALSE(Button(d, 33079)->isEnabled());
        Button(d, 1)->click();   // nothing loaded: no save over the file
    });
    // No single request reached 1 MiB, so the size was refused before a buffer for it was asked
    // for.
    EXPECT_LT(VLLargestRequest(), size_t(1) << 20);
    EXPECT_TRUE(shell.questions.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);
}

TEST_F(HexEditorDialog, FileModeButtonsAndCalculator)
{
    MCDlgHexEditor d(nullptr, false, true);
    Run(d, [&] {
        EXPECT_EQ(Button(d, 1)->text(), QStringLiteral("Save"));
        EXPECT_FALSE(Button(d, 33081)->isVisible());
        EXPECT_FALSE(Button(d, 33080)->isVisible());
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("33099"))->isVisible());
        // Save and Cancel stand where Export and Load would, left of Help.
        EXPECT_LT(Button(d, 1)->x(), Button(d, 2)->x());
        EXPECT_LT(Button(d, 2)->x(), Button(d, 33071)->x());
        EXPECT_EQ(Button(d, 33071)->x() - Button(d, 2)->x(), Button(d, 2)->x() - Button(d, 1)->x());
        EXPECT_FALSE(Button(d, 33077)->isEnabled());   // no calculator on the path
        Button(d, 33071)->click();
    });
    EXPECT_EQ(shell.helps, QList<int>{0x20000 + 34428});

    // The second dialog is made after the change, so it sees the calculator from the start.
    shell.calculator = true;
    MCDlgHexEditor withCalculator(nullptr, false, true);
    Run(withCalculator, [&] {
        ASSERT_TRUE(Button(withCalculator, 33077)->isEnabled());
        Button(withCalculator, 33077)->click();
    });
    EXPECT_EQ(shell.calculatorStarts, 1);
}

TEST_F(HexEditorDialog, ReadOnlyTagModeClickFillsTheInspectorWithoutACaret)
{
    // From byte 4 on stand 00 00 80 3f, the float 1.0 with its low byte first, then zeros, then
    // the double 1.0 from byte 8.
    const QByteArray value = QByteArray("ABCD") + QByteArray::fromHex("0000803f000000000000f03f");
    MCDlgHexEditor d(nullptr, true, false);
    d.SetData(reinterpret_cast<const uint8_t*>(value.constData()), uint64_t(value.size()));
    d.m_strCaption = QStringLiteral("Pixel Data");
    const int result = Run(d, [&] {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("33099"))->text(), QStringLiteral("Pixel Data"));
        EXPECT_EQ(Button(d, 1)->text(), QStringLiteral("OK"));
        for (int id : {33079, 33074, 33078, 33080, 33076}) EXPECT_FALSE(Button(d, id)->isVisible()) << id;
        EXPECT_FALSE(d.m_comboFile->isVisible());
        // OK, Cancel, Export to file..., Help... in a row.
        const int xs[] = {Button(d, 1)->x(), Button(d, 2)->x(), Button(d, 33081)->x(), Button(d, 33071)->x()};
        for (int i = 0; i + 1 < 4; ++i) EXPECT_LT(xs[i], xs[i + 1]);
        Click(d, 4);
        EXPECT_EQ(d.m_wndHex->m_model.m_nCaret, MCHexEditorModel::kNone);
        // The same bytes are read in several widths from byte 4: 0 as one or two bytes, 0x3F800000
        // = 1065353216 as four, 1.0 as a float. Eight bytes make the tiny double 5.263544e-315,
        // since its upper half is zero.
        const char* const expected[] = {".", "0", "0", "0", "0", "1065353216", "1065353216", "1.000000e+00",
                                    "5.263544e-315", "", "", "", "4"};
        for (int row = 0; row < 13; ++row)
            EXPECT_EQ(d.m_listInspector->GetItemText(row, 1), QString::fromLatin1(expected[row])) << row;
        EXPECT_EQ(d.m_listInspector->GetItemText(12, 0), QStringLiteral("Position"));
        vluitest::SaveScreenshot(&d, QStringLiteral("hexeditor_tag_readonly"));
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Buffer(d), value);
}

TEST_F(HexEditorDialog, TagModeExportsAndLoadsTheValue)
{
    VL_REQUIRE_TOOL("cmp");
    const QByteArray value("value bytes");
    const QString loaded = File("loaded.bin", Counting(7));
    const QString exported = dir.file(QStringLiteral("export.bin"));
    MCDlgHexEditor d(nullptr, true, true);
    d.SetData(reinterpret_cast<const uint8_t*>(value.constData()), uint64_t(value.size()));
    const int result = Run(d, [&] {
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 11"));
        for (int id : {33079, 33074, 33078, 33081, 33080}) EXPECT_TRUE(Button(d, id)->isEnabled()) << id;
        vluitest::SaveScreenshot(&d, QStringLiteral("hexeditor_tag"));
        InFileDialog([&] { d.OnExport(); }, exported);
        EXPECT_TRUE(SameBytes(exported, File("value.bin", value)));
        InFileDialog([&] { d.OnLoadFromFile(); }, loaded);
        EXPECT_EQ(Buffer(d), Counting(7));
        EXPECT_EQ(SizeText(d), QStringLiteral("Size : 7"));
        // Reload returns to the loaded bytes; deleting them all leaves nothing to export.
        Click(d, 2);
        Button(d, 33074)->click();
        Button(d, 33078)->click();
        EXPECT_EQ(Buffer(d), Counting(7));
        QTest::keyClick(d.m_wndHex, Qt::Key_A, Qt::ControlModifier);
        Button(d, 33074)->click();
        EXPECT_EQ(d.m_nBufferLength, 0u);
        EXPECT_FALSE(Button(d, 33081)->isEnabled());
        // Called directly, because a click on the disabled button would do nothing.
        d.OnExport();
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:There are not data for writing!    ")});
        Button(d, 33078)->click();
        Button(d, 1)->click();
    });
    EXPECT_EQ(result, IDOK);
    // OK in tag mode saves no file, so there is nothing to ask. The value stays in the dialog's
    // buffer for the caller.
    EXPECT_TRUE(shell.questions.isEmpty());
    EXPECT_EQ(Buffer(d), Counting(7));
}

TEST_F(HexEditorDialog, AddBytesScreenshot)
{
    MCDlgAddBytes add;
    QTimer::singleShot(0, &add, [&] {
        vluitest::SaveScreenshot(&add, QStringLiteral("hexeditor_addbytes"));
        add.m_edit->setText(QStringLiteral("x"));
        add.findChild<QPushButton*>(QStringLiteral("1"))->click();   // refused: stays open
        EXPECT_TRUE(add.isVisible());
        EXPECT_EQ(shell.messages.size(), 1);
        add.reject();
    });
    EXPECT_EQ(add.DoModal(), IDCANCEL);
}
