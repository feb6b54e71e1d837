// The external viewer: its private numbered temporary files, the extensions it hands to the
// desktop, the offsets it shows (against pydicom's), and the desktop's own handler started
// with the file under Xvfb.
#include "tagedit/dlgexternalviewer.h"
#include "tagedit/externaltempfile.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "tagedit/dictionarycommands.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "valueedit/valuetest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Exercises the external viewer from its temporary file store up to the menu command that opens
// it. One set of DICOM files, made by a Python script on first request, feeds the dialog tests:
// these select a tree row, then read the property list, the state of the View button or what
// reached the recording opener and shell. The store's own tests work in scratch folders, while
// those that press View write to the default folder, which a global environment moves by setting
// TMPDIR before the tests run. The Xvfb test starts this same program again, and an environment
// variable decides which half of it runs.
VL_WIDGET_TEST_APPLICATION("test_tagedit");

namespace {

// Each test program gets a temporary folder of its own, so that the viewer's folder, whose
// files the next start removes, is not shared by the test programs that ctest runs at once.
// The Xvfb child keeps its parent's.
class OwnTemporaryFolder : public testing::Environment {
public:
    void SetUp() override
    {
        // The variable is set only for the Xvfb child, which inherits TMPDIR. A second folder here
        // would make the child write somewhere else than the DefaultFolder() its parent compares
        // with. m_dir stays null, which tells TearDown to leave the environment alone.
        if (!qEnvironmentVariableIsEmpty("VL_EXTVIEW_CHILD"))
            return;
        m_dir = std::make_unique<vltest::ScratchDir>();
        m_saved = qgetenv("TMPDIR");
        // Kept beside the value so that a TMPDIR that was set but empty is put back as it was, not
        // removed.
        m_had = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
    }
    void TearDown() override
    {
        if (!m_dir)
            return;
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
        // Dropped last, once TMPDIR no longer names this folder.
        m_dir.reset();
    }

private:
    std::unique_ptr<vltest::ScratchDir> m_dir;
    QByteArray m_saved;
    bool m_had = false;
};

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it, so it must not be deleted here; the
// variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const g_ownTemporaryFolder =
    testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);

}  // namespace

using vlvaluetest::RecordingShell;

namespace {

// The permission bits of path, or -1 when it cannot be examined, a value no real mode has. lstat
// looks at a link itself, not at its target, and the mask 07777 drops the file type, so a private
// file gives exactly 0600.
int ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Takes the place of the desktop's opener for as long as it lives. The destructor sets nullptr,
// not the opener set before, so two of these must not be nested.
struct RecordingOpener : IVLFileOpener {
    RecordingOpener() { SetVLFileOpener(this); }
    ~RecordingOpener() override { SetVLFileOpener(nullptr); }
    bool OpenFile(const QString& path) override
    {
        opened << path;
        return result;
    }
    QStringList opened;
    // What OpenFile reports. The path is logged either way, so a test can play a failing desktop
    // and still see which file was handed over.
    bool result = true;
};

// Explicit and implicit VR files with a PDF in (0042,0011) and a sequence,
// and a file with encapsulated pixel data; stdout: pydicom's value_tell of every element in
// pre-order (file meta first) per file.
const char* const kFixtures = R"(
import json, sys
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.filereader import data_element_generator
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, JPEGBaseline8Bit

out = sys.argv[1]
pdf = b'%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n'
if len(pdf) % 2: pdf += b'\n'

def make(name, syntax, pixels=False):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.104.1'
    meta.MediaStorageSOPInstanceUID = '1.2.3.4.5.' + str(len(name))
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = 'Doe^Jane'
    item = Dataset()
    item.ReferencedSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    item.ReferencedSOPInstanceUID = '1.2.3.9'
    ds.ReferencedImageSequence = Sequence([item])
    ds.MIMETypeOfEncapsulatedDocument = 'application/pdf'
    ds.EncapsulatedDocument = pdf
    if pixels:
        ds.Rows = ds.Columns = 2
        ds.BitsAllocated = ds.BitsStored = 8
        ds.HighBit = 7
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = 'MONOCHROME2'
        ds.PixelRepresentation = 0
        ds.PixelData = encapsulate([b'\xff\xd8\xff\xd9'])
        ds['PixelData'].VR = 'OB'
        ds['PixelData'].is_undefined_length = True
    ds.is_little_endian = True
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.save_as(out + '/' + name, write_like_original=False)

make('explicit.dcm', ExplicitVRLittleEndian)
make('implicit.dcm', ImplicitVRLittleEndian)
make('encapsulated.dcm', JPEGBaseline8Bit, pixels=True)
image = pydicom.dcmread(out + '/explicit.dcm')
image.SOPClassUID = image.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
image.Modality = 'OT'
image.Rows = image.Columns = 2
image.BitsAllocated = image.BitsStored = 8
image.HighBit = 7
image.SamplesPerPixel = 1
image.PhotometricInterpretation = 'MONOCHROME2'
image.PixelRepresentation = 0
image.PixelData = bytes([0, 64, 128, 255])
image['PixelData'].VR = 'OB'
image.save_as(out + '/image.dcm', write_like_original=False)

# Inside a sequence pydicom counts from the sequence's value: made absolute here.
def walk(ds, rows, base=0):
    for tag in list(ds.keys()):
        raw = ds.get_item(tag)
        rows.append(['%04X, %04X' % (tag.group, tag.element), base + raw.value_tell])
        elem = ds[tag]
        if elem.VR == 'SQ':
            for item in elem.value:
                walk(item, rows, base + raw.value_tell)

result = {}
for name in ('explicit.dcm', 'implicit.dcm'):
    ds = pydicom.dcmread(out + '/' + name)
    rows = []
    # The file meta group as read raw (always explicit VR little endian) after the preamble.
    with open(out + '/' + name, 'rb') as fp:
        fp.seek(132)
        for raw in data_element_generator(fp, False, True):
            if raw.tag.group != 2:
                break
            rows.append(['%04X, %04X' % (raw.tag.group, raw.tag.element), raw.value_tell])
    walk(ds, rows)
    result[name] = rows
result['pdf'] = pdf.decode('latin-1')
print(json.dumps(result))
)";

// The script's files and its printed results. offsets holds, under each file name, an array of
// [tag, value offset] rows, and under "pdf" the embedded document. dir must live as long as the
// files are read, which the static in MakeFixtures sees to.
struct Fixtures {
    vltest::ScratchDir dir;
    QJsonObject offsets;
    bool made = false;
    QString file(const char* name) const { return dir.file(QString::fromLatin1(name)); }
    // The script prints the PDF decoded as Latin-1, one character for each byte, so toLatin1 gives
    // the exact bytes back. It was padded to an even length first, so it equals the stored value,
    // padding included.
    QByteArray pdf() const { return offsets.value(QStringLiteral("pdf")).toString().toLatin1(); }
};

// Made once for the program; a failure fails each asking test.
const Fixtures& MakeFixtures()
{
    static Fixtures f;
    static bool tried = false;
    if (!tried) {
        // Set before Python starts, so a failed run is not repeated. Later callers get the same
        // object with made still false, and their own ASSERT_TRUE(f.made) fails.
        tried = true;
        const vltest::ToolResult r = vltest::RunPython(QString::fromLatin1(kFixtures), {f.dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        f.offsets = QJsonDocument::fromJson(r.out).object();
        // Output that is not a JSON object parses to an empty object, so a script that exits with
        // 0 but prints something else also counts as failed.
        f.made = r.exitCode == 0 && !f.offsets.isEmpty();
    }
    return f;
}

// Every item below the root, in tree order.
QList<QTreeWidgetItem*> TreeItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    // A std::function captured by reference, so that the lambda can call itself. Each parent is
    // added before its children, the same pre-order in which the script lists pydicom's elements.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            items << parent->child(i);
            walk(parent->child(i));
        }
    };
    // The trees have a single root. With none or several the list stays empty, and comparisons
    // with expected rows fail.
    if (tree->topLevelItemCount() == 1)
        walk(tree->topLevelItem(0));
    return items;
}

// The second column of the property list. As the tests below use it, the rows are 0 tag, 1 name, 2
// VR, 3 offset of the tag, 4 offset of the value, 5 length and 6 value.
QStringList PropertyValues(MCDlgExternalViewer& dialog)
{
    QStringList values;
    for (int r = 0; r < dialog.GetPropertyList()->GetItemCount(); ++r)
        values << dialog.GetPropertyList()->GetItemText(r, 1);
    return values;
}

// The first match in tree order, or null. For a tag that occurs more than once, such as
// (FFFE,E000), this is the one nearest the top. The root itself is not searched.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& startsWith)
{
    for (QTreeWidgetItem* item : TreeItems(tree))
        if (item->text(0).startsWith(startsWith))
            return item;
    return nullptr;
}

// Leaves item as the only selected row, whatever was selected before. item must not be null, as it
// is dereferenced.
void Select(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->clearSelection();
    tree->setCurrentItem(item);
    item->setSelected(true);
}

QString ShotFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/tagedit");
    QDir().mkpath(folder);
    return folder;
}

// ---- temporary files ----------------------------------------------------------------------------

TEST(MCExternalTempFiles, NumbersPrivateFilesAndPassesOverTakenNames)
{
    vltest::ScratchDir scratch;
    const QString folder = scratch.file(QStringLiteral("private"));
    const QString outside = scratch.file(QStringLiteral("outside.pdf"));
    {
        // The inner block ends this object's life before the next one is built on the same folder,
        // which plays a restart of the program.
        MCExternalTempFiles files(folder);
        ASSERT_TRUE(files.IsUsable());
        // The folder did not exist before, so this mode comes from the store creating it.
        EXPECT_EQ(ModeOf(folder), 0700);
        const QString first = files.Write(QStringLiteral("pdf"), "first");
        const QString second = files.Write(QStringLiteral("pdf"), "second");
        EXPECT_EQ(first, folder + QStringLiteral("/~VarloTempFile0001.pdf"));
        EXPECT_EQ(second, folder + QStringLiteral("/~VarloTempFile0002.pdf"));
        EXPECT_EQ(vltest::ReadFileBytes(first), "first");
        EXPECT_EQ(ModeOf(first), 0600);
        EXPECT_EQ(ModeOf(second), 0600);
        // A link planted at the next name is neither followed nor replaced.
        const QString planted = folder + QStringLiteral("/~VarloTempFile0003.pdf");
        // The link dangles, as outside.pdf was never made. A writer that followed it would create
        // that file, which the check below would notice. With 0003 taken, the third write has to
        // land on 0004.
        ASSERT_TRUE(QFile::link(outside, planted));
        const QString third = files.Write(QStringLiteral("pdf"), "third");
        EXPECT_EQ(third, folder + QStringLiteral("/~VarloTempFile0004.pdf"));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        // A name outside the numbered pattern, to show that the cleanup spares files it did not
        // make.
        ASSERT_TRUE(vltest::WriteFileBytes(folder + QStringLiteral("/notes.txt"), "mine"));
    }
    // The next start removes the numbered files and links of the run before, nothing else.
    MCExternalTempFiles next(folder);
    // QDir::System is needed because QDir leaves broken links out without it, and a planted link
    // that survived the cleanup would then go unnoticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes.txt")});
    // Numbering starts again at 0001 once the old files are gone.
    EXPECT_EQ(next.Write(QStringLiteral("png"), "x"), folder + QStringLiteral("/~VarloTempFile0001.png"));
}

TEST(MCExternalTempFiles, RefusesAFolderThatIsALinkOrNotPrivate)
{
    vltest::ScratchDir scratch;
    const QString real = scratch.file(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = scratch.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    MCExternalTempFiles linked(link);
    QString error;
    // A refusal is an empty path with the reason in error. That real is still empty afterwards
    // shows nothing was written through the link.
    EXPECT_TRUE(linked.Write(QStringLiteral("pdf"), "x", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(real).isEmpty());
    // An own folder left open to others is closed before a file goes in.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0777), 0);
    MCExternalTempFiles open(real);
    EXPECT_FALSE(open.Write(QStringLiteral("pdf"), "x").isEmpty());
    EXPECT_EQ(ModeOf(real), 0700);
}

TEST(IsViewerExtensionAllowed, TakesDocumentPictureAndSoundTypesOnly)
{
    // "PDF" beside "pdf" shows that case does not matter.
    for (const char* ok : {"pdf", "PDF", "doc", "png", "ico", "jpg", "wav", "mp3", "txt"})
        EXPECT_TRUE(IsViewerExtensionAllowed(QString::fromLatin1(ok))) << ok;
    // Besides types that can carry code, the list holds malformed text: nothing at all, a second
    // dot, a path separator, a space and an overlong run of letters. An allowed type inside such
    // text, as in "../pdf", must not let it through.
    for (const char* refused : {"", "sh", "desktop", "jar", "exe", "py", "html", "svg", "pdf.sh", "../pdf", "p df",
                                "pdf/", "aaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(IsViewerExtensionAllowed(QString::fromLatin1(refused))) << refused;
    // A combining accent after the "f" makes a text that starts with the letters of an allowed
    // type but is not equal to it.
    EXPECT_FALSE(IsViewerExtensionAllowed(QString::fromUtf8("pdf\u0301")));
}

// ---- the dialog ---------------------------------------------------------------------------------

TEST(MCDlgExternalViewer, ShowsTheOffsetsPydicomReads)
{
    VL_REQUIRE_PYDICOM();
    const Fixtures& f = MakeFixtures();
    ASSERT_TRUE(f.made);
    // The two encodings differ in the size of an element's header, so the value starts at another
    // distance from its tag in each.
    for (const char* name : {"explicit.dcm", "implicit.dcm"}) {
        SCOPED_TRACE(name);
        CDicomHeader header;
        ASSERT_TRUE(header.ReadWholeFile(f.file(name)));
        const QByteArray bytes = vltest::ReadFileBytes(f.file(name));
        MCDlgExternalViewer dialog(&header);
        dialog.OnInitDialog();
        QStringList shown;
        for (QTreeWidgetItem* item : TreeItems(dialog.GetAttributeTree())) {
            Select(dialog.GetAttributeTree(), item);
            const QStringList values = PropertyValues(dialog);
            if (values[1] == QLatin1String("SQ Item"))
                continue;   // pydicom lists no items
            // Written as "0010, 0010=" and the offset, the same form the expected rows are given
            // below, so the two lists can be compared as text.
            shown << values[0] + QLatin1Char('=') + values[4];
            // The tag itself stands at the tag offset.
            const qsizetype at = qsizetype(values[3].toLongLong());
            // Asserted, not just expected, because four bytes are read from this position next.
            ASSERT_GE(at, 0);
            ASSERT_LE(at + 4, bytes.size());
            // The tag is shown as "0042, 0011": the first four characters are the group, and the
            // element starts at index 6, after the comma and the space.
            const uint16_t group = values[0].left(4).toUShort(nullptr, 16);
            const uint16_t element = values[0].mid(6, 4).toUShort(nullptr, 16);
            // Both files and their file meta group are little endian, so (0042,0011) is stored as
            // the bytes 42 00 11 00.
            const char tag[4] = {char(group & 0xFF), char(group >> 8), char(element & 0xFF), char(element >> 8)};
            EXPECT_EQ(bytes.mid(at, 4), QByteArray(tag, 4))
                << values[0].toStdString();
        }
        QStringList expected;
        for (const QJsonValue& row : f.offsets.value(QString::fromLatin1(name)).toArray())
            expected << row.toArray().at(0).toString() + QLatin1Char('=') + QString::number(row.toArray().at(1).toInteger());
        // Joined into one text each, so that order and count are compared as well and a failure
        // prints both lists whole.
        EXPECT_EQ(shown.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

TEST(MCDlgExternalViewer, ShowsAnElementAndEnablesViewForOneValueBuffer)
{
    VL_REQUIRE_PYDICOM();
    const Fixtures& f = MakeFixtures();
    ASSERT_TRUE(f.made);
    // As the document holds it: every element read, pixel data as stored.
    CDicomFile header;
    ASSERT_TRUE(header.OpenAndDecode(f.file("encapsulated.dcm"), false));
    MCDlgExternalViewer dialog(&header);
    dialog.OnInitDialog();
    QTreeWidget* all = dialog.GetAttributeTree();
    QPushButton* view = dialog.GetViewButton();

    // With nothing selected the seven values are empty, while the root gives a single space in
    // each. The next two checks keep these states apart.
    EXPECT_EQ(PropertyValues(dialog), QStringList(7, QString()));
    Select(all, all->topLevelItem(0));
    EXPECT_EQ(PropertyValues(dialog), QStringList(7, QStringLiteral(" ")));
    Select(all, FindItem(all, QStringLiteral("(0042,0011)")));
    EXPECT_FALSE(view->isEnabled());   // no extension yet
    // One letter is enough: the button asks only for some extension, and whether the type is
    // allowed is decided on the click. The "p" stays in the field for the rest of the test, so
    // from here on the button's state depends on the selected row alone.
    QTest::keyClicks(dialog.GetExtensionEdit(), QStringLiteral("p"));
    EXPECT_TRUE(view->isEnabled());
    const QStringList pdf = PropertyValues(dialog);
    EXPECT_EQ(pdf[0], "0042, 0011");
    EXPECT_EQ(pdf[2], "OB");
    // A defined length is shown in decimal. The undefined length of the encapsulated pixel data is
    // checked further down as FFFFFFFF.
    EXPECT_EQ(pdf[5], QString::number(f.pdf().size()));

    Select(all, FindItem(all, QStringLiteral("(0010,0010)")));
    const QStringList name = PropertyValues(dialog);
    EXPECT_EQ(name[1], "Patient's Name");
    EXPECT_EQ(name[6], "Doe^Jane");
    EXPECT_TRUE(view->isEnabled());

    // Sequences, items, fragmented pixel data and the root hand nothing on.
    for (const char* text : {"(0008,1140)", "(FFFE,E000)", "(7FE0,0010)", "Header"}) {
        // FindItem looks only below the root, so "Header" is a marker for fetching the root
        // directly. (FFFE,E000) finds the item of the sequence (0008,1140), which comes before
        // those of the pixel data.
        QTreeWidgetItem* item = QString::fromLatin1(text) == QLatin1String("Header") ? all->topLevelItem(0)
                                                                                     : FindItem(all, QString::fromLatin1(text));
        // Collected only for the failure message, which then shows what the tree did hold.
        QStringList texts;
        for (QTreeWidgetItem* i : TreeItems(all))
            texts << i->text(0);
        // Must stop the test, as Select dereferences the item.
        ASSERT_NE(item, nullptr) << text << " in " << texts.join(';').toStdString();
        Select(all, item);
        EXPECT_FALSE(view->isEnabled()) << text;
    }
    Select(all, FindItem(all, QStringLiteral("(7FE0,0010)")));
    EXPECT_EQ(PropertyValues(dialog)[5], "FFFFFFFF");
    Select(all, FindItem(all, QStringLiteral("(FFFE,E000)")));
    EXPECT_EQ(PropertyValues(dialog), (QStringList{QStringLiteral("FFFE, E000"), QStringLiteral("SQ Item"), QString(),
                                                   QString(), QString(), QString(), QString()}));

    // The binary tree: OB, OW, SQ, UN and items only.
    QStringList binary;
    // Eleven characters are exactly the tag with its brackets, as in "(0042,0011)", so the rest of
    // the label does not matter.
    for (QTreeWidgetItem* item : TreeItems(dialog.GetBinaryTree()))
        binary << item->text(0).left(11);
    // The pixel data's offset table and fragment are its items.
    EXPECT_EQ(binary, (QStringList{QStringLiteral("(0002,0001)"), QStringLiteral("(0008,1140)"), QStringLiteral("(FFFE,E000)"),
                                   QStringLiteral("(0042,0011)"), QStringLiteral("(7FE0,0010)"), QStringLiteral("(FFFE,E000)"),
                                   QStringLiteral("(FFFE,E000)")}));
    EXPECT_EQ(dialog.GetBinaryTree()->topLevelItem(0)->text(0), "Binary attributes");
    Select(dialog.GetBinaryTree(), FindItem(dialog.GetBinaryTree(), QStringLiteral("(0042,0011)")));
    dialog.show();
    dialog.grab().save(ShotFolder() + QStringLiteral("/externalviewer.png"));
}

TEST(MCDlgExternalViewer, ViewWritesTheValueAndHandsItToTheOpener)
{
    VL_REQUIRE_PYDICOM();
    const Fixtures& f = MakeFixtures();
    ASSERT_TRUE(f.made);
    CDicomHeader header;
    ASSERT_TRUE(header.ReadWholeFile(f.file("explicit.dcm")));
    // Declared before the dialog, as is the opener, so both outlive it.
    RecordingShell shell;
    RecordingOpener opener;
    MCDlgExternalViewer dialog(&header);
    dialog.OnInitDialog();
    Select(dialog.GetAttributeTree(), FindItem(dialog.GetAttributeTree(), QStringLiteral("(0042,0011)")));

    // The button stays enabled for these, so the refusal comes from the click itself: one
    // information message each, and nothing reaches the opener.
    for (const char* refused : {"sh", "desktop", "jar"}) {
        dialog.GetExtensionEdit()->setText(QString::fromLatin1(refused));
        ASSERT_TRUE(dialog.GetViewButton()->isEnabled());
        dialog.GetViewButton()->click();
    }
    EXPECT_EQ(shell.messages.size(), 3);
    for (const QString& m : shell.messages)
        EXPECT_TRUE(m.startsWith(QStringLiteral("I:"))) << m.toStdString();
    EXPECT_TRUE(opener.opened.isEmpty());

    shell.messages.clear();
    dialog.GetExtensionEdit()->setText(QStringLiteral("pdf"));
    dialog.GetViewButton()->click();
    ASSERT_EQ(opener.opened.size(), 1);
    const QString written = opener.opened.front();
    EXPECT_EQ(QFileInfo(written).path(), MCExternalTempFiles::DefaultFolder());
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith(QStringLiteral("~VarloTempFile")));
    EXPECT_TRUE(written.endsWith(QStringLiteral(".pdf")));
    // Byte for byte the stored value, so nothing is converted or trimmed on the way to the file.
    EXPECT_EQ(vltest::ReadFileBytes(written), f.pdf());
    EXPECT_EQ(ModeOf(written), 0600);
    EXPECT_TRUE(shell.messages.isEmpty());

    // A desktop without a program for it is told.
    opener.result = false;
    dialog.GetViewButton()->click();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages.front().startsWith(QStringLiteral("E:")));
    // Both clicks handed a path to the opener, the failed one too. The first is in written, the
    // latest at the end of the list.
    QFile::remove(written);
    QFile::remove(opener.opened.back());
}

// Under Xvfb, with a scratch desktop whose only handler of application/pdf is a script that
// records its argument, View starts that handler with the written file. The test program runs
// itself as the Xvfb client.
TEST(MCDlgExternalViewer, ViewStartsTheDesktopsHandlerUnderXvfb)
{
    // Set means this process is the Xvfb child, and the value is the path of the DICOM file to
    // open. The child returns before the part that would start another one.
    const QByteArray child = qgetenv("VL_EXTVIEW_CHILD");
    if (!child.isEmpty()) {
        CDicomHeader header;
        ASSERT_TRUE(header.ReadWholeFile(QString::fromLocal8Bit(child)));
        MCDlgExternalViewer dialog(&header);
        dialog.OnInitDialog();
        Select(dialog.GetAttributeTree(), FindItem(dialog.GetAttributeTree(), QStringLiteral("(0042,0011)")));
        dialog.GetExtensionEdit()->setText(QStringLiteral("pdf"));
        // Only the messages are recorded here. No RecordingOpener is made, so View goes to the
        // desktop's real handler.
        RecordingShell shell;
        dialog.GetViewButton()->click();
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join(';').toStdString();
        // Stay until the handler has run: the opener starts it detached.
        const QString record = qEnvironmentVariable("VL_EXTVIEW_RECORD");
        // Waits up to 20 seconds in steps of 50 ms, with events still processed. The record
        // appears by a rename, so once it exists it is complete.
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(record) && !deadline.hasExpired())
            QTest::qWait(50);
        EXPECT_TRUE(QFileInfo::exists(record));
        return;
    }
    // Each tool with the Debian package that brings it, so the message for a missing one says what
    // to install.
    const std::pair<const char*, const char*> tools[] = {
        {"xvfb-run", "xvfb"}, {"Xvfb", "xvfb"}, {"xauth", "xauth"}, {"xdg-open", "xdg-utils"}, {"xdg-mime", "xdg-utils"},
        {"file", "file"}};
    for (const auto& [tool, package] : tools)
        if (!vltest::HaveTool(QString::fromLatin1(tool)))
            VL_SKIP_OR_FAIL("tool not installed: " << tool << " (Debian package " << package << ")");
    VL_REQUIRE_PYDICOM();
    const Fixtures& f = MakeFixtures();
    ASSERT_TRUE(f.made);

    vltest::ScratchDir desk;
    const QString record = desk.file(QStringLiteral("opened.txt"));
    const QString handler = desk.file(QStringLiteral("handler.sh"));
    // The script copies the file it was given, appends its path as a line and only then renames
    // the result to the name the child waits for. Both names are in one folder, so the record
    // never shows up half written, and the && links keep it from appearing at all if a step fails.
    ASSERT_TRUE(vltest::WriteFileBytes(handler, "#!/bin/sh\ncp \"$1\" \"" + QFile::encodeName(record) + ".part\" && printf '%s\\n' \"$1\" >> \"" +
                                                    QFile::encodeName(record) + ".part\" && mv \"" +
                                                    QFile::encodeName(record) + ".part\" \"" +
                                                    QFile::encodeName(record) + "\"\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(handler).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(desk.file(QStringLiteral("data/applications"))));
    ASSERT_TRUE(QDir().mkpath(desk.file(QStringLiteral("config"))));
    // The %f in Exec is replaced by the path of the opened file, which reaches the script as $1.
    // The mimeapps.list below makes this entry the default for application/pdf.
    ASSERT_TRUE(vltest::WriteFileBytes(desk.file(QStringLiteral("data/applications/vltest-pdf.desktop")),
                                       "[Desktop Entry]\nType=Application\nName=VLViewer test PDF handler\nExec=" +
                                           QFile::encodeName(handler) + " %f\nMimeType=application/pdf;\n"));
    ASSERT_TRUE(vltest::WriteFileBytes(desk.file(QStringLiteral("config/mimeapps.list")),
                                       "[Default Applications]\napplication/pdf=vltest-pdf.desktop\n"));

    // An empty value here means that the variable is unset. The two home folders lead to the
    // scratch desktop, while the system-wide lists name a folder that is never created, so the
    // machine's own PDF programs are not found. With the desktop variables gone, no particular
    // desktop environment is announced either.
    const QList<std::pair<const char*, QByteArray>> env = {
        {"VL_EXTVIEW_CHILD", QFile::encodeName(f.file("explicit.dcm"))},
        {"VL_EXTVIEW_RECORD", QFile::encodeName(record)},
        {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_DATA_HOME", QFile::encodeName(desk.file(QStringLiteral("data")))},
        {"XDG_CONFIG_HOME", QFile::encodeName(desk.file(QStringLiteral("config")))},
        {"XDG_DATA_DIRS", QFile::encodeName(desk.file(QStringLiteral("none")))},
        {"XDG_CONFIG_DIRS", QFile::encodeName(desk.file(QStringLiteral("none")))},
        {"XDG_CURRENT_DESKTOP", QByteArray()},
        {"DESKTOP_SESSION", QByteArray()},
        {"BROWSER", QByteArray()},
        // A sharded run must not shard the child's one test away.
        {"GTEST_TOTAL_SHARDS", QByteArray()},
        {"GTEST_SHARD_INDEX", QByteArray()},
        {"GTEST_SHARD_STATUS_FILE", QByteArray()}};
    // nullopt marks a variable that was not set, so that it is removed again afterwards and not
    // left behind empty.
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : env) {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // The child inherits the environment just changed. -a lets xvfb-run pick a free display
    // number, so runs at the same time do not collide, and the filter limits the child to this one
    // test.
    const vltest::ToolResult r = vltest::RunTool(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=MCDlgExternalViewer.ViewStartsTheDesktopsHandlerUnderXvfb")},
        60000);
    // Put back before the first check on the result, so that a failing assertion cannot leave the
    // changed variables to later tests.
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // The handler got the temporary file and read the value's bytes from it.
    const QByteArray recorded = vltest::ReadFileBytes(record);
    ASSERT_TRUE(recorded.startsWith(f.pdf())) << recorded.toStdString();
    // What follows the PDF's bytes is the path the handler was given, with a line end that trimmed
    // removes. The assertion above makes sure that the cut falls at the right place.
    const QString opened = QString::fromLocal8Bit(recorded.mid(f.pdf().size()).trimmed());
    // Holds because the child kept this process's TMPDIR.
    EXPECT_EQ(QFileInfo(opened).path(), MCExternalTempFiles::DefaultFolder());
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("~VarloTempFile")));
    QFile::remove(opened);
}

}  // namespace

namespace {

// Header's External Viewer is a command of every DICOM document, enabled with a current header.
TEST(HeaderExternalViewerCommand, RunsTheViewerOverTheCurrentHeader)
{
    VL_REQUIRE_PYDICOM();
    const Fixtures& f = MakeFixtures();
    ASSERT_TRUE(f.made);
    VLRegisterDictionaryCommands();
    CVarloDICOMDoc empty;
    MCCmdUI emptyUI(vlshell::kCmdHeaderExternalViewer);
    // The document knows the command even without a header: the update is handled, and only the
    // enabled state is false.
    ASSERT_TRUE(empty.Commands().OnUpdateCommand(emptyUI));
    EXPECT_FALSE(emptyUI.m_bEnabled);

    CVarloDICOMDoc doc;
    // image.dcm is explicit.dcm turned into a 2 by 2 picture with uncompressed pixels, with the
    // PDF element still in it.
    ASSERT_TRUE(doc.OnOpenDocument(f.file("image.dcm")));
    MCCmdUI ui(vlshell::kCmdHeaderExternalViewer);
    ASSERT_TRUE(doc.Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    QString title;
    QStringList rows;
    // Set up before the command runs, as OnCommand does not return until the dialog is closed, and
    // the accept at the end of this step is what closes it.
    vltest::ModalDriver driver({[&](QWidget* w) {
        title = w->windowTitle();
        // The tree is looked up by its object name. If it is not found, rows stays empty and the
        // checks below fail without a crash.
        if (auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("1504")))
            for (QTreeWidgetItem* item : TreeItems(tree))
                rows << item->text(0).left(11);
        static_cast<QDialog*>(w)->accept();
    }});
    EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdHeaderExternalViewer));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, "View header's attributes with external viewers");
    EXPECT_TRUE(rows.contains(QStringLiteral("(0042,0011)"))) << rows.join(' ').toStdString();
    // Rows was added to the data set only when image.dcm was made, so finding it shows that the
    // tree comes from the opened document.
    EXPECT_TRUE(rows.contains(QStringLiteral("(0028,0010)"))) << rows.join(' ').toStdString();
}

}  // namespace
