// The file comparison dialog, its sequence and value comparisons and its HTML report, over
// file pairs made with pydicom and dcmodify (tests/data/compare/make_pairs.py).
#include "app/launchercommands.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "tagedit/comparecommands.h"
#include "tagedit/dlgcomparefiles.h"
#include "tagedit/dlgcomparenumbers.h"
#include "tagedit/dlgcomparesq.h"
#include "ui/smallcontrols.h"
#include "ui/taglist.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

VL_WIDGET_TEST_APPLICATION("test_tagedit");

namespace {

// Meaning of the cell colours in the element lists: the tag column is grey, white cells are equal
// or have nothing to show, pink ones differ, green ones exist on the left only and cyan ones on
// the right only.
const QColor kGrey(224, 224, 224), kWhite(Qt::white), kPink(255, 192, 192), kGreen(192, 255, 192),
    kCyan(192, 255, 255);
// Quotes, an ampersand and markup in a file name make the tests notice a report that does not
// escape it or a recent list that alters it.
const char* const kRight = "right \"&<b>\".dcm";

// Opens the user's INI settings below the path given to QSettings::setPath, so it must be called
// after SetUp has redirected that path. Changes are written out when the returned object dies,
// which is why the tests keep it in a short scope before a dialog reads the same settings.
QSettings Profile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                     QStringLiteral("Varlo DICOM Viewer"));
}

// The file dialog puts its initial name into the name box at a moment of its own: the path is
// typed until it stays, then the dialog is accepted.
void ChooseInFileDialog(QFileDialog* files, const QString& path)
{
    for (int i = 0; i < 5; ++i) {
        vltest::TypeIntoFileDialog(files, path);
        QTest::qWait(10);
    }
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // QFileDialog's own version still runs and takes the typed path.
    static_cast<QDialog*>(files)->accept();   // the dialog's own accept, through the base
}

// The file pairs are made once for the whole suite in s_dir and shared, so a test must not change
// them. Settings and files a test writes itself go to m_profile, which is new for each test.
class CompareFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new vltest::ScratchDir;
        // Leaves without a failure when a tool is absent; SetUp then skips or fails the tests with
        // the reason. s_ready stays false in that case.
        if (!vltest::MissingTool(QStringLiteral("dcmodify")).empty() ||
            !vltest::MissingPythonModules({"pydicom"}).empty())
            return;
        const vltest::ToolResult r =
            vltest::RunTool(QStringLiteral("/usr/bin/python3"),
                            {vltest::SourceDir() + QStringLiteral("/tests/data/compare/make_pairs.py"), s_dir->path()});
        s_ready = r.exitCode == 0;
        s_error = r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // Both requirements come before the s_ready check, so an absent tool is named as such and
        // is not taken for a failed script. Either macro returns from SetUp, and googletest then
        // does not run the test body.
        VL_REQUIRE_TOOL("dcmodify");
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(s_ready) << s_error;
        // Has to precede the first Profile() of the test, because QSettings objects that already
        // exist keep their old path.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path());
        QSettings profile = Profile();
        profile.remove(QStringLiteral("Recent Compare List1"));
        profile.remove(QStringLiteral("Recent Compare List2"));
    }
    static QString File(const char* name) { return s_dir->file(QString::fromUtf8(name)); }

    // Picks a file on one side as a drop on its combo does.
    static void Drop(MCDropFilesCombo* combo, const QString& path) { combo->DropFiles({path}); }
    // The tag is matched as the list shows it, with a blank after the comma: "0010, 0020". The
    // result is -1 when no row has it, so a caller needs to check before using the row as an
    // index.
    static int RowOf(const MCListCtrl* list, const char* tag)
    {
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 0) == QLatin1String(tag)) return r;
        return -1;
    }
    // Gives one colour per column. A cell without a brush would read as black, so an expected
    // white means the dialog painted that cell white.
    static QList<QColor> RowColours(const MCListCtrl* list, int row)
    {
        QList<QColor> colours;
        for (int c = 0; c < list->columnCount(); ++c) colours << list->topLevelItem(row)->background(c).color();
        return colours;
    }
    // Saves a picture of the widget only when VL_SCREENSHOT_DIR names a folder; otherwise the
    // calls have no effect.
    static void Shot(QWidget& w, const char* name)
    {
        if (!qEnvironmentVariableIsEmpty("VL_SCREENSHOT_DIR"))
            w.grab().save(qEnvironmentVariable("VL_SCREENSHOT_DIR") + '/' + QString::fromLatin1(name));
    }

    static inline vltest::ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
    static inline std::string s_error;
    vltest::ScratchDir m_profile;
};

TEST_F(CompareFiles, RowColoursFollowWhetherTheElementsAreEqualDifferOrOneSided)
{
    MCDlgCompareFiles d;
    // The dialog is set up by hand instead of through exec(), which would block until someone
    // closed it.
    d.OnInitDialog();
    EXPECT_FALSE(d.m_btnExport->isEnabled());
    Drop(d.m_comboLeft, File("left.dcm"));
    Drop(d.m_comboRight, File(kRight));
    // Stops here if either file did not load, since the checks below mean nothing without both
    // sides.
    ASSERT_TRUE(d.m_pLeftFile && d.m_pRightFile);
    EXPECT_TRUE(d.m_btnExport->isEnabled());

    struct Row {
        const char* tag;
        QList<QColor> colours;
    };
    // The five colours stand for tag, left length, left value, right length and right value. The
    // pairs cover equal, changed and one-sided elements, among them one that comes after the left
    // file's last element, where a merge could stop too early.
    const Row rows[] = {
        {"0002, 0012", {kGrey, kWhite, kWhite, kWhite, kWhite}},   // equal
        {"0010, 0020", {kGrey, kWhite, kWhite, kWhite, kWhite}},
        {"0010, 0010", {kGrey, kPink, kPink, kPink, kPink}},       // changed value
        {"0010, 4000", {kGrey, kPink, kPink, kPink, kPink}},       // text outside the BMP
        {"0018, 1310", {kGrey, kPink, kPink, kPink, kPink}},       // US 1\2\3 against 1\2
        {"0008, 1140", {kGrey, kPink, kPink, kPink, kPink}},       // a differing item
        {"0018, 9087", {kGrey, kGreen, kGreen, kWhite, kWhite}},   // erased on the right
        {"0010, 0030", {kGrey, kWhite, kWhite, kCyan, kCyan}},     // added on the right
        {"0040, 0254", {kGrey, kWhite, kWhite, kCyan, kCyan}},     // right only, after the left's last
    };
    for (const Row& row : rows) {
        const int r = RowOf(d.m_list, row.tag);
        ASSERT_GE(r, 0) << row.tag;
        EXPECT_EQ(RowColours(d.m_list, r), row.colours) << row.tag;
        // Both sides must be checked for white. The right-only row "0010, 0030" is white in column
        // 1 but cyan in column 3, so a test of the left side alone would call it equal.
        EXPECT_EQ(d.RowState(r) == MCCompareState::kEqual, row.colours[1] == kWhite && row.colours[3] == kWhite)
            << row.tag;
    }
    // The right-only element that sorts last ends the list, its cells on its own side.
    const int last = d.m_list->GetItemCount() - 1;
    EXPECT_EQ(d.m_list->GetItemText(last, 0), QStringLiteral("0040, 0254"));
    EXPECT_EQ(d.m_list->GetItemText(last, 1), QString());
    EXPECT_EQ(d.m_list->GetItemText(last, 4), QStringLiteral("Step <1>"));
    const int comments = RowOf(d.m_list, "0010, 4000");
    // The smiley lies above U+FFFF and takes two QString units, so this catches a reader that
    // handles text one unit at a time or damages the markup characters after it.
    EXPECT_EQ(d.m_list->GetItemText(comments, 2), QStringLiteral("Smile \U0001F600 <&>\u00fc"));
    EXPECT_EQ(d.m_list->GetItemText(comments, 4), QStringLiteral("Grin \U0001F601!"));
    // pydicom writes the sequence with the undefined length, dcmodify with its own.
    const int sequence = RowOf(d.m_list, "0008, 1140");
    // FFFFFFFF is how DICOM stores an undefined length. The lengths 0xFFFFFFFF and 310 differ by
    // the way of writing.
    EXPECT_EQ(d.m_list->GetItemText(sequence, 1), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(d.m_list->GetItemText(sequence, 3), QStringLiteral("310"));
    Shot(d, "comparefiles.png");
}

TEST_F(CompareFiles, IdenticalFilesAreWhiteAndOneSideAloneDisablesExportAndDoubleClicks)
{
    MCDlgCompareFiles d;
    d.OnInitDialog();
    Drop(d.m_comboLeft, File("left.dcm"));
    Drop(d.m_comboRight, File("same.dcm"));
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_GT(d.m_list->GetItemCount(), 20);
    for (int r = 0; r < d.m_list->GetItemCount(); ++r)
        EXPECT_EQ(RowColours(d.m_list, r), (QList<QColor>{kGrey, kWhite, kWhite, kWhite, kWhite})) << r;
    // The report colours a cell through its bgcolor attribute, so identical files must produce no
    // data cell that has one.
    const QByteArray report = ComparisonHtml(QStringLiteral("a"), QStringLiteral("b"), *d.m_pLeftFile, *d.m_pRightFile);
    EXPECT_FALSE(report.contains("<TD bgcolor")) << report.constData();

    // Only the left side: its elements on its side, every cell white, no export, no close look.
    d.m_comboRight->setCurrentIndex(-1);
    Drop(d.m_comboRight, QString());
    ASSERT_TRUE(d.m_pLeftFile);
    EXPECT_FALSE(d.m_pRightFile);
    EXPECT_FALSE(d.m_btnExport->isEnabled());
    EXPECT_EQ(static_cast<size_t>(d.m_list->GetItemCount()), d.m_pLeftFile->GetTagCount());
    const int sequence = RowOf(d.m_list, "0008, 1140");
    EXPECT_EQ(RowColours(d.m_list, sequence), (QList<QColor>{kGrey, kWhite, kWhite, kWhite, kWhite}));
    EXPECT_EQ(d.m_list->GetItemText(sequence, 3), QString());
    bool opened = false;
    // If a comparison did open, its exec() would block this test. The timer keeps firing inside
    // that nested event loop, so it can note the dialog and close it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            static_cast<QDialog*>(w)->reject();
        }
    });
    watch.start(10);
    // Sets the row a click would have remembered, because OnDblClk is called directly here. It has
    // to forget the row afterwards even though nothing opened.
    d.m_nRow = sequence;
    d.OnDblClk();
    EXPECT_FALSE(opened);
    EXPECT_EQ(d.m_nRow, -1);
}

TEST_F(CompareFiles, DoubleClickOpensTheSequenceOrValueComparisonOfTheRow)
{
    MCDlgCompareFiles d;
    d.OnInitDialog();
    d.show();
    d.activateWindow();
    // The simulated clicks need a laid out, visible list; before the window is exposed the item
    // rectangles are not reliable.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    Drop(d.m_comboLeft, File("left.dcm"));
    Drop(d.m_comboRight, File(kRight));
    struct Case {
        const char* tag;
        const char* dialog;   // the dialog that opens, or none
    };
    // The object name tells which dialog opened: "475" for sequences and "34424" for numbers. The
    // element 0008,1161 exists on the right alone and still opens, so one side is enough for a
    // numeric type.
    const Case cases[] = {
        {"0008, 1140", "475"},
        {"0018, 1310", "34424"},
        {"0008, 1161", "34424"},
        {"0010, 0010", nullptr},   // PN: the value comparison ends at once
        {"0028, 0030", nullptr},   // DS
        {"0008, 0018", nullptr},   // UI
    };
    for (const Case& c : cases) {
        QString opened;
        QTimer watch;
        // Runs inside the event loop of the opened dialog, notes its name and accepts it, which
        // lets the double click below return. With no dialog, opened stays empty and matches the
        // nullptr cases.
        QObject::connect(&watch, &QTimer::timeout, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                static_cast<QDialog*>(w)->accept();
            }
        });
        watch.start(10);
        QTreeWidgetItem* item = d.m_list->topLevelItem(RowOf(d.m_list, c.tag));
        // Scrolls before asking for the rectangle; a row outside the visible part would give a
        // point the viewport does not contain.
        d.m_list->scrollToItem(item);
        const QPoint at = d.m_list->visualItemRect(item).center();
        QTest::mouseClick(d.m_list->viewport(), Qt::LeftButton, {}, at);
        // The click is remembered, and the row shows its colours, not the selection.
        EXPECT_EQ(d.m_nRow, RowOf(d.m_list, c.tag));
        EXPECT_TRUE(d.m_list->selectedItems().isEmpty());
        // Focus moves on to the Close button instead of staying in the list.
        EXPECT_EQ(d.focusWidget(), d.m_btnClose);
        // Relies on the row stored by the single click above and must reset it to -1, so that a
        // later double click cannot reuse an old row.
        QTest::mouseDClick(d.m_list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(opened, QString::fromLatin1(c.dialog ? c.dialog : "")) << c.tag;
        EXPECT_EQ(d.m_nRow, -1);
    }
}

TEST_F(CompareFiles, SequenceComparisonShowsEachBlockOfBothSequences)
{
    CDicomFile left, right;
    ASSERT_TRUE(left.OpenAndDecode(File("left.dcm"), false));
    ASSERT_TRUE(right.OpenAndDecode(File(kRight), false));
    // The elements belong to the two file objects, which are declared before the dialogs and so
    // outlive them.
    CDicomTag* l = left.FindTag(0x0008, 0x1140);
    CDicomTag* r = right.FindTag(0x0008, 0x1140);
    MCDlgCompareSQ d(l, r);
    ASSERT_TRUE(d.OnInitDialog());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Referenced Image Sequence"));
    QStringList blocks;
    for (int i = 0; i < d.m_comboBlock->count(); ++i) blocks << d.m_comboBlock->itemText(i);
    // The block list follows the longer sequence: the right one has five items and the left one
    // three.
    EXPECT_EQ(blocks, (QStringList{"1", "2", "3", "4", "5"}));
    // Block 1: the nested sequence pydicom wrote with the undefined length reads -1.
    const int nested = RowOf(d.m_list, "0040, A170");
    ASSERT_GE(nested, 0);
    EXPECT_EQ(d.m_list->GetItemText(nested, 1), QStringLiteral("-1"));
    EXPECT_EQ(RowColours(d.m_list, RowOf(d.m_list, "0008, 1150")), (QList<QColor>{kGrey, kWhite, kWhite, kWhite, kWhite}));
    Shot(d, "comparesq.png");
    // Block 2: the item dcmodify changed.
    d.m_comboBlock->setCurrentIndex(1);
    // A single changed UID turns both sides of the row pink, its length cells included, while the
    // rows of block 1 stayed white.
    EXPECT_EQ(d.m_list->GetItemText(RowOf(d.m_list, "0008, 1155"), 4), QStringLiteral("1.2.3.9.99"));
    EXPECT_EQ(RowColours(d.m_list, RowOf(d.m_list, "0008, 1155")), (QList<QColor>{kGrey, kPink, kPink, kPink, kPink}));
    // Blocks 4 and 5 exist on the right only.
    d.m_comboBlock->setCurrentIndex(4);
    ASSERT_EQ(d.m_list->GetItemCount(), 1);
    EXPECT_EQ(d.m_list->GetItemText(0, 1), QString());
    EXPECT_EQ(d.m_list->GetItemText(0, 4), QStringLiteral("1.2.840.10008.5.1.4.1.1.7"));
    EXPECT_EQ(RowColours(d.m_list, 0), (QList<QColor>{kGrey, kWhite, kWhite, kCyan, kCyan}));
    // The state and the colours are checked separately, since a row could be painted correctly and
    // still report the wrong state.
    EXPECT_EQ(d.RowState(0), MCCompareState::kRightOnly);

    // Only the right element: its name is the caption.
    MCDlgCompareSQ rightOnly(nullptr, r);
    ASSERT_TRUE(rightOnly.OnInitDialog());
    EXPECT_EQ(rightOnly.windowTitle(), QStringLiteral("Referenced Image Sequence"));
    // Unsuitable elements end the dialog at once.
    CDicomTag* name = left.FindTag(0x0010, 0x0010);
    // The refused pairs are a sequence against a person name, no element at all, and a person name
    // alone.
    for (auto [a, b] : {std::pair<CDicomTag*, CDicomTag*>{l, name}, {nullptr, nullptr}, {name, nullptr}}) {
        MCDlgCompareSQ refused(a, b);
        // The result -1 differs from both Accepted (1) and Rejected (0), so it shows that the
        // dialog ended itself and was not closed by a user. It also means exec() returns here
        // without a timer to close it.
        EXPECT_EQ(refused.exec(), -1);
    }
}

TEST_F(CompareFiles, ValueComparisonListsTheNumbersPositionByPosition)
{
    CDicomFile left, right;
    ASSERT_TRUE(left.OpenAndDecode(File("left.dcm"), false));
    ASSERT_TRUE(right.OpenAndDecode(File(kRight), false));
    // Joins a row as "position|left|right", so an absent number shows as nothing beside its bar:
    // "3|3|" has no third value on the right.
    auto rows = [](const MCDlgCompareNumbers& d) {
        QStringList texts;
        for (int r = 0; r < d.m_list->GetItemCount(); ++r)
            texts << d.m_list->GetItemText(r, 0) + '|' + d.m_list->GetItemText(r, 1) + '|' + d.m_list->GetItemText(r, 2);
        return texts;
    };
    auto colours = [](const MCDlgCompareNumbers& d) {
        QList<QColor> c;
        for (int r = 0; r < d.m_list->GetItemCount(); ++r)
            for (int col = 0; col < 3; ++col) c << d.m_list->topLevelItem(r)->background(col).color();
        return c;
    };
    MCDlgCompareNumbers us(left.FindTag(0x0018, 0x1310), right.FindTag(0x0018, 0x1310));
    ASSERT_TRUE(us.OnInitDialog());
    EXPECT_EQ(us.windowTitle(), QStringLiteral("Acquisition Matrix"));
    EXPECT_EQ(rows(us), (QStringList{"1|1|1", "2|2|2", "3|3|"}));
    // The colour follows the whole element, not the single position. Rows 1 and 2 hold the same
    // number on both sides and are pink all the same, because the right element lacks the third
    // number.
    EXPECT_EQ(colours(us), (QList<QColor>{kWhite, kPink, kPink, kWhite, kPink, kPink, kWhite, kPink, kPink}));
    Shot(us, "comparenumbers.png");

    MCDlgCompareNumbers fd(left.FindTag(0x0018, 0x9087), right.FindTag(0x0018, 0x9087));
    ASSERT_TRUE(fd.OnInitDialog());
    // FD positions are expected to count from 0, while US and UL count from 1. The element is
    // missing on the right, so those cells are empty and the left values are green.
    EXPECT_EQ(rows(fd), (QStringList{"0|1.500000|", "1|-2.250000|"}));
    EXPECT_EQ(colours(fd), (QList<QColor>{kWhite, kGreen, kWhite, kWhite, kGreen, kWhite}));

    MCDlgCompareNumbers ul(nullptr, right.FindTag(0x0008, 0x1161));
    ASSERT_TRUE(ul.OnInitDialog());
    EXPECT_EQ(ul.windowTitle(), QStringLiteral("Simple Frame List"));
    // 3000000000 is above 2147483647, the largest signed 32-bit number. Read as signed it would
    // appear as -1294967296, so this proves that UL values are treated as unsigned.
    EXPECT_EQ(rows(ul), (QStringList{"1||3000000000"}));
    EXPECT_EQ(colours(ul), (QList<QColor>{kWhite, kWhite, kCyan}));

    // Refused are a decimal string pair, because DS is stored as text, two numeric elements of
    // different types (US against UL), a person name on one side, and no element at all.
    for (auto [a, b] : {std::pair<CDicomTag*, CDicomTag*>{left.FindTag(0x0028, 0x0030), right.FindTag(0x0028, 0x0030)},
                        {left.FindTag(0x0018, 0x1310), right.FindTag(0x0008, 0x1161)},
                        {left.FindTag(0x0010, 0x0010), nullptr},
                        {nullptr, nullptr}}) {
        MCDlgCompareNumbers refused(a, b);
        EXPECT_EQ(refused.exec(), -1);
    }
}


// The report's table as Python's html.parser reads it, checked against what pydicom reads from
// the two files: every top-level element of either file has its row, on the side of the files
// that hold it, with pydicom's VR, value length and (for the texts and single numbers) value.
const char* const kReportCheck = R"PY(
import html.parser, sys
import pydicom

report, paths = sys.argv[1], sys.argv[2:4]

class Table(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.heads, self.head, self.title = [], None, [], None, None
    def handle_starttag(self, tag, attrs):
        if tag == "tr": self.rows.append([])
        elif tag == "td": self.cell = ""
        elif tag == "h3": self.head = ""
        elif tag == "title": self.title = ""
    def handle_endtag(self, tag):
        if tag == "td": self.rows[-1].append(self.cell); self.cell = None
        elif tag == "h3": self.heads.append(self.head); self.head = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
        if self.head is not None: self.head += data
        if self.title == "": self.title = data

t = Table()
t.feed(open(report, encoding="utf-8", newline="").read())
errors = []
def check(what, got, want):
    if got != want: errors.append("%s: %r, expected %r" % (what, got, want))
check("title", t.title, "File comparison")
check("heads", t.heads, ["Left File: " + paths[0], "Right File: " + paths[1]])
check("header row", t.rows[0], ["Group, Element", "Tag Description", "VR", "Length", "Value", "Length", "Value"])

def elements(path):
    ds = pydicom.dcmread(path)
    raw = {}
    for source in (ds.file_meta, ds):
        for tag in list(source.keys()):
            r = source.get_item(tag)
            raw[int(tag)] = (getattr(r, "length", None), source[tag])
    return raw

def value_text(e):
    if e.VR == "SQ": return "(Sequence Data)"
    if e.VR in ("US", "UL", "SS", "SL"):
        return str(e.value) if e.VM == 1 else None
    if e.VR in ("OB", "OW", "UN", "FL", "FD", "AT"): return None
    v = e.value
    if isinstance(v, (list, pydicom.multival.MultiValue)):
        return "\\".join(str(x) for x in v)
    return str(v)

sides = [elements(p) for p in paths]
tags = sorted(set(sides[0]) | set(sides[1]))
rows = t.rows[1:]
check("row tags", [r[0] for r in rows], ["%04X,%04X" % (g >> 16, g & 0xFFFF) for g in tags])
for tag, row in zip(tags, rows):
    name = row[0]
    for side, (length, value) in ((0, (row[3], row[4])), (1, (row[5], row[6]))):
        if tag not in sides[side]:
            check(name + " absent side %d" % side, (length, value), ("\xa0", "\xa0"))
            continue
        raw_length, e = sides[side][tag]
        check(name + " VR", row[2], e.VR)
        if raw_length is not None:
            check(name + " length %d" % side, length, "FFFFFFFF" if raw_length == 0xFFFFFFFF else str(raw_length))
        want = value_text(e)
        if want is not None:
            # The program's value texts keep the blank that pads a value and follows each number.
            got = "\\".join(v.rstrip(" ") for v in value.split("\\"))
            check(name + " value %d" % side, got, want if want else "\xa0")
print("\n".join(errors))
sys.exit(1 if errors else 0)
)PY";

TEST_F(CompareFiles, ReportEqualsTheExpectedFileAndHtmlParserReadsPydicomsValues)
{
    MCDlgCompareFiles d;
    d.OnInitDialog();
    Drop(d.m_comboLeft, File("left.dcm"));
    Drop(d.m_comboRight, File(kRight));
    ASSERT_TRUE(d.m_btnExport->isEnabled());
    const QString report = m_profile.file(QStringLiteral("comparison.html"));
    // The driver has to exist before OnExportHtml, which blocks in the file dialog until the step
    // has typed the path and accepted. An ASSERT in the step leaves only the lambda, so Done() is
    // checked afterwards.
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->defaultSuffix(), QStringLiteral("html"));
        ChooseInFileDialog(files, report);
    }});
    d.OnExportHtml();
    EXPECT_TRUE(driver.Done());
    const QByteArray written = vltest::ReadFileBytes(report);
    QByteArray expected = vltest::ReadFileBytes(vltest::SourceDir() + QStringLiteral("/tests/data/compare/comparison.html"));
    // The headings of the report hold full paths, and the scratch folder is named anew in each
    // run, so the stored file carries a placeholder for it.
    expected.replace("@DIR@", s_dir->path().toUtf8());
    // Compares bytes, so line ends and encoding count as well as the text.
    EXPECT_EQ(written, expected);
    // Stands after the byte comparison so that this has already been checked on a machine without
    // xmllint; the macro ends the test here.
    VL_REQUIRE_TOOL("xmllint");
    const vltest::ToolResult lint = vltest::RunTool("xmllint", {"--html", "--noout", report});
    EXPECT_EQ(lint.exitCode, 0);
    // xmllint can recover from faulty HTML and carry on, so its error output has to be empty as
    // well.
    EXPECT_EQ(lint.err.toStdString(), "");
    // The report and the two files arrive as sys.argv[1] to [3]. The script prints one line for
    // each disagreement and exits with 1 if there was one, so the failure message below shows what
    // differed.
    const vltest::ToolResult r = vltest::RunPython(QString::fromUtf8(kReportCheck), {report, File("left.dcm"), File(kRight)});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();

    // A report that cannot be written says so and leaves nothing behind.
    const QString blocked = m_profile.file(QStringLiteral("missing/comparison.html"));
    vltest::MessageBoxAnswerer answers;
    vltest::ModalDriver again({[&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(files);
        ChooseInFileDialog(files, blocked);
    }});
    d.OnExportHtml();
    QTRY_COMPARE(answers.texts, QStringList{QStringLiteral("File creation error")});
    // value(0) gives a default icon when no message box came, where an index into an empty list
    // would end the program.
    EXPECT_EQ(answers.icons.value(0), QMessageBox::Critical);
    EXPECT_FALSE(QFileInfo::exists(blocked));
}


TEST_F(CompareFiles, RecentListsForgetMissingFilesAndKeepPathsExactlyAsTheyAre)
{
    const QString left = File("left.dcm");
    const QString missing = m_profile.file(QStringLiteral("gone.dcm"));
    {
        // The block ends the life of this object before the dialog is made, so the entries are
        // written by the time they are read.
        QSettings profile = Profile();
        profile.beginGroup(QStringLiteral("Recent Compare List1"));
        profile.setValue(QStringLiteral("URL1"), left);
        profile.setValue(QStringLiteral("URL2"), missing);
        profile.setValue(QStringLiteral("URL3"), File(kRight));
        profile.endGroup();
        profile.beginGroup(QStringLiteral("Recent Compare List2"));
        profile.setValue(QStringLiteral("URL1"), QStringLiteral("/b/z.dcm"));
        profile.setValue(QStringLiteral("URL2"), QStringLiteral("/b/A.dcm"));
        profile.setValue(QStringLiteral("URL3"), QStringLiteral("/b/a.dcm"));
    }
    auto items = [](const QComboBox* c) {
        QStringList list;
        for (int i = 0; i < c->count(); ++i) list << c->itemText(i);
        return list;
    };
    auto urls = [](const char* section) {
        QSettings profile = Profile();
        profile.beginGroup(QString::fromLatin1(section));
        QStringList list;
        // Reads the eight slots by number and gives an empty text for an unused one, so gaps and
        // the exact position of a path show up in the comparisons.
        for (int i = 1; i <= 8; ++i) list << profile.value(QStringLiteral("URL%1").arg(i)).toString();
        return list;
    };
    MCDlgCompareFiles d;
    d.OnInitDialog();
    // Newest first on the left, sorted on the right; nothing chosen, nothing compared.
    EXPECT_EQ(items(d.m_comboLeft), (QStringList{File(kRight), missing, left}));
    // Case decides only between names that are otherwise equal: "a.dcm" comes before "A.dcm", and
    // both come before "z.dcm".
    EXPECT_EQ(items(d.m_comboRight), (QStringList{"/b/a.dcm", "/b/A.dcm", "/b/z.dcm"}));
    EXPECT_EQ(d.m_comboLeft->currentIndex(), -1);
    EXPECT_EQ(d.m_list->GetItemCount(), 0);

    // A missing file is reported and forgotten; the other side is still compared.
    vltest::MessageBoxAnswerer answers;
    d.m_comboLeft->setCurrentIndex(1);
    Drop(d.m_comboRight, left);
    // The expected text includes its four trailing blanks. QTRY_COMPARE lets events run until the
    // message has arrived.
    QTRY_COMPARE(answers.texts, QStringList{QStringLiteral("File could not be found    ")});
    EXPECT_EQ(answers.icons.value(0), QMessageBox::Critical);
    EXPECT_FALSE(d.m_pLeftFile);
    ASSERT_TRUE(d.m_pRightFile);
    EXPECT_GT(d.m_list->GetItemCount(), 20);
    EXPECT_EQ(items(d.m_comboLeft), (QStringList{File(kRight), left}));
    // The remaining entries close up: the path from URL3 moves to URL2, which the missing file
    // held.
    EXPECT_EQ(urls("Recent Compare List1"), (QStringList{left, File(kRight), "", "", "", "", "", ""}));
    // The stored order is that of arrival even though this combo shows its items sorted, so the
    // new path takes URL4.
    EXPECT_EQ(urls("Recent Compare List2"), (QStringList{"/b/z.dcm", "/b/A.dcm", "/b/a.dcm", left, "", "", "", ""}));

    // A file that is not DICOM: no message, no rows on its side, not remembered.
    const QString text = m_profile.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(vltest::WriteFileBytes(text, "not a DICOM file"));
    Drop(d.m_comboLeft, text);
    EXPECT_FALSE(d.m_pLeftFile);
    // The count is still 1 from the missing file above, which shows that the text file raised no
    // message of its own.
    EXPECT_EQ(answers.texts.size(), 1);
    EXPECT_EQ(urls("Recent Compare List1"), (QStringList{left, File(kRight), "", "", "", "", "", ""}));

    // Names that differ in case are two files; a ninth drops "URL1" and lands in "URL8".
    QStringList copies;
    for (const char* name : {"LEFT.dcm", "f3.dcm", "f4.dcm", "f5.dcm", "f6.dcm", "f7.dcm", "f8.dcm"}) {
        copies << m_profile.file(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(left, copies.last()));
    }
    // Dropping a known path must not move it to the newest place. The list then holds left and the
    // right file, and seven copies make nine entries, so left in URL1 falls out. Had it moved, the
    // right file would have been lost instead.
    Drop(d.m_comboLeft, left);   // held already: unchanged
    for (const QString& copy : copies) Drop(d.m_comboLeft, copy);
    // One old entry and seven copies fill the eight slots exactly. "LEFT.dcm" is among them, so it
    // was not taken for "left.dcm".
    EXPECT_EQ(urls("Recent Compare List1"), (QStringList{File(kRight)} + copies));
}

TEST_F(CompareFiles, BrowseSelectsTheItemEqualToTheChosenPath)
{
    const QString left = File("left.dcm");
    const QString longer = m_profile.file(QStringLiteral("left.dcm.old"));
    ASSERT_TRUE(QFile::copy(left, longer));
    {
        QSettings profile = Profile();
        profile.beginGroup(QStringLiteral("Recent Compare List2"));
        // The two entries are traps for an inexact search: one begins with the chosen path and the
        // other differs from it in case. Neither file has to exist, because neither is selected.
        profile.setValue(QStringLiteral("URL1"), left + QStringLiteral("x"));
        profile.setValue(QStringLiteral("URL2"), File("LEFT.dcm"));
    }
    MCDlgCompareFiles d;
    d.OnInitDialog();
    // Builds a new driver for each call, since OnBrowseRight opens one file dialog and waits for
    // it.
    auto choose = [&](const QString& path) {
        vltest::ModalDriver driver({[path](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(files);
            ChooseInFileDialog(files, path);
        }});
        d.OnBrowseRight();
        EXPECT_TRUE(driver.Done());
    };
    choose(left);
    // Two stored entries and the chosen path make three; a count of two would mean that one of the
    // similar names was taken for it.
    ASSERT_EQ(d.m_comboRight->count(), 3);
    EXPECT_EQ(d.m_comboRight->currentText(), left);
    EXPECT_EQ(d.m_strRightPath, left);
    ASSERT_TRUE(d.m_pRightFile);
    // The sorted combo put it between the two that begin with it or differ in case.
    EXPECT_EQ(d.m_comboRight->itemText(d.m_comboRight->currentIndex()), left);
    EXPECT_EQ(d.m_comboRight->itemText(2), left + QStringLiteral("x"));
    // Browsing again to the same path selects that item and adds none.
    d.m_comboRight->setCurrentIndex(-1);
    choose(left);
    EXPECT_EQ(d.m_comboRight->count(), 3);
    EXPECT_EQ(d.m_comboRight->currentText(), left);
    choose(longer);
    EXPECT_EQ(d.m_comboRight->count(), 4);
    EXPECT_EQ(d.m_comboRight->currentText(), longer);
}

TEST_F(CompareFiles, EmptyValuesShowEmptyCellsAndWriteNbsp)
{
    CDicomFile left, right;
    CDicomTag id(0x0010, 0x0020, QStringLiteral("ID1"), QString());
    // An element without a value has to differ from an absent one: it shows the length 0, while
    // the side that lacks the element shows nothing.
    CDicomTag empty(0x0010, 0x0030);
    left.InsertTag(&id);
    right.InsertTag(&id);
    right.InsertTag(&empty);
    MCDlgCompareFiles d;
    // Fills the list straight from two files built in memory, so no path, combo or settings take
    // part. The files are declared before the dialog and outlive it.
    d.MergeTagLists(&left, &right);
    const int row = RowOf(d.m_list, "0010, 0030");
    ASSERT_GE(row, 0);
    EXPECT_EQ(d.m_list->GetItemText(row, 3), QStringLiteral("0"));
    EXPECT_EQ(d.m_list->GetItemText(row, 4), QString());
    const QByteArray report = ComparisonHtml(QStringLiteral("l"), QStringLiteral("r"), left, right);
    // The left cells are uncoloured and hold a blank entity because the element is absent there.
    // On the right the length 0 and the empty value are both coloured as right-only. Lines end in
    // CR LF.
    EXPECT_TRUE(report.contains("\r\n<TD>0010,0030</TD>\r\n<TD>Patient's Birth Date</TD>\r\n<TD>DA</TD>\r\n"
                                "<TD>&nbsp;</TD>\r\n<TD>&nbsp;</TD>\r\n<TD bgcolor=\"#bbeeff\">0</TD>\r\n"
                                "<TD bgcolor=\"#bbeeff\">&nbsp;</TD>"))
        << report.right(600).constData();
}

// Enter in a file combo compares the file it shows and leaves the dialog open: it is not the
// Close button.
TEST_F(CompareFiles, EnterInAFileComboComparesAndKeepsTheDialogOpen)
{
    {
        QSettings profile = Profile();
        // QSettings takes the slash as a group separator, so this is the same key that beginGroup
        // with "URL1" reaches.
        profile.setValue(QStringLiteral("Recent Compare List1/URL1"), File("left.dcm"));
        profile.setValue(QStringLiteral("Recent Compare List2/URL1"), File(kRight));
    }
    MCDlgCompareFiles d;
    d.OnInitDialog();
    d.show();
    d.activateWindow();
    // Keyboard focus needs an active window; being visible is not enough for the hasFocus checks
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    for (MCDropFilesCombo* combo : {d.m_comboLeft, d.m_comboRight}) {
        combo->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(combo->hasFocus());
        // The arrow key picks the recent file, as a user does without opening the list.
        QWidget* typed = combo->lineEdit();
        ASSERT_TRUE(typed->hasFocus());
        QTest::keyClick(typed, Qt::Key_Down);
        EXPECT_EQ(combo->currentIndex(), 0);
        // Return and the keypad's Enter are different keys to Qt, and a dialog's default button
        // reacts to both, so both are tried.
        QTest::keyClick(typed, Qt::Key_Return);
        QTest::keyClick(typed, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets queued events run, so that a close requested by one of the keys would have happened
        // before the checks.
        QApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        // Rejected is also the value before the dialog ends, so this rules out an accept, and
        // isVisible() above rules out a close.
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(d.m_strLeftPath, File("left.dcm"));
    EXPECT_EQ(d.m_strRightPath, File(kRight));
    EXPECT_GT(d.m_list->GetItemCount(), 0);
    EXPECT_TRUE(d.m_btnExport->isEnabled());
}

TEST_F(CompareFiles, Command33262RunsTheDialogModally)
{
    // The command has to be registered before VLRunLauncher can look it up.
    VLRegisterCompareCommands();
    QString opened;
    vltest::ModalDriver driver({[&opened](QWidget* w) {
        opened = w->objectName() + '|' + w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    }});
    // Returns once the driver has rejected the dialog; opened then holds its object name and
    // caption, noted while it was modal.
    VLRunLauncher(vlshell::kCmdCompareFiles);
    EXPECT_EQ(opened, QStringLiteral("387|Compare Files"));
    // The shell hands the main window in as the owner.
    QWidget main;
    const std::unique_ptr<QDialog> dialog = VLLauncherFactories().value(vlshell::kCmdCompareFiles)(&main);
    ASSERT_TRUE(dynamic_cast<MCDlgCompareFiles*>(dialog.get()));
    EXPECT_EQ(dialog->parentWidget(), &main);
}

}  // namespace
