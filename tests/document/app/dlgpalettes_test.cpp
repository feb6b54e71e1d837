// The palette windows in a main frame with real documents: Extract Palette from a PALETTE COLOR
// file (its file read back by Python against the tables pydicom wrote), the Color Scheme pane
// with its combo, Grayscale button, check box and bar, and the palette viewer in both forms.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "document/dlgpalettes.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "support/openfixture.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

using namespace vltest;

namespace {

// argv: folder. grey.dcm: 10 frames of a 16 x 16 ramp 0..255; rgb.dcm: one RGB frame;
// pal.dcm: PALETTE COLOR, 16-bit pixels and 200-entry 16-bit tables (red with high bytes,
// green below 256, blue both), Manufacturer of even length without padding. expected.txt: the
// 256 entries of the tables as reduced to 8 bits (the high byte unless every high byte of
// the table is 0), entries past 200 black.
const char* kMakeFixtures = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
out = sys.argv[1]
def base(photometric, samples, bits):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'; ds.SamplesPerPixel = samples; ds.PhotometricInterpretation = photometric
    ds.Rows = ds.Columns = 16; ds.BitsAllocated = ds.BitsStored = bits; ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    if samples > 1: ds.PlanarConfiguration = 0
    return ds
ds = base('MONOCHROME2', 1, 8); ds.NumberOfFrames = 10
ds.PixelData = np.tile(np.arange(256, dtype=np.uint8), 10).tobytes()
ds.save_as(out + '/grey.dcm', write_like_original=False)
ds = base('RGB', 3, 8)
ds.PixelData = np.full((16, 16, 3), (200, 30, 90), dtype=np.uint8).tobytes()
ds.save_as(out + '/rgb.dcm', write_like_original=False)
ds = base('PALETTE COLOR', 1, 16)
ds.Manufacturer = 'Acme Medical Systems'
i = np.arange(200, dtype=np.uint32)
tables = [(i * 327 + 100).astype(np.uint16), i.astype(np.uint16), ((i * 3) % 600).astype(np.uint16)]
for n, t in zip(('Red', 'Green', 'Blue'), tables):
    setattr(ds, n + 'PaletteColorLookupTableDescriptor', [200, 0, 16])
    setattr(ds, n + 'PaletteColorLookupTableData', t.astype('<u2').tobytes())
ds.PixelData = (np.arange(256, dtype=np.uint16) % 200).astype('<u2').tobytes()
ds.save_as(out + '/pal.dcm', write_like_original=False)
reduced = []
for t in tables:
    hi = t >> 8
    r = hi if hi.any() else t & 0xFF
    reduced.append(list(r) + [0] * 56)
with open(out + '/expected.txt', 'w') as f:
    for k in range(256): f.write('%d %d %d\n' % (reduced[0][k], reduced[1][k], reduced[2][k]))
)PY";

// argv: palette file, expected.txt, name. The name line, then exactly 256 "%d\t%d\t%d" lines
// ending in CR LF, equal to the expected entries.
const char* kCheckPaletteFile = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
expected = [tuple(map(int, l.split())) for l in open(sys.argv[2])]
lines = data.split(b'\r\n')
assert lines[0] == sys.argv[3].encode('cp1252'), lines[0]
assert len(lines) == 258 and lines[-1] == b'', 'lines: %d, last %r' % (len(lines), lines[-1])
for k, line in enumerate(lines[1:257]):
    m = re.fullmatch(rb'(-?\d+)\t(-?\d+)\t(-?\d+)', line)
    assert m, (k, line)
    assert tuple(map(int, m.groups())) == expected[k], (k, line, expected[k])
)PY";

// Command ids sent through Run() and asked about through Enabled(), which go to the frame's
// SendCommand and QueryState.
constexpr int kCmdViewPalettes = 32890;
constexpr int kCmdViewPalette = 33858;
constexpr int kCmdExtractPalette = 32889;
// Both numbers serve as palette id and as combo position, so they must keep to the built-in list
// that the Color Scheme pane test spells out: Grayscale 0, Blackbody 1, and so on to Hotiron 8.
constexpr int kBlackbody = 1;
constexpr int kHotiron = 8;

using Rgb = std::array<int, 3>;

// Alpha is dropped, so a grabbed widget and a table entry compare on red, green and blue alone.
Rgb ColorAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// A table is 256 entries of four bytes, and the fourth byte is skipped: entry 2 is read from bytes
// 8, 9 and 10. The index is not checked and must be 0 to 255.
Rgb Entry(const std::array<uint8_t, 1024>& rgb0, int i) { return {rgb0[4 * i], rgb0[4 * i + 1], rgb0[4 * i + 2]}; }

// The vertical bar's colours bottom up: entry i on row height - 1 - i, as many as fit.
std::vector<Rgb> BarRows(QWidget* bar)
{
    const QImage image = bar->grab().toImage();
    std::vector<Rgb> rows;
    // In a bar 300 pixels high, entry 0 is read on row 299 and entry 255 on row 44. A bar shorter
    // than 256 gives fewer rows, so comparing it with a full table fails on length alone.
    for (int i = 0; i < 256 && i < image.height(); ++i)
        rows.push_back(ColorAt(image, image.width() / 2, image.height() - 1 - i));
    return rows;
}

// With the default count this is the whole table in the shape BarRows gives, so that the two can
// be compared directly.
std::vector<Rgb> Entries(const std::array<uint8_t, 1024>& rgb0, int count = 256)
{
    std::vector<Rgb> v;
    for (int i = 0; i < count; ++i) v.push_back(Entry(rgb0, i));
    return v;
}

// A list's rows as numbers: "#", red, green, blue.
std::vector<std::array<int, 4>> ListRows(const QTableWidget* list)
{
    // Each row must have an item in its first four columns, because the item pointers are used
    // unchecked. Text that is not a number reads as 0.
    std::vector<std::array<int, 4>> rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows.push_back({list->item(r, 0)->text().toInt(), list->item(r, 1)->text().toInt(),
                        list->item(r, 2)->text().toInt(), list->item(r, 3)->text().toInt()});
    return rows;
}

void Choose(QComboBox* combo, int index)
{
    // Setting the index from code does not make Qt emit activated(), which is kept for a choice by
    // the user. The signal is therefore sent by hand, after the index, so that handlers find the
    // new entry current.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QPushButton* Button(QWidget* dialog, const QString& text)
{
    // The search goes through nested children and includes hidden buttons, which lets the image
    // form's test find Select and Help... and check that they are not visible. The text must match
    // exactly, dots included; null means no such button.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Stands in for the application's shell and records the help topics asked for, so that a test can
// compare both their number and their ids.
class HelpShell : public MCUiShell {
public:
    void ShowHelp(int contextId) override { topics.push_back(contextId); }
    std::vector<int> topics;
};

// Each test gets its own scratch folder, profile and main frame, with the Color Scheme pane as the
// one registered pane. The custom palettes, the pane factories and the data folder are shared by
// the whole process, so SetUp and TearDown both reset them.
class PaletteWindows : public PythonFixtureSuite<PaletteWindows> {
public:
    static const char* Script() { return kMakeFixtures; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // Leaves before the frame is made. TearDown runs all the same and then finds m_frame null.
        if (FixturesMissing()) return;
        vltest::UseTestProfile(m_dir);
        // The folder is given with its closing slash. The tests expect palettes to be saved in
        // "Palettes" right below it, which is what PalettesFolder() names.
        theApp.m_strDataFolder = m_dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(PalettesFolder()));
        // A custom palette left by an earlier test would take id 12, which the extract test
        // expects for its own palette.
        ClearCustomPalettes();
        VLPaneFactories().clear();
        // The first function builds the pane's window and the second hands it a document. The cast
        // in the second is right only because the first creates that very class; change the two
        // together.
        VLPaneFactories()[vlshell::kPaneColorScheme] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgColorScheme(host, parent); },
            [](QWidget* w, MCDocument* d) { static_cast<MCDlgColorScheme*>(w)->SetDocument(d); }};
        m_frame = apptest::ShowMainFrame(QSize(1200, 900));
        ASSERT_TRUE(m_frame);
        // Each line of expected.txt is "red green blue". simplified() strips the line end before
        // the split, so the last number converts cleanly.
        QFile expected(s_dir->file("expected.txt"));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        while (!expected.atEnd()) {
            const QList<QByteArray> v = expected.readLine().simplified().split(' ');
            m_expected.push_back({v[0].toInt(), v[1].toInt(), v[2].toInt()});
        }
        // Later checks index this table with any grey value from 0 to 255 and cut its first 200
        // entries, so a short file has to stop the test here.
        ASSERT_EQ(m_expected.size(), 256u);
    }
    // Undoes SetUp in reverse order: the frame closes while its factories, palettes, data folder
    // and profile are still in place.
    void TearDown() override
    {
        apptest::CloseMainFrame(m_frame);
        VLPaneFactories().clear();
        ClearCustomPalettes();
        theApp.m_strDataFolder.clear();
        vltest::DropTestProfile();
    }
    QString PalettesFolder() const { return m_dir.file("Palettes"); }
    CVarloDICOMDoc* Open(const char* name)
    {
        return apptest::OpenShown(s_dir->file(name));
    }
    // The events are processed so that the change of window has reached the frame before its
    // active document is checked. A failed ASSERT here leaves this helper only; the calling test
    // goes on.
    void Activate(CVarloDICOMDoc* doc)
    {
        m_frame->MdiClient()->setActiveSubWindow(doc->GetFrame());
        QApplication::processEvents();
        ASSERT_EQ(m_frame->ActiveViewDocument(), doc);
    }
    MCDlgColorScheme* Pane()
    {
        m_frame->SendCommand(vlshell::kPaneColorScheme);
        QApplication::processEvents();
        // Null when the frame has no such pane or its window is of another class; callers assert
        // on the result.
        return dynamic_cast<MCDlgColorScheme*>(m_frame->GetPaneWindow(vlshell::kPaneColorScheme));
    }
    // The palette id of each frame's image, in frame order. Comparing with a vector of ten equal
    // ids checks the number of frames and every id in one step.
    static std::vector<int> Palettes(CVarloDICOMDoc* doc)
    {
        std::vector<int> ids;
        for (uint32_t p = 0; p < uint32_t(doc->GetFrameCount()); ++p)
            ids.push_back(doc->GetFrameAt(p)->m_pLayer->GetFrameImage()->GetPaletteIndex());
        return ids;
    }
    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }
    // Asking for the state runs the command's own state code, which can move the current position,
    // as ExtractPaletteStateKeepsAVisibleCurrentFrame shows.
    bool Enabled(int id) { return m_frame->Commands().QueryState(id).m_bEnabled; }
    bool Run(int id) { return m_frame->SendCommand(id); }

    ScratchDir m_dir;
    std::unique_ptr<CMainFrame> m_frame;
    std::vector<Rgb> m_expected;
};

}  // namespace

// Follows one palette all the way: cancelled twice, then saved, its file checked by Python, then
// found in the pane and the menu and finally applied to another document. Both documents stay open
// throughout, since the palette is taken from one and used on the other.
TEST_F(PaletteWindows, ExtractPaletteWritesTheTablesAndAddsThePaletteEverywhere)
{
    CVarloDICOMDoc* grey = Open("grey.dcm");
    CVarloDICOMDoc* pal = Open("pal.dcm");
    ASSERT_TRUE(grey && pal);
    MCDlgColorScheme* pane = Pane();
    ASSERT_TRUE(pane);
    // The built-in palettes have ids 0 to 11, so the first custom palette must become number 12.
    ASSERT_EQ(pane->m_pCombo->count(), 12);
    // pal.dcm was opened last and is the active document, so the command is enabled without an
    // Activate() first.
    EXPECT_TRUE(Enabled(kCmdExtractPalette));
    Activate(grey);
    // A MONOCHROME2 image brings no colour tables of its own, so there is nothing to extract.
    EXPECT_FALSE(Enabled(kCmdExtractPalette));
    Activate(pal);

    // Cancelled in either dialog: nothing written, nothing added.
    const auto cancel = [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
    // Stage 0 cancels the naming dialog. Stage 1 accepts the name and cancels the file dialog that
    // follows.
    for (int stage = 0; stage < 2; ++stage) {
        std::deque<std::function<void(QWidget*)>> answers;
        // The handlers stand in the order in which the dialogs appear. done(IDOK) ends the naming
        // dialog with the result its save path gives, without a click.
        if (stage == 1) answers.push_back([](QWidget* w) { static_cast<QDialog*>(w)->done(IDOK); });
        answers.push_back(cancel);
        ModalDriver driver(answers);
        // True here as well, although the user cancelled: the result does not tell whether a
        // palette was saved.
        ASSERT_TRUE(Run(kCmdExtractPalette));
        EXPECT_TRUE(driver.Done()) << stage;
    }
    EXPECT_TRUE(QDir(PalettesFolder()).isEmpty());
    EXPECT_EQ(GetCustomPaletteCount(), 0);

    QString proposed, selected, proposedFile, folder;
    const QString path = PalettesFolder() + "/Acme_Medical_Systems.txt";
    {
        // The dialogs live only while the command runs, so their texts are copied to variables
        // outside the handlers and compared afterwards.
        ModalDriver driver({[&](QWidget* w) {
                                auto* named = qobject_cast<MCDlgSavePalette*>(w);
                                ASSERT_TRUE(named);
                                EXPECT_EQ(named->windowTitle(), "Save As Custom Palette");
                                proposed = named->m_pEdit->text();
                                selected = named->m_pEdit->selectedText();
                                QPushButton* save = Button(named, "Save...");
                                ASSERT_TRUE(save);
                                save->click();
                            },
                            [&](QWidget* w) {
                                auto* dialog = qobject_cast<QFileDialog*>(w);
                                ASSERT_TRUE(dialog);
                                folder = dialog->directory().absolutePath();
                                // "fileNameEdit" is the object name Qt gives the name box of its
                                // own, non-native file dialog. If it is not found, proposedFile
                                // stays empty and the comparison below fails.
                                if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                                    proposedFile = edit->text();
                                TypeIntoFileDialog(dialog, path);
                                static_cast<QDialog*>(dialog)->accept();
                            }});
        ASSERT_TRUE(Run(kCmdExtractPalette));
        EXPECT_TRUE(driver.Done());
    }
    // The spaces of the Manufacturer "Acme Medical Systems" become underscores in the proposed
    // name.
    EXPECT_EQ(proposed, "Acme_Medical_Systems");   // the whole value: it has no padding to drop
    // The whole proposal is selected, so typing replaces it.
    EXPECT_EQ(selected, proposed);
    EXPECT_EQ(proposedFile, proposed);
    EXPECT_EQ(folder, QDir(PalettesFolder()).absolutePath());
    // Python checks the bytes on disk without using the program's own reader. Entry 199, for
    // example, has red 65173, green 199 and blue 597, and must be written as 254, 199, 2: the high
    // byte for red and blue, the low byte for green, whose values all lie below 256.
    const ToolResult check = RunPython(kCheckPaletteFile, {path, s_dir->file("expected.txt"), proposed});
    EXPECT_EQ(check.exitCode, 0) << check.err.constData();

    // The new palette is palette 12 in the combo, the menu and the document commands.
    ASSERT_EQ(pane->m_pCombo->count(), 13);
    EXPECT_EQ(pane->m_pCombo->itemText(12), proposed);
    // The path is matched on the menu texts with their ampersands, so changing a mnemonic in the
    // menu breaks this lookup.
    QMenu* custom = m_frame->FindMenu({"&Image", "&Mode", "&Palettes", "Custom &Palettes"});
    ASSERT_TRUE(custom);
    ASSERT_EQ(custom->actions().size(), 1);
    EXPECT_EQ(custom->actions()[0]->text(), "&Acme_Medical_Systems");
    // The action carries its command id as data. The first custom palette must have the first id
    // of the custom range.
    EXPECT_EQ(custom->actions()[0]->data().toInt(), vlshell::kCmdCustomPaletteFirst);

    // Chosen in the pane for the grey series, it colours every frame with the file's tables.
    Activate(grey);
    // copy() makes a picture of its own, so the grey values survive when the palette changes the
    // frame's display bitmap.
    const QImage before = grey->GetFrameAt(4)->GetDisplayBitmap()->copy();
    ASSERT_TRUE(pane->m_pCombo->isEnabled());
    Choose(pane->m_pCombo, 12);
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, 12));
    const QImage* after = grey->GetFrameAt(4)->GetDisplayBitmap();
    ASSERT_TRUE(after);
    for (int v = 0; v < 256; ++v) {
        // Value v lies in column v % 16 of row v / 16, so 37 is at column 5, row 2. The table is
        // indexed with the grey that was displayed before, not with v, so the check holds whatever
        // window the image is shown with.
        const int g = qRed(before.pixel(v % 16, v / 16));
        ASSERT_EQ(ColorAt(*after, v % 16, v / 16), m_expected[size_t(g)]) << v;
    }
    // The bar shows all 256 entries, including the black ones from 200 on that pad the file's
    // shorter tables.
    EXPECT_EQ(BarRows(pane->m_pBar), m_expected);
}

// Extract Palette's state is asked on every command-state pass: it moves a hidden current
// position only, never the frame the document's views show.
TEST_F(PaletteWindows, ExtractPaletteStateKeepsAVisibleCurrentFrame)
{
    CVarloDICOMDoc* grey = Open("grey.dcm");
    ASSERT_TRUE(grey);
    Activate(grey);
    // Taken by reference, so hiding positions below changes the document's own order and not a
    // copy.
    auto& order = grey->m_ImageSet.m_FrameOrder;
    ASSERT_EQ(order.size(), 10u);
    grey->SetCurrentFrameIndex(6);
    EXPECT_FALSE(Enabled(kCmdExtractPalette));
    EXPECT_EQ(grey->GetCurrentFrameIndex(), 6);
    // Hidden: the first visible position becomes current.
    order[0].bVisible = false;
    // Position 6 is the current one. With 0 hidden too, the first visible position is 1, so
    // neither staying at 6 nor falling back to 0 would pass.
    order[6].bVisible = false;
    EXPECT_FALSE(Enabled(kCmdExtractPalette));
    EXPECT_EQ(grey->m_ImageSet.m_nCurrentPosition, 1);
}

// Runs the viewer in its two forms. The first lists any palette and applies the chosen one to the
// series; the second only shows the tables that belong to a PALETTE COLOR image.
TEST_F(PaletteWindows, ViewPalettesChoosesAPaletteAndViewPaletteListsTheImagesOwn)
{
    CVarloDICOMDoc* grey = Open("grey.dcm");
    ASSERT_TRUE(grey);
    MCDlgColorScheme* pane = Pane();
    ASSERT_TRUE(pane);
    std::vector<std::array<int, 4>> greyRows, hotRows;
    std::vector<Rgb> hotBar;
    // Neither a palette id nor the -1 a combo gives for no selection, so a handler that never ran
    // shows up in the check.
    int preselected = -2;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgPalettes*>(w);
            ASSERT_TRUE(dlg);
            EXPECT_EQ(dlg->windowTitle(), "Palettes");
            preselected = dlg->m_pCombo->currentIndex();
            HelpShell help;
            // The shell is a local of this handler, so it is taken out again before the handler
            // returns. Otherwise a dangling pointer would stay installed.
            SetUiShell(&help);
            Button(dlg, "Help...")->click();
            SetUiShell(nullptr);
            // Comparing the whole list also proves that one click asks for help exactly once.
            EXPECT_EQ(help.topics, std::vector<int>{0x20000 + 235});
            greyRows = ListRows(dlg->m_pList);
            Choose(dlg->m_pCombo, kHotiron);
            hotRows = ListRows(dlg->m_pList);
            const QImage bar = dlg->m_pBar->grab().toImage();
            // The 256 columns are centred: a bar 300 wide starts at column 22. The sampling needs
            // a bar at least 256 wide, since x0 would otherwise be negative.
            const int x0 = (bar.width() - 256) / 2;
            for (int i = 0; i < 256; ++i) hotBar.push_back(ColorAt(bar, x0 + i, bar.height() / 2));
            // Select closes the dialog and applies the palette. Its effect on the frames and the
            // pane is checked after the command has returned.
            Button(dlg, "Select")->click();
        }});
        ASSERT_TRUE(Run(kCmdViewPalettes));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(preselected, 0);
    ASSERT_EQ(greyRows.size(), 256u);
    // In the grey palette each entry equals its own index, so all four columns of a row show the
    // same number.
    for (int r = 0; r < 256; ++r) EXPECT_EQ(greyRows[size_t(r)], (std::array<int, 4>{r, r, r, r})) << r;
    const std::vector<Rgb> hot = Entries(PaletteColors(kHotiron));
    ASSERT_EQ(hotRows.size(), 256u);
    for (int r = 0; r < 256; ++r) {
        const Rgb& e = hot[size_t(r)];
        EXPECT_EQ(hotRows[size_t(r)], (std::array<int, 4>{r, e[0], e[1], e[2]})) << r;
    }
    EXPECT_EQ(hotBar, hot);
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, kHotiron));
    // The palette was chosen in the dialog, not in the pane, yet the pane must follow.
    EXPECT_EQ(pane->m_pCombo->currentIndex(), kHotiron);
    EXPECT_EQ(BarRows(pane->m_pBar), hot);

    // The image form: the 200 entries of the image's own palette, its bar centred.
    CVarloDICOMDoc* pal = Open("pal.dcm");
    ASSERT_TRUE(pal);
    // An image with its own colour tables takes no other palette, so choosing is disabled while
    // viewing its table is enabled.
    EXPECT_FALSE(Enabled(kCmdViewPalettes));
    ASSERT_TRUE(Enabled(kCmdViewPalette));
    std::vector<std::array<int, 4>> imageRows;
    std::vector<Rgb> imageBar;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgPalettes*>(w);
            ASSERT_TRUE(dlg);
            EXPECT_EQ(dlg->windowTitle(), "Image Palette");
            // Visibility is asked while the dialog is open. After it closes, everything would
            // count as hidden and the check would prove nothing.
            EXPECT_FALSE(dlg->m_pCombo->isVisible());
            EXPECT_FALSE(Button(dlg, "Select")->isVisible());
            EXPECT_FALSE(Button(dlg, "Help...")->isVisible());
            imageRows = ListRows(dlg->m_pList);
            const QImage bar = dlg->m_pBar->grab().toImage();
            const int x0 = (bar.width() - 256) / 2;
            // Columns beyond the 200th are left out, because the image's palette has no entries
            // for them.
            for (int i = 0; i < 200; ++i) imageBar.push_back(ColorAt(bar, x0 + i, 0));
            QPushButton* close = Button(dlg, "Close");
            ASSERT_TRUE(close);
            close->click();
        }});
        ASSERT_TRUE(Run(kCmdViewPalette));
        EXPECT_TRUE(driver.Done());
    }
    // expected.txt is padded with black to 256 entries, while the list must show just the 200 real
    // ones.
    const std::vector<Rgb> expected(m_expected.begin(), m_expected.begin() + 200);
    ASSERT_EQ(imageRows.size(), 200u);
    for (int r = 0; r < 200; ++r) {
        const Rgb& e = expected[size_t(r)];
        EXPECT_EQ(imageRows[size_t(r)], (std::array<int, 4>{r, e[0], e[1], e[2]})) << r;
    }
    EXPECT_EQ(imageBar, expected);
}

// Walks through the ways the pane can change: a choice in the combo, SelectPalette() from code,
// the Grayscale button and a change of active document. After each it compares the combo, the
// button, the bar and, where it matters, the frames.
TEST_F(PaletteWindows, ColorSchemePaneFollowsItsControlsAndTheDocument)
{
    // The checks below expect each choice to reach all ten frames, so the option is set here and
    // not left to the profile's default.
    g_pUserOptions->m_bApplyPalettesToAll = true;
    CVarloDICOMDoc* grey = Open("grey.dcm");
    ASSERT_TRUE(grey);
    MCDlgColorScheme* pane = Pane();
    ASSERT_TRUE(pane);
    const QStringList builtin{"Grayscale", "Blackbody", "Cardiac", "Fiveramp", "Flow",     "Fusion16",
                              "GE_Color",  "GrayRain",  "Hotiron", "NIH",      "Spectrum", "Slope"};
    EXPECT_EQ(Items(pane->m_pCombo), builtin);
    EXPECT_TRUE(pane->m_pCombo->isEnabled());
    EXPECT_EQ(pane->m_pCombo->currentIndex(), 0);
    // Grayscale leads back to palette 0, so it is disabled while that palette is shown.
    EXPECT_FALSE(pane->m_pGrayscale->isEnabled());
    const std::vector<Rgb> ramp = Entries(PaletteColors(0));
    EXPECT_EQ(BarRows(pane->m_pBar), ramp);

    Choose(pane->m_pCombo, kBlackbody);
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, kBlackbody));
    EXPECT_TRUE(pane->m_pGrayscale->isEnabled());
    EXPECT_EQ(BarRows(pane->m_pBar), Entries(PaletteColors(kBlackbody)));

    // The id already shown: only the combo's enabled state follows the document.
    pane->m_pCombo->setEnabled(false);
    pane->SelectPalette(kBlackbody);
    EXPECT_TRUE(pane->m_pCombo->isEnabled());
    EXPECT_EQ(pane->m_pCombo->currentIndex(), kBlackbody);
    // Another id is shown, not applied; one naming no palette shows the grey ramp.
    pane->SelectPalette(kHotiron);
    EXPECT_EQ(pane->m_pCombo->currentIndex(), kHotiron);
    EXPECT_EQ(BarRows(pane->m_pBar), Entries(PaletteColors(kHotiron)));
    // SelectPalette() changes what the pane shows and leaves the document alone. The frames still
    // have Blackbody, from the last choice made in the combo.
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, kBlackbody));
    // No palette has id 40 here, since the ids end at 11. The combo then selects nothing.
    pane->SelectPalette(40);
    EXPECT_EQ(pane->m_pCombo->currentIndex(), -1);
    EXPECT_EQ(BarRows(pane->m_pBar), ramp);

    // The pane shows id 40 and the frames have Blackbody. One click must bring both to palette 0,
    // and it works only because the button is enabled at this point; Qt ignores clicks on a
    // disabled one.
    QTest::mouseClick(pane->m_pGrayscale, Qt::LeftButton);
    EXPECT_EQ(pane->m_pCombo->currentIndex(), 0);
    EXPECT_FALSE(pane->m_pGrayscale->isEnabled());
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, 0));
    EXPECT_EQ(BarRows(pane->m_pBar), ramp);

    // A colour image: Grayscale shown, the combo disabled.
    Choose(pane->m_pCombo, kHotiron);
    CVarloDICOMDoc* rgb = Open("rgb.dcm");
    ASSERT_TRUE(rgb);
    // Opening the file makes it the active document, which is what switches the pane; no
    // Activate() is needed.
    EXPECT_EQ(m_frame->ActiveViewDocument(), rgb);
    EXPECT_FALSE(pane->m_pCombo->isEnabled());
    EXPECT_EQ(pane->m_pCombo->currentIndex(), 0);
    EXPECT_FALSE(pane->m_pGrayscale->isEnabled());
    EXPECT_EQ(BarRows(pane->m_pBar), ramp);
    // Back on the grey series, its palette is shown again.
    Activate(grey);
    EXPECT_TRUE(pane->m_pCombo->isEnabled());
    EXPECT_EQ(pane->m_pCombo->currentIndex(), kHotiron);
    // Showing Grayscale for the colour image must not have touched the palette of the inactive
    // series.
    EXPECT_EQ(Palettes(grey), std::vector<int>(10, kHotiron));
}

TEST_F(PaletteWindows, ApplyToAllClickTogglesTheOptionOnceWhateverTheBoxShowed)
{
    MCDlgColorScheme* pane = Pane();
    ASSERT_TRUE(pane);
    for (const bool shown : {false, true}) {
        g_pUserOptions->m_bApplyPalettesToAll = true;
        // Puts the box out of step with the option in the first round. Left to itself, the
        // unchecked box would become checked on the click, while the option goes from true to
        // false. The box has to end up showing the option.
        pane->m_pApplyToAll->setChecked(shown);
        QTest::mouseClick(pane->m_pApplyToAll, Qt::LeftButton);
        EXPECT_FALSE(g_pUserOptions->m_bApplyPalettesToAll) << shown;
        EXPECT_FALSE(pane->m_pApplyToAll->isChecked()) << shown;
        // From here box and option agree, and the second click must take both back to true.
        QTest::mouseClick(pane->m_pApplyToAll, Qt::LeftButton);
        EXPECT_TRUE(g_pUserOptions->m_bApplyPalettesToAll) << shown;
        EXPECT_TRUE(pane->m_pApplyToAll->isChecked()) << shown;
    }
}

// Entry i on row bottom - 1 - i (columns from (width - 256) / 2): a short bar loses the upper
// entries, a tall one keeps what lay above entry 255, a narrow one starts left of its edge.
TEST(PaletteBars, DrawEachEntryOnItsRowOrColumnAndNothingElse)
{
    const std::array<uint8_t, 1024> spectrum = PaletteColors(10);
    // A fill colour that marks the pixels no entry was drawn on.
    const Rgb marker{1, 2, 3};
    // One size too small for the 256 entries, one that fits exactly and one with room to spare.
    for (const int size : {100, 256, 300}) {
        QImage vertical(5, size, QImage::Format_RGB32), horizontal(size, 5, QImage::Format_RGB32);
        vertical.fill(QColor(1, 2, 3));
        horizontal.fill(QColor(1, 2, 3));
        {
            // The painters end with this block, before the images are read below.
            QPainter v(&vertical), h(&horizontal);
            DrawVerticalPaletteBar(v, vertical.rect(), spectrum.data());
            DrawHorizontalPaletteBar(h, horizontal.rect(), spectrum.data());
        }
        // Negative for the small image: -78 at size 100, 0 at 256 and 22 at 300.
        const int x0 = (size - 256) / 2;
        for (int k = 0; k < size; ++k) {
            // At size 100 the top row shows entry 99 and the entries above it are lost. At size
            // 300 entry 255 lies on row 44, and rows 0 to 43 keep the fill.
            const int i = size - 1 - k;
            const Rgb row = ColorAt(vertical, 0, k);
            // The first and last columns agree, so the bar reaches across the whole width of the
            // rectangle.
            EXPECT_EQ(row, ColorAt(vertical, 4, k));
            EXPECT_EQ(row, i < 256 ? Entry(spectrum, i) : marker) << size << " row " << k;
            // At size 100 the columns show entries 78 to 177. At size 300 columns 22 to 277 are
            // drawn and those on both sides keep the fill.
            const int j = k - x0;
            EXPECT_EQ(ColorAt(horizontal, k, 0), j >= 0 && j < 256 ? Entry(spectrum, j) : marker)
                << size << " column " << k;
        }
    }
}

// Writes the pictures of the pane and the three dialogs when VL_SCREENSHOT_DIR names a folder.
TEST_F(PaletteWindows, Screenshots)
{
    const QString folder = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    // Without the variable the test passes and writes nothing.
    if (folder.isEmpty()) return;
    CVarloDICOMDoc* pal = Open("pal.dcm");
    // Opened second so that the grey series is active and takes the palette chosen in the pane
    // below.
    CVarloDICOMDoc* grey = Open("grey.dcm");
    ASSERT_TRUE(pal && grey);
    MCDlgColorScheme* pane = Pane();
    ASSERT_TRUE(pane);
    Choose(pane->m_pCombo, kHotiron);
    QTest::qWait(20);
    const QString paneFile = QDir(folder).filePath("color_scheme_pane.png");
    EXPECT_TRUE(m_frame->GetPane(vlshell::kPaneColorScheme)->grab().save(paneFile));
    // show() does not block, so the dialog can be grabbed from here without a handler to close it.
    // The short wait lets it lay itself out and paint first.
    const auto shoot = [&folder](QWidget& w, const char* name) {
        w.show();
        QTest::qWait(20);
        EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name)));
    };
    MCDlgPalettes choose(kHotiron, nullptr, m_frame.get());
    shoot(choose, "palettes.png");
    // The image form: no palette id, but the image whose own table is listed. The dialogs are
    // locals and are gone before TearDown closes the frame they are given.
    MCDlgPalettes own(-1, pal->GetCurrentImage(), m_frame.get());
    shoot(own, "image_palette.png");
    MCDlgSavePalette named("Acme_Medical_Systems", m_frame.get());
    shoot(named, "save_palette.png");
}
