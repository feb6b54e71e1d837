// The DICOM Hexadecimal Viewer on files made at test time: tag offsets checked against dcdump
// (dicom3tools), value offsets against pydicom's, the properties, the highlight, clicks on
// bytes, files that are not DICOM or empty, and a deflated file.
#include "valueedit/dlghexviewer.h"

#include "platform/memory.h"

#include "dicom/dicomtag.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/smallcontrols.h"
#include "valueedit/wndhexeditor.h"
#include "valuetest.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Explicit little endian with an OB element and a sequence (lengths undefined by dcmconv -e),
// implicit VR with meta, explicit big endian, deflated and an RLE image (dcmcrle); "<name>.tells" lists per element in
// tree order "group element value-offset" (-1 where pydicom keeps no raw offset), items as
// "fffe e000" with the offset after their header.
const char* kScript = R"PY(
import os, subprocess, sys, warnings
warnings.simplefilter('ignore')
import pydicom
from pydicom.dataelem import RawDataElement
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid
out = sys.argv[1]
def make(name, ts, implicit, little):
    ds = Dataset()
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.PatientName = 'Doe^John'
    ds.PatientID = 'ID1'
    first = Dataset(); first.CodeValue = 'T-1'; first.CodeMeaning = 'x' * 300
    second = Dataset(); second.CodeValue = 'T-2'
    ds.ProcedureCodeSequence = Sequence([first, second])
    ds.add_new(0x00181310, 'US', [65535] * 60)
    ds.add_new(0x00420011, 'OB', b'\x01\x02\x03\x04\x05\x06')
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ts
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.is_implicit_VR = implicit; ds.is_little_endian = little
    ds.save_as(os.path.join(out, name), write_like_original=False)
make('defined.dcm', ExplicitVRLittleEndian, False, True)
make('implicit.dcm', ImplicitVRLittleEndian, True, True)
make('big.dcm', ExplicitVRBigEndian, False, False)
subprocess.run(['dcmconv', '-e', os.path.join(out, 'defined.dcm'), os.path.join(out, 'explicit.dcm')], check=True)
subprocess.run(['dcmconv', '+td', os.path.join(out, 'defined.dcm'), os.path.join(out, 'deflated.dcm')], check=True)
# Inside a sequence of defined length pydicom's value offsets count from the sequence's value.
img = Dataset()
img.Rows = 4; img.Columns = 4; img.BitsAllocated = 8; img.BitsStored = 8; img.HighBit = 7
img.PixelRepresentation = 0; img.SamplesPerPixel = 1; img.PhotometricInterpretation = 'MONOCHROME2'
img.PixelData = bytes(range(16))
img.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; img.SOPInstanceUID = generate_uid()
img.file_meta = FileMetaDataset(); img.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
img.file_meta.MediaStorageSOPClassUID = img.SOPClassUID; img.file_meta.MediaStorageSOPInstanceUID = img.SOPInstanceUID
img.is_implicit_VR = False; img.is_little_endian = True
img.save_as(os.path.join(out, 'image.dcm'), write_like_original=False)
subprocess.run(['dcmcrle', os.path.join(out, 'image.dcm'), os.path.join(out, 'rle.dcm')], check=True)
def walk(d, lines, base=0):
    for tag in sorted(d._dict.keys()):
        e = d._dict[tag]
        tell = base + e.value_tell if isinstance(e, RawDataElement) else -1
        seq = d[tag].VR == 'SQ'
        items = d[tag].value if seq else []
        if seq and len(items):
            tell = items[0].seq_item_tell   # a sequence's value starts at its first item
        lines.append('%04x %04x %d' % (tag >> 16, tag & 0xFFFF, tell))
        inner = items[0].seq_item_tell if seq and len(items) and not d[tag].is_undefined_length else base
        for item in items:
            lines.append('fffe e000 %d' % (item.seq_item_tell + 8))
            walk(item, lines, inner)
for name in ('explicit.dcm', 'implicit.dcm', 'big.dcm'):
    ds = pydicom.dcmread(os.path.join(out, name))
    lines = []
    walk(ds.file_meta, lines); walk(ds, lines)
    open(os.path.join(out, name + '.tells'), 'w').write('\n'.join(lines) + '\n')
)PY";

// Common ground of the viewer tests. The suite runs the script and its output is read through
// s_dir, while profile and shell are instance members, so each test gets an empty scratch folder
// and an empty message list. GoogleTest builds a new fixture object per test.
class HexViewerDialog : public vltest::PythonFixtureSuite<HexViewerDialog> {
public:
    static const char* Script() { return kScript; }

protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL("dcmconv");
        VL_REQUIRE_TOOL("dcmcrle");
        VL_REQUIRE_TOOL("dcdump");
        // The tools are checked before the base class's SetUp because the script calls dcmconv and
        // dcmcrle with check=True and would raise without them. dcdump is needed by the tests
        // alone.
        if (HasFatalFailure() || IsSkipped()) return;
        vltest::PythonFixtureSuite<HexViewerDialog>::SetUp();
        // Points the user's INI settings at this test's scratch folder, so the recent-file list of
        // whoever runs the tests is neither read nor changed. setPath holds for the whole process,
        // hence it is set again for each test's own folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                  QStringLiteral("Varlo DICOM Viewer"))
            .remove(QStringLiteral("Recent DICOM HEX File"));
    }
    static QString Fixture(const char* name) { return s_dir->file(QString::fromLatin1(name)); }
    // Opens path as a pick in the combo box does.
    static void Open(MCDlgHexViewer& d, const QString& path)
    {
        // addItem appends, so count() - 1 is the new entry even if the same path is already
        // listed. QComboBox emits activated for a user's choice and not for setCurrentIndex, which
        // is why OpenFile is called directly.
        d.m_comboFile->addItem(path);
        d.m_comboFile->setCurrentIndex(d.m_comboFile->count() - 1);
        d.OpenFile();
    }
    // Runs the dialog with act inside its loop, then closes it.
    static int Run(MCDlgHexViewer& d, const std::function<void()>& act)
    {
        // An ASSERT that fails inside act leaves only that lambda. The lines after Run still
        // execute, and d still holds its entries there because the dialog object outlives its
        // modal loop.
        return vlvaluetest::Drive(d, [&d] { return d.DoModal(); }, act);
    }
    static QString Property(MCDlgHexViewer& d, int row) { return d.m_listProperties->GetItemText(row, 1); }
    // The "@0x..." offsets of the elements (items not listed) as dcdump reads them.
    static std::vector<uint64_t> DcdumpOffsets(const QString& path)
    {
        // Takes standard output and error together and keeps what follows "As read". Each match
        // gives one offset in file order: "@0x000001a4: (0x" is read in base 16 as 420. Callers
        // pair these numbers with entries by position, so a line skipped here would shift all that
        // follow.
        const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcdump"), {QStringLiteral("-v"), path});
        const QString text = QString::fromLatin1(r.out + r.err);
        const QString asRead = text.mid(text.indexOf(QStringLiteral("As read")));
        std::vector<uint64_t> offsets;
        static const QRegularExpression line(QStringLiteral("@0x([0-9a-f]+): \\(0x"));
        for (auto it = line.globalMatch(asRead); it.hasNext();) offsets.push_back(it.next().captured(1).toULongLong(nullptr, 16));
        return offsets;
    }

    vltest::ScratchDir profile;
    // Collects the message texts with a letter for their kind in front, as in "E:Invalid DICOM
    // file    ". The trailing spaces belong to the message and must be kept in comparisons.
    vlvaluetest::RecordingShell shell;
};

// Walks three lists side by side: the viewer's entries, the script's ".tells" lines and dcdump's
// offsets. The first two include sequence items and share the index i; dcdump's list has no items
// and needs an index of its own.
TEST_F(HexViewerDialog, OffsetsAgreeWithDcdumpAndPydicom)
{
    if (FixturesMissing()) return;
    for (const char* name : {"explicit.dcm", "implicit.dcm", "big.dcm"}) {
        SCOPED_TRACE(name);
        MCDlgHexViewer d;
        Run(d, [&] { Open(d, Fixture(name)); });
        ASSERT_TRUE(shell.messages.isEmpty()) << shell.messages.join('|').toStdString();
        const QStringList tells = QString::fromLatin1(vltest::ReadFileBytes(Fixture(name) + ".tells"))
                                      .split('\n', Qt::SkipEmptyParts);
        // Equal sizes come first, since the loop below indexes tells by the entry's number. A
        // missing or additional entry would also pair each later element with the wrong line.
        ASSERT_EQ(d.m_entries.size(), size_t(tells.size()));
        const std::vector<uint64_t> dcdump = DcdumpOffsets(Fixture(name));
        size_t element = 0;
        for (size_t i = 0; i < d.m_entries.size(); ++i) {
            const MCHexViewerEntry& e = d.m_entries[i];
            const QStringList want = tells[int(i)].split(' ');
            // Same lower-case "%04x %04x" form as the script writes, so the two can be compared as
            // text.
            const QString tag = QString::asprintf("%04x %04x", e.element->GetGroup(), e.element->GetElement());
            ASSERT_EQ(tag, want[0] + ' ' + want[1]);
            // The value offset is where the value starts, after the header, while tagOffset
            // further down is where the header starts. The two are checked against different
            // tools: pydicom for the value, dcdump for the tag.
            if (want[2] != QLatin1String("-1")) { EXPECT_EQ(e.element->GetValueOffset(), want[2].toULongLong()) << tag.toStdString(); }
            // Items do not advance element. For a sequence with one item of two elements, i moves
            // four places and element three.
            if (tag == QLatin1String("fffe e000")) continue;
            ASSERT_LT(element, dcdump.size());
            EXPECT_EQ(e.tagOffset, dcdump[element++]) << tag.toStdString();
        }
        // Catches the opposite gap: an element that dcdump lists and the viewer has no entry for.
        EXPECT_EQ(element, dcdump.size());
        // The last element ends with the file.
        EXPECT_EQ(d.m_entries.back().end + 1, d.m_nBufferLength);
    }
}

TEST_F(HexViewerDialog, EncapsulatedPixelDataRunsToItsDelimiter)
{
    if (FixturesMissing()) return;
    MCDlgHexViewer d;
    Run(d, [&] {
        Open(d, Fixture("rle.dcm"));
        ASSERT_TRUE(shell.messages.isEmpty()) << shell.messages.join('|').toStdString();
        size_t pixels = 0;
        while (pixels < d.m_entries.size() && d.m_entries[pixels].element->GetGroup() != 0x7FE0) ++pixels;
        ASSERT_LT(pixels, d.m_entries.size());
        // Pixel data is the last element of this file, so the last offset dcdump reports is its
        // tag.
        EXPECT_EQ(d.m_entries[pixels].tagOffset, DcdumpOffsets(Fixture("rle.dcm")).back());
        EXPECT_EQ(d.m_entries[pixels].end + 1, d.m_nBufferLength);   // the delimiter ends the file
        // The closing delimiter takes the last 8 bytes. In a file of 1000 bytes it fills 992 to
        // 999, and byte 980 lies 12 bytes before it, within the fragment. The fragment has no
        // entry of its own here, so the byte must lead to the pixel data element.
        d.SelectElementAt(d.m_nBufferLength - 20);                    // inside the last fragment
        // m_items runs parallel to m_entries: the same index gives an element's tree item and its
        // byte range.
        EXPECT_EQ(d.m_tree->currentItem(), d.m_items[pixels]);
    });
}

TEST_F(HexViewerDialog, ContentsOfAnUnknownSequenceHaveImplicitHeaders)
{
    if (FixturesMissing()) return;
    // A private UN element of undefined length holding one item with one implicit-VR OW element.
    const QByteArray tail = QByteArray::fromHex("43001000" "4c4f0600") + "VLTEST" +
                            QByteArray::fromHex("43000110" "554e0000" "ffffffff" "feff00e0" "ffffffff"
                                                "28000112" "04000000") +
                            "T-9 " + QByteArray::fromHex("feff0de0" "00000000" "feffdde0" "00000000");
    const QString path = profile.file(QStringLiteral("unknown.dcm"));
    // A DICOM data set has no overall length and runs to the end of the file, so bytes put after
    // the last element are read as further elements.
    ASSERT_TRUE(vltest::WriteFileBytes(path, vltest::ReadFileBytes(Fixture("defined.dcm")) + tail));
    MCDlgHexViewer d;
    Run(d, [&] {
        Open(d, path);
        ASSERT_TRUE(shell.messages.isEmpty()) << shell.messages.join('|').toStdString();
        const std::vector<uint64_t> dcdump = DcdumpOffsets(path);
        // Guards the size() - 3 below, which is unsigned and would wrap to a huge index if there
        // were fewer entries.
        ASSERT_GE(d.m_entries.size(), 3u);
        const MCHexViewerEntry& inner = d.m_entries.back();
        ASSERT_EQ(inner.element->GetVR(), QStringLiteral("OW"));   // 12 header bytes in explicit VR
        EXPECT_EQ(inner.tagOffset, dcdump.back());
        // An implicit-VR header is 4 bytes of tag and 4 of length whatever the VR is. Taking the
        // explicit-VR header size for OW would place the value 4 bytes too far.
        EXPECT_EQ(inner.element->GetValueOffset(), inner.tagOffset + 8);
        // The last three entries are the unknown element, its item and the item's one element.
        // dcdump leaves the item out, so the same element is third from the end here and second
        // from the end there.
        const MCHexViewerEntry& unknown = d.m_entries[d.m_entries.size() - 3];
        EXPECT_EQ(unknown.tagOffset, dcdump[dcdump.size() - 2]);
        EXPECT_EQ(unknown.end + 1, d.m_nBufferLength);
    });
}

TEST_F(HexViewerDialog, PropertiesHighlightAndClicks)
{
    if (FixturesMissing()) return;
    MCDlgHexViewer d;
    Run(d, [&] {
        Open(d, Fixture("explicit.dcm"));
        ASSERT_FALSE(d.m_entries.empty());
        // Gives the first match in tree order, so a tag that also occurs inside items yields its
        // earliest place. The result 0 stands for no match as well as for the first entry, so ask
        // only for tags the script writes.
        auto find = [&](uint16_t g, uint16_t e) {
            for (size_t i = 0; i < d.m_entries.size(); ++i)
                if (d.m_entries[i].element->GetGroup() == g && d.m_entries[i].element->GetElement() == e) return i;
            return size_t(0);
        };
        const MCHexEditorModel& m = d.m_wndHex->m_model;
        // An OB element: 12 header bytes, highlighted from its tag to its last value byte.
        const size_t ob = find(0x0042, 0x0011);
        d.m_tree->setCurrentItem(d.m_items[ob]);
        const MCHexViewerEntry& obEntry = d.m_entries[ob];
        EXPECT_EQ(Property(d, MCDlgHexViewer::kRowTag), QStringLiteral("0042, 0011"));
        EXPECT_EQ(Property(d, MCDlgHexViewer::kRowVR), QStringLiteral("OB"));
        // The offset is shown in decimal, unlike the tag and the undefined length, which are shown
        // in hexadecimal.
        EXPECT_EQ(Property(d, MCDlgHexViewer::kRowTagOffset).toULongLong() + 12, obEntry.element->GetValueOffset());
        EXPECT_EQ(Property(d, MCDlgHexViewer::kRowDataSize), QStringLiteral("6"));
        EXPECT_EQ(m.m_nSelStart, obEntry.tagOffset);
        // The selection's end is inclusive too. With the tag at 1000 the value starts at 1012 and
        // its 6 bytes end at 1017, so 18 bytes are highlighted.
        EXPECT_EQ(m.m_nSelEnd, obEntry.tagOffset + 12 + 6 - 1);
        // The undefined-length sequence: its size, its items under it, its bytes to its delimiter.
        const size_t sq = find(0x0008, 0x1032);
        d.m_tree->setCurrentItem(d.m_items[sq]);
        EXPECT_EQ(Property(d, MCDlgHexViewer::kRowDataSize), QStringLiteral("FFFFFFFF"));
        EXPECT_EQ(d.m_items[sq]->childCount(), 2);
        EXPECT_EQ(d.m_items[sq]->child(0)->text(0), QStringLiteral("(FFFE,E000)  SQ Item"));
        EXPECT_EQ(d.m_items[sq]->child(0)->childCount(), 2);
        const uint64_t sqEnd = d.m_entries[sq].end;
        // The last 8 bytes of the range are the delimiter: with an end of 1007 they are bytes 1000
        // to 1007. The expected array is given its size because the zero bytes would otherwise cut
        // it short.
        EXPECT_EQ(vltest::ReadFileBytes(Fixture("explicit.dcm")).mid(qsizetype(sqEnd) - 7, 8),
                  QByteArray("\xfe\xff\xdd\xe0\0\0\0\0", 8));
        // The entry after a sequence is its first item, which begins right behind the 12-byte
        // explicit-VR header.
        EXPECT_EQ(d.m_entries[sq + 1].tagOffset, d.m_entries[sq].tagOffset + 12);
        // Sixty numbers make a text of over 300 characters: 252 of them and "...".
        d.m_tree->setCurrentItem(d.m_items[find(0x0018, 0x1310)]);
        const QString numbers = Property(d, MCDlgHexViewer::kRowValue);
        const QString full = d.m_entries[find(0x0018, 0x1310)].element->GetValueText();
        // Sixty times "65535" is 300 digits before any separator, so the text must be longer than
        // 300. The shortened form then has 252 + 3 = 255 characters.
        ASSERT_GT(full.size(), 300);
        EXPECT_EQ(numbers, full.left(252) + QStringLiteral("..."));
        // The root: single spaces, the highlight kept.
        d.m_tree->setCurrentItem(d.m_hRoot);
        for (int row = 0; row < 7; ++row) EXPECT_EQ(Property(d, row), QStringLiteral(" "));
        EXPECT_EQ(m.m_nSelEnd, d.m_entries[find(0x0018, 0x1310)].end);
        // Clicks through the window's notification: a byte inside the sequence's second item
        // selects the sequence, a preamble byte the root, the first value byte of PN its element.
        const struct { uint64_t byte; QTreeWidgetItem* item; } clicks[] = {
            {d.m_entries[sq + 4].tagOffset + 9, d.m_items[sq]},
            {5, d.m_hRoot},
            {d.m_entries[find(0x0010, 0x0010)].element->GetValueOffset(), d.m_items[find(0x0010, 0x0010)]},
            {MCHexEditorModel::kNone, d.m_hRoot},
        };
        // A real click on a byte of the sequence (its start is in view once selected).
        d.m_tree->setCurrentItem(d.m_items[sq]);
        const MCHexLayout& l = m.m_layout;
        // 12 bytes of sequence header and 8 of item header make 20, so this is the first byte of
        // the first element inside the first item. A click there is still expected to select the
        // sequence.
        const uint64_t byte = d.m_entries[sq].tagOffset + 20;
        // Turns the byte into the middle of its cell, with 16 bytes to a row. Byte 420 is in
        // column 4 of row 26; with row 20 at the top it is drawn in the seventh visible row. The
        // point holds only while the view stays scrolled as it is now.
        const QPoint at(l.HexLeft(int(byte % 16)) + l.nHexWidth / 2,
                        int(byte / 16 - m.FirstVisibleRow()) * l.nRowHeight + l.nRowHeight / 2);
        // Moves the selection away first; otherwise the sequence would already be current and the
        // click would prove nothing.
        d.m_tree->setCurrentItem(d.m_hRoot);
        QTest::mouseClick(d.m_wndHex->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(d.m_tree->currentItem(), d.m_items[sq]);
        EXPECT_EQ(m.m_nCaret, MCHexEditorModel::kNone);
        if (!qEnvironmentVariableIsEmpty("VL_SCREENSHOT_DIR"))
            d.grab().save(qEnvironmentVariable("VL_SCREENSHOT_DIR") + QStringLiteral("/hexviewer.png"));
        // Sets the caret and calls the notification by hand. Selecting the OB element before each
        // case keeps the previous result from passing for the next. In the first case sq + 4 is
        // the second item, because the first item and its two elements take sq + 1 to sq + 3, and
        // 9 bytes on is past that item's 8-byte header.
        for (const auto& c : clicks) {
            d.m_tree->setCurrentItem(d.m_items[ob]);
            d.m_wndHex->m_model.m_nCaret = c.byte;
            d.m_wndHex->m_model.m_notify(ID_HEXEDIT_CARET);
            EXPECT_EQ(d.m_tree->currentItem(), c.item) << c.byte;
        }
    });
}

TEST_F(HexViewerDialog, RefusedFilesLeaveItEmptyAndTheRecentList)
{
    if (FixturesMissing()) return;
    const QString text = profile.file(QStringLiteral("notes.txt"));
    const QString empty = profile.file(QStringLiteral("empty.dcm"));
    ASSERT_TRUE(vltest::WriteFileBytes(text, QByteArray("just some text, no DICOM here\n")));
    ASSERT_TRUE(vltest::WriteFileBytes(empty, QByteArray()));
    MCDlgHexViewer d;
    Run(d, [&] {
        // A good file is loaded first, so the empty tree, size and bytes checked below show that a
        // refusal clears what was there before.
        Open(d, Fixture("big.dcm"));
        for (const QString& path : {text, empty}) {
            shell.messages.clear();
            // Put on the recent list beforehand, so that its absence afterwards shows a removal
            // and not merely that it was never added.
            d.m_recent.Add(path);
            Open(d, path);
            EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:Invalid DICOM file    ")});
            EXPECT_EQ(d.m_tree->topLevelItemCount(), 0);
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("33097"))->text(), QStringLiteral("Size : 0"));
            EXPECT_EQ(d.m_wndHex->m_model.m_nLength, 0u);
            EXPECT_FALSE(d.m_recent.NewestFirst().contains(path));
            EXPECT_EQ(d.m_comboFile->findText(path), -1);
        }
        EXPECT_TRUE(d.m_recent.NewestFirst().contains(Fixture("big.dcm")));
    });
}

TEST_F(HexViewerDialog, FileLargerThanMemoryIsRefusedWhole)
{
    if (FixturesMissing()) return;
    // A DICOM file whose last value runs into a sparse tail past 4 GiB and twice the memory.
    QByteArray bytes = vltest::ReadFileBytes(Fixture("explicit.dcm"));
    const long long physical = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
    // With 16 GiB of memory this is 36 GiB and 10 bytes. ftruncate extends the file by a hole, so
    // on a file system with sparse files it takes hardly any disk space.
    const long long size = 2 * physical + (4LL << 30) + 10;
    const QString path = profile.file(QStringLiteral("large.dcm"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!made) VL_SKIP_OR_FAIL("the scratch folder's file system holds no sparse file of " << size << " bytes");
    // Reset just before the dialog is built, so the largest request read at the end covers the
    // dialog and the opening of the file and not the reading of the fixture above.
    VLResetLargestRequest();
    MCDlgHexViewer d;
    Run(d, [&] {
        Open(d, path);
        EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:Memory allocation error    ")});
        EXPECT_EQ(d.m_nBufferLength, 0u);
        EXPECT_EQ(d.m_wndHex->m_model.m_nLength, 0u);
        EXPECT_EQ(d.m_tree->topLevelItemCount(), 0);
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("33097"))->text(), QStringLiteral("Size : 0"));
    });
    // Less than 1 MiB was asked for at once, so the refusal came without an attempt to get a block
    // of the file's size.
    EXPECT_LT(VLLargestRequest(), size_t(1) << 20);
    EXPECT_EQ(QFileInfo(path).size(), size);
}

TEST_F(HexViewerDialog, DeflatedFileShowsItsTreeWithoutHighlights)
{
    if (FixturesMissing()) return;
    MCDlgHexViewer d;
    Run(d, [&] {
        Open(d, Fixture("deflated.dcm"));
        ASSERT_TRUE(shell.messages.isEmpty()) << shell.messages.join('|').toStdString();
        ASSERT_GT(d.m_items.size(), 8u);
        d.m_tree->setCurrentItem(d.m_items.back());
        // The last element lies in the compressed part, so its place in the inflated data matches
        // no bytes of the file and there is nothing to highlight. Its properties are filled in all
        // the same.
        EXPECT_FALSE(d.m_wndHex->m_model.HasSelection());
        EXPECT_FALSE(Property(d, MCDlgHexViewer::kRowTag).trimmed().isEmpty());
        // The file's last byte is compressed data and belongs to no element, so it leads to the
        // root.
        d.m_wndHex->m_model.m_nCaret = d.m_nBufferLength - 1;
        d.m_wndHex->m_model.m_notify(ID_HEXEDIT_CARET);
        EXPECT_EQ(d.m_tree->currentItem(), d.m_hRoot);
    });
}

}  // namespace

// Lengths that claim more than the file holds (a sequence, its item and a text in it claiming
// 2 GiB, shown as claimed): every element's range ends inside the file, selecting each highlights bytes of the
// file only, and no block larger than the file is asked for on the way.
TEST_F(HexViewerDialog, ClaimedLengthsPastTheFileStayInsideIt)
{
    if (FixturesMissing()) return;
    for (const char* name : {"sequence-claiming-2-gib-in-a-484-byte-file.dcm", "value-claiming-2-gib-holding-64-bytes.dcm"}) {
        SCOPED_TRACE(name);
        const QString path = vltest::SourceDir() + QStringLiteral("/tests/fuzz/regressions/read/") + QLatin1String(name);
        const uint64_t size = uint64_t(QFileInfo(path).size());
        // QFileInfo gives 0 for a file that does not exist, so this also stops on a wrong path.
        ASSERT_GT(size, 0u);
        VLResetLargestRequest();
        MCDlgHexViewer d;
        Run(d, [&] {
            Open(d, path);
            EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('|').toStdString();
            ASSERT_EQ(d.m_nBufferLength, size);
            // Keeps the loop from passing on an empty or nearly empty tree.
            ASSERT_GT(d.m_entries.size(), 5u);
            for (size_t i = 0; i < d.m_entries.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_LT(d.m_entries[i].end, size);
                d.m_tree->setCurrentItem(d.m_items[i]);
                EXPECT_LT(d.m_wndHex->m_model.m_nSelEnd, size);
            }
        });
        // The bound is the file's size itself, since holding the whole file in one block is
        // allowed. One claimed length of 2 GiB used as a block size would go far past it.
        EXPECT_LE(VLLargestRequest(), size);
    }
}
