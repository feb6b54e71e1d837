// The processing road, its enable rules, the commands without dialogs and image undo, on
// files pydicom writes and read back by pydicom after saving.
#include "imgcmd/processingroad.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "imgcmd/imgcmd.h"

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "imgcmdfixtures.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"
#include "ui/dlgwait.h"

#include <QApplication>
#include <QProgressBar>
#include <map>
#include <memory>
#include <vector>

using namespace vltest;
using vlimgcmd::MCProcessingRule;

namespace {

// Each test starts with an empty document of its own, while the files in s_dir are shared by the
// suite. Saved writes its output there under one fixed name, so a second call replaces the first
// file.
class ImgCmdFixtures : public ImgCmdFixtureSuite<ImgCmdFixtures> {
protected:
    void SetUp() override
    {
        // This override hides the base version, which therefore has to be called by hand before
        // FixturesMissing is asked.
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        doc = std::make_unique<CVarloDICOMDoc>();
    }
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with whatever
    // the document then holds.
    void Open(const char* name) { ASSERT_TRUE(doc->OnOpenDocument(File(name))) << name; }
    MCEditableFrame& Frame(uint32_t position) { return *doc->m_ImageSet.GetFrameAt(position); }
    MCImage& Image(uint32_t position) { return *Frame(position).GetImage(); }
    // The first file built, saved and checked by a python script (argv: file, extra...).
    QString Saved(const char* script, const QStringList& extra = {})
    {
        // Each failing step returns its own text and the script's error output is appended, so a
        // comparison with "ok" shows where it went wrong.
        std::unique_ptr<CDicomFile> built(doc->BuildDicomFile(0, false));
        if (!built)
            return QStringLiteral("not built");
        const QString out = s_dir->file(QStringLiteral("saved.dcm"));
        if (!built->SaveAs(out))
            return QStringLiteral("not saved");
        const ToolResult py = RunPython(script, QStringList{out} + extra);
        return QString::fromUtf8(py.out.trimmed() + py.err);
    }
    // Looks for a visible top-level window with a progress bar in it. Asked from inside a
    // processing callback, it tells whether progress is on screen at that moment.
    static bool ProgressShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QProgressBar*>())
                return true;
        return false;
    }

    std::unique_ptr<CVarloDICOMDoc> doc;
};

MCImage* Grey8(uint32_t w, uint32_t h, uint8_t value)
{
    std::vector<uint8_t> px(size_t(w) * h, value);
    return new MCImage(px.data(), w, h, 8, false, 128, 256);
}

}  // namespace

TEST_F(ImgCmdFixtures, TheRoadTakesTheCurrentFrameOrEveryPositionInOrderWithOneEntryEach)
{
    struct Case {
        const char* file;   // null: a one-frame picture
        bool toAll;
        bool fail;
        bool large;
        std::vector<uint32_t> changed;   // positions, in the order processed
        bool progress;
    };
    // In order: all three frames, only the current position 2, a lone picture that needs no
    // progress, a function that returns no image, and a large dataset. The failing run still shows
    // progress but changes nothing; the large one shows none.
    const Case cases[] = {
        {"mf3.dcm", true, false, false, {0, 1, 2}, true},
        {"mf3.dcm", false, false, false, {2}, false},
        {nullptr, true, false, false, {0}, false},
        {"mf3.dcm", true, true, false, {}, true},
        {"mf3.dcm", true, false, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.file ? c.file : "picture") << c.toAll << c.fail << c.large);
        doc = std::make_unique<CVarloDICOMDoc>();
        if (c.file) {
            Open(c.file);
            doc->m_ImageSet.m_FrameOrder[1].bVisible = 0;   // hidden positions are processed too
            doc->m_ImageSet.m_nCurrentPosition = 2;
        } else {
            doc->m_ImageSet.SetSingleImage(Grey8(8, 6, 10));
        }
        doc->m_bProcessingToAll = c.toAll;
        doc->m_ImageSet.m_bLargeDataset = c.large;
        const uint32_t n = doc->m_ImageSet.m_nFrameCount;
        // The callback sees only an engine, so its source pointer is mapped back to a position.
        // The map also keeps the starting images' addresses for the comparison after the run.
        std::map<const MCImage*, uint32_t> positionOf;
        std::vector<int16_t> entries;
        for (uint32_t p = 0; p < n; ++p) {
            positionOf[&Image(p)] = p;
            entries.push_back(Frame(p).GetHistoryCount());
        }
        std::vector<uint32_t> visited;
        bool progress = false;
        const uint32_t changed = vlimgcmd::RunProcessingRoad(*doc, [&](MCImageProcessor& engine) {
            visited.push_back(positionOf[engine.GetSource()]);
            // Progress is visible only while the road runs, so a sighting in any call is
            // remembered.
            progress = progress || ProgressShown();
            return c.fail ? nullptr : engine.Invert();
        });
        EXPECT_EQ(changed, c.changed.size());
        // With a failing function frames may be visited without being changed, so the two lists
        // need not agree.
        if (!c.fail) {
            EXPECT_EQ(visited, c.changed);
        }
        EXPECT_EQ(progress, c.progress);
        EXPECT_FALSE(ProgressShown());
        for (uint32_t p = 0; p < n; ++p) {
            const bool hit = std::find(c.changed.begin(), c.changed.end(), p) != c.changed.end();
            EXPECT_EQ(Frame(p).GetHistoryCount(), entries[p] + (hit ? 1 : 0)) << p;
            // The lookup finds the image that position p started with; the frame must hold a
            // different object exactly where it was processed.
            EXPECT_EQ(&Image(p) != std::find_if(positionOf.begin(), positionOf.end(),
                                                [p](auto& e) { return e.second == p; })->first,
                      hit)
                << p;
        }
        doc.reset();   // each image freed once
    }
}

TEST_F(ImgCmdFixtures, EnableRulesByImageKind)
{
    // Sized for 32 bits, 8 * 6 * 4 = 192 bytes; the 24-bit picture needs only the first 144.
    std::vector<uint8_t> rgb(8 * 6 * 4, 40);
    std::vector<uint16_t> g16(8 * 6, 300);
    // The ramp serves as the red table and the zeros as green and blue, so the 16-bit palette
    // holds shades of red and counts as colour.
    const uint8_t ramp[4] = {0, 80, 160, 255}, zero[4] = {};
    struct Case {
        const char* kind;
        std::function<MCImage*()> make;
        bool large;
        // standard, colour channels, HSV, colour image, grey or palette, grey image
        bool expect[6];
    };
    // One palette entry with unequal components is enough to make 8-bit grey a colour image: it
    // loses the standard, HSV and grey image rules and gains the colour one. 16-bit grey differs
    // from 8-bit only in lacking HSV.
    const Case cases[] = {
        {"grey8", [] { return Grey8(8, 6, 9); }, false, {true, false, true, false, true, true}},
        {"palette8",
         [] {
             MCImage* i = Grey8(8, 6, 1);
             unsigned char* pal = GetImageBlockPalette(i->GetBlock());
             pal[4] = 255, pal[5] = 0, pal[6] = 0;   // entry 1 red
             return i;
         },
         false, {false, false, false, true, true, false}},
        {"grey16", [&] { return new MCImage(g16.data(), 8, 6, 16, false, 300, 100); }, false,
         {true, false, false, false, true, true}},
        {"palette16", [&] { return new MCImage(g16.data(), 8, 6, 4, ramp, zero, zero); }, false,
         {false, false, false, true, true, false}},
        {"rgb24", [&] { return new MCImage(rgb.data(), 8, 6, 24, false, 128, 256); }, false,
         {true, true, true, true, false, false}},
        {"rgb32", [&] { return new MCImage(rgb.data(), 8, 6, 32, false, 128, 256); }, false,
         {true, true, true, true, false, false}},
        {"none", [] { return nullptr; }, false, {false, false, false, false, false, false}},
        {"large", [] { return Grey8(8, 6, 9); }, true, {false, false, false, false, false, false}},
    };
    // Same order as the expect columns, since both are read with the same index below.
    const MCProcessingRule rules[] = {MCProcessingRule::Standard,     MCProcessingRule::ColourChannels,
                                      MCProcessingRule::HueSaturationValue, MCProcessingRule::ColourImage,
                                      MCProcessingRule::GreyOrPalette, MCProcessingRule::GreyImage};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        doc = std::make_unique<CVarloDICOMDoc>();
        // The "none" case sets no image, so the document stays without one and every rule must
        // refuse.
        if (MCImage* image = c.make())
            doc->m_ImageSet.SetSingleImage(image);
        doc->m_ImageSet.m_bLargeDataset = c.large;
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(vlimgcmd::ProcessingRuleAllows(rules[r], *doc), c.expect[r]) << r;
        // Selection>Clear asks for a selection smaller than the image.
        EXPECT_FALSE(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::Selection, *doc));
        // The rectangle is smaller than the 8 x 6 picture, which is what the rule asks for.
        // Documents without a frame and large ones are left out.
        if (c.make && doc->GetCurrentFrame() && !c.large) {
            doc->SelectRectangle(1, 1, 3, 3);
            EXPECT_TRUE(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::Selection, *doc));
        }
    }
}

TEST_F(ImgCmdFixtures, SharpenAndEnhanceFocusKeepAFlatImageAndClearFillsTheSelection)
{
    // On a flat image the weighted sum over the divisor has to give the input back. All 63 pixels
    // are checked, so the border must hold 77 as well.
    for (const MCMaskSet* set : {&vlimgcmd::SharpenMaskSet(), &vlimgcmd::EnhanceFocusMaskSet()}) {
        std::unique_ptr<MCImage> flat(Grey8(9, 7, 77));
        MCImageProcessor engine(flat.get());
        std::unique_ptr<MCImage> out(engine.ApplyMasks(set));
        ASSERT_TRUE(out);
        for (uint32_t i = 0; i < 9 * 7; ++i)
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(out->GetPixels())[i], 77);
    }
    // 8-bit grey takes the background's red byte, 24-bit its three bytes.
    std::vector<uint8_t> rgb(8 * 6 * 3, 1);
    const struct {
        MCImage* image;
        std::vector<uint8_t> inside;
    } pictures[] = {{Grey8(8, 6, 1), {0x30}}, {new MCImage(rgb.data(), 8, 6, 24, false, 128, 256), {0x30, 0x20, 0x10}}};
    for (const auto& p : pictures) {
        doc = std::make_unique<CVarloDICOMDoc>();
        doc->m_ImageSet.SetSingleImage(p.image);
        // Red is the low byte of the colour: 0x30 red, 0x20 green, 0x10 blue. The 24-bit pixel
        // stores them in that order.
        doc->m_nBackgroundValue = 0x102030;
        doc->SelectRectangle(2, 2, 4, 4);
        vlimgcmd::ClearSelection(*doc);
        const uint8_t* px = reinterpret_cast<const uint8_t*>(Image(0).GetPixels());
        const size_t bytes = p.inside.size();
        for (size_t k = 0; k < bytes; ++k) {
            // Pixel (3, 3) is number 3 * 8 + 3 = 27, inside the rectangle; in the 24-bit picture
            // it starts at byte 81.
            EXPECT_EQ(px[(3 * 8 + 3) * bytes + k], p.inside[k]) << bytes;
            EXPECT_EQ(px[k], 1) << bytes;   // outside the selection
        }
        // The starting image is the first entry and the cleared one the second.
        EXPECT_EQ(Frame(0).GetHistoryCount(), 2);
    }
    doc = std::make_unique<CVarloDICOMDoc>();
    // 16-bit: the fill is the background in stored units, only inside the selection.
    Open("mf3.dcm");
    doc->m_bProcessingToAll = false;
    doc->m_ImageSet.m_nCurrentPosition = 0;
    doc->m_nBackgroundValue = 7;
    doc->SelectRectangle(1, 1, 2, 2);
    vlimgcmd::ClearSelection(*doc);
    const uint16_t* px = reinterpret_cast<const uint16_t*>(Image(0).GetPixels());
    // (1, 1) and (2, 2) are the opposite corners given to SelectRectangle, so both ends belong to
    // the selection. (3, 3) lies just outside and keeps its 3 + 10 * 3 = 33.
    EXPECT_EQ(px[1 * 8 + 1], 7);
    EXPECT_EQ(px[2 * 8 + 2], 7);
    EXPECT_EQ(px[3 * 8 + 3], 33);
    EXPECT_EQ(Frame(0).GetHistoryCount(), 2);
    // With the switch off only frame 0 gains an entry.
    EXPECT_EQ(Frame(1).GetHistoryCount(), 1);
}

TEST_F(ImgCmdFixtures, GrayscaleOfAPaletteSeriesConvertsEveryFrameForGoodAndSavesConsistently)
{
    Open("pal.dcm");
    // The switch is off, yet both frames must come out converted: this command does not follow it.
    doc->m_bProcessingToAll = false;
    ASSERT_TRUE(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::ColourImage, *doc));
    vlimgcmd::ConvertToGrayscale(*doc);
    for (uint32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(Image(p).GetBitsPerPixel(), 8) << p;
        EXPECT_FALSE(MCImage::IsColor(Image(p).GetBlock())) << p;
        // Each history still has a single entry, the converted image, which is why undo is refused
        // below.
        EXPECT_EQ(Frame(p).GetHistoryCount(), 1) << p;
    }
    EXPECT_FALSE(vlimgcmd::CanUndoImage(*doc));
    // The saved file must be 8-bit RGB throughout and free of palette tables, which its pixels no
    // longer index. One byte beyond the computed length is accepted, because DICOM pads values to
    // an even length. On a mismatch the script prints the attributes it found.
    const char* check = R"PY(
import sys, pydicom
d = pydicom.dcmread(sys.argv[1])
n = int(getattr(d, 'NumberOfFrames', 1))
want = d.Rows * d.Columns * d.SamplesPerPixel * (d.BitsAllocated // 8) * n
ok = d.PhotometricInterpretation == 'RGB' and d.SamplesPerPixel == 3 and d.BitsAllocated == 8 \
     and d.BitsStored == 8 and len(d.PixelData) in (want, want + 1) and 'RedPaletteColorLookupTableData' not in d
px = d.pixel_array
grey = (px[..., 0] == px[..., 1]).all() and (px[..., 1] == px[..., 2]).all()
print('ok' if ok and grey == (sys.argv[2] == 'grey') else '%s %d %d %d grey=%s' % (
    d.PhotometricInterpretation, d.SamplesPerPixel, d.BitsAllocated, len(d.PixelData), grey))
)PY";
    EXPECT_EQ(Saved(check, {QStringLiteral("grey")}).toStdString(), "ok");

    // RGB Color of a grey series: the switch goes on and stays; the file agrees after saving.
    doc = std::make_unique<CVarloDICOMDoc>();
    Open("mf3.dcm");
    doc->m_bProcessingToAll = false;
    // Unlike the grayscale conversion this one leaves a way back: the history keeps the earlier
    // image and undo stays enabled.
    vlimgcmd::ConvertToRGBColor(*doc);
    EXPECT_TRUE(doc->m_bProcessingToAll);
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(Image(p).GetBitsPerPixel(), 24) << p;
    EXPECT_TRUE(vlimgcmd::CanUndoImage(*doc));
    EXPECT_EQ(Saved(check, {QStringLiteral("grey")}).toStdString(), "ok");
}

TEST_F(ImgCmdFixtures, UndoAndRedoStepTheCurrentFrameOrEveryFrameThatCan)
{
    Open("mf3.dcm");
    doc->m_ImageSet.m_nCurrentPosition = 0;
    doc->m_bProcessingToAll = true;
    vlimgcmd::RunProcessingRoad(*doc, [](MCImageProcessor& e) { return e.Invert(); });
    doc->m_bProcessingToAll = false;
    // Frame 0 now stands at history index 2 and the other two at 1, so the steps below can tell
    // them apart.
    vlimgcmd::RunProcessingRoad(*doc, [](MCImageProcessor& e) { return e.Invert(); });   // frame 0 only
    // Switch off: only the current frame steps.
    vlimgcmd::UndoImage(*doc);
    EXPECT_EQ(Frame(0).GetHistoryIndex(), 1);
    EXPECT_EQ(Frame(1).GetHistoryIndex(), 1);
    // Switch on: frames with an earlier entry step; one at its first entry stays.
    doc->m_bProcessingToAll = true;
    // The first call takes all three frames from index 1 to 0. The second finds no earlier entry
    // and must change nothing.
    vlimgcmd::UndoImage(*doc);
    vlimgcmd::UndoImage(*doc);
    EXPECT_EQ(Frame(0).GetHistoryIndex(), 0);
    EXPECT_EQ(Frame(2).GetHistoryIndex(), 0);
    EXPECT_FALSE(vlimgcmd::CanUndoImage(*doc));
    // Pixel 9 in rows of 8 is x = 1, y = 1, so frame 2 holds 1 + 10 + 2000 = 2011 again, its value
    // from the file.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(Image(2).GetPixels())[9], 2011);
    ASSERT_TRUE(vlimgcmd::CanRedoImage(*doc));
    vlimgcmd::RedoImage(*doc);
    EXPECT_EQ(Frame(1).GetHistoryIndex(), 1);
    // A frame decoded on demand never steps, and disables both.
    Frame(0).m_bOnDemand = true;
    // After the redo every frame has an earlier entry, so only the flag on the current frame can
    // cause the refusal.
    EXPECT_FALSE(vlimgcmd::CanUndoImage(*doc));
    EXPECT_FALSE(vlimgcmd::CanRedoImage(*doc));
    Frame(0).m_bOnDemand = false;
}

TEST_F(ImgCmdFixtures, TheCommandsReachEveryNewDocument)
{
    VLRegisterImageCommands();
    // The document from SetUp was made before the registration, so a new one takes its place.
    doc = std::make_unique<CVarloDICOMDoc>();
    doc->m_ImageSet.SetSingleImage(Grey8(8, 6, 10));
    // OnUpdateCommand must report the id as handled, so that a false result means a disabled
    // command and not an unknown one.
    auto enabled = [this](int id) {
        MCCmdUI ui(id);
        EXPECT_TRUE(doc->Commands().OnUpdateCommand(ui)) << id;
        return ui.m_bEnabled;
    };
    // An 8-bit grey picture allows inversion and conversion to RGB, but has no separate channels
    // to equalize and no colour to remove. Undo is off while the history holds only the starting
    // image.
    EXPECT_TRUE(enabled(vlshell::kCmdInvert));
    EXPECT_FALSE(enabled(vlshell::kCmdEqualizePerChannel));
    EXPECT_FALSE(enabled(vlshell::kCmdModeGrayscale));
    EXPECT_TRUE(enabled(vlshell::kCmdModeRGBColor));
    EXPECT_FALSE(enabled(vlshell::kCmdEditUndo));
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdInvert));
    // Inversion takes 10 to 255 - 10 = 245, and the undo below has to bring the 10 back.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(Image(0).GetPixels())[0], 245);
    EXPECT_TRUE(enabled(vlshell::kCmdEditUndo));
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdEditUndo));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(Image(0).GetPixels())[0], 10);
    EXPECT_TRUE(enabled(vlshell::kCmdEditRedo));
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdRotateRight));
    // A quarter turn swaps the sides, so the 8 x 6 picture becomes 6 wide.
    EXPECT_EQ(Image(0).GetWidth(), 6u);
    // Marking the dataset as large disables filters and turns alike, even on a document where a
    // turn has just worked.
    doc->m_ImageSet.m_bLargeDataset = true;
    EXPECT_FALSE(enabled(vlshell::kCmdFilterSharpen));
    EXPECT_FALSE(enabled(vlshell::kCmdRotateLeft));
}
