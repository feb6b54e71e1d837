/*
 * Checks the frame that a viewer shows and edits, from its pixel data to the finished display
 * bitmap. MCEditableFrame draws through an MCFrameImage layer and keeps separate histories for
 * images, window values and selections. An edit goes in two steps, SetImage and then PushHistory,
 * and Undo and Redo move through the entries and put the matching header values back. Further
 * tests draw overlay planes into the bitmap and let a layer decode, release and decode again a
 * frame read on demand. Small uniform images make each expected pixel easy to work out.
 */
#include "frame/editableframe.h"
#include "frame/render.h"
#include "frametest.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

using namespace frametest;

namespace {

// The pixels all have one value, so the range is set by hand. The window tests rely on it: 0 to
// 1000 allows centres from 0 to 1000 and widths from 1 to 2001.
MCImage* Gray16(uint32_t w, uint32_t h, uint16_t value, int32_t c = 100, int32_t ww = 200)
{
    std::vector<uint16_t> px(size_t(w) * h, value);
    auto* img = new MCImage(px.data(), w, h, 16, false, c, ww);
    SetRange(*img, 0, 1000);
    SetWindow(*img, c, ww);
    return img;
}

MCImage* Gray8(uint32_t w, uint32_t h, uint8_t value)
{
    std::vector<uint8_t> px(size_t(w) * h, value);
    auto* img = new MCImage(px.data(), w, h, 8, false, 128, 256);
    SetRange(*img, 0, 255);
    return img;
}

// Gives -1 for a missing tag, which no unsigned tag value can equal, so "absent" and "zero rows"
// stay apart.
int OverlayRows(const CDicomHeader& h)
{
    const CDicomTag* t = h.FindTag(0x6000, 0x0010);
    return t ? t->GetIntValue() : -1;
}

// A history record is a small header with just the tags that an edit changes. The tests pass it to
// PushHistory and do not delete it.
CDicomHeader* Record(uint16_t rows)
{
    auto* r = new CDicomHeader;
    PutUS(*r, 0x6000, 0x0010, rows);
    return r;
}

}  // namespace

// ---- image history ------------------------------------------------------------------------------

TEST(EditableFrame, RecordsRestoreTheHeaderOnUndoAndRedo)
{
    CDicomFile file;
    PutUS(file, 0x6000, 0x0010, 4);
    // The constructor enters the original image as history entry 0, so the count is 1 before any
    // edit.
    MCEditableFrame frame(&file, Gray16(4, 4, 1), 0, false);
    ASSERT_EQ(frame.GetHistoryCount(), 1);
    EXPECT_EQ(frame.m_nImageWidth, 4u);

    // Two resizes that each change the overlay rows (the command updates the file header itself).
    MCImage* e1 = Gray16(8, 8, 2);
    // SetImage shows the image and PushHistory then records it. The record carries the value the
    // header has after the edit, which is what a later step back to this entry must restore.
    frame.SetImage(e1);
    frame.PushHistory(e1, Record(8));
    PutUS(file, 0x6000, 0x0010, 8);
    MCImage* e2 = Gray16(16, 16, 3);
    frame.SetImage(e2);
    frame.PushHistory(e2, Record(16));
    PutUS(file, 0x6000, 0x0010, 16);
    // A plain edit after them carries a copy of the last record.
    MCImage* e3 = Gray16(16, 16, 4);
    // Without a copied record, stepping back to this entry by Redo would leave the overlay rows of
    // some other entry in the header.
    frame.SetImage(e3);
    frame.PushHistory(e3, nullptr);
    EXPECT_EQ(frame.GetHistoryCount(), 4);

    frame.Undo();   // to e2: its record again
    EXPECT_EQ(frame.GetImage(), e2);
    EXPECT_EQ(OverlayRows(file), 16);
    frame.Undo();   // to e1
    EXPECT_EQ(OverlayRows(file), 8);
    EXPECT_EQ(frame.m_nImageWidth, 8u);
    frame.Undo();   // to the original: the values from before, taken from the own header
    EXPECT_EQ(OverlayRows(file), 4);
    EXPECT_EQ(frame.m_nImageWidth, 4u);
    // Stepping past either end is harmless: the index stays at 0 here and at 3 after the surplus
    // Redo below.
    frame.Undo();   // nothing before the first entry
    EXPECT_EQ(frame.GetHistoryIndex(), 0);
    frame.Redo();
    EXPECT_EQ(OverlayRows(file), 8);
    frame.Redo();
    frame.Redo();
    EXPECT_EQ(frame.GetImage(), e3);
    EXPECT_EQ(OverlayRows(file), 16);
    frame.Redo();
    EXPECT_EQ(frame.GetHistoryIndex(), 3);

    // A new edit after undoing drops the redo tail; a reset keeps only the shown image.
    frame.Undo();
    // The index has gone from 3 to 1. The push then discards entries 2 and 3 and adds e4 as entry
    // 2, which makes three entries.
    frame.Undo();
    MCImage* e4 = Gray16(8, 8, 5);
    frame.SetImage(e4);
    frame.PushHistory(e4, nullptr);
    EXPECT_EQ(frame.GetHistoryCount(), 3);
    // There is nothing left to redo, so the shown image stays e4.
    frame.Redo();
    EXPECT_EQ(frame.GetImage(), e4);
    frame.ResetHistory();
    EXPECT_EQ(frame.GetHistoryCount(), 1);
    EXPECT_EQ(frame.GetImage(), e4);
}

TEST(EditableFrame, SetImageCarriesPaletteAndWindowByDepth)
{
    // The window 300/600 differs from the 11/22 of the next image, so it is plain which of the two
    // wins.
    MCEditableFrame frame(Gray16(10, 10, 7, 300, 600));
    frame.GetImage()->SetPaletteIndex(5);
    MCImage* wider = Gray16(10, 10, 7, 11, 22);
    ASSERT_TRUE(frame.SetImage(wider));
    frame.PushHistory(wider, nullptr);
    // Both images have 16 bits, so the window in use moves to the new image and replaces its own
    // 11/22.
    EXPECT_EQ(MCImageHeader::Read(wider->GetBlock()).windowCenter, 300);
    EXPECT_EQ(MCImageHeader::Read(wider->GetBlock()).windowWidth, 600);
    EXPECT_EQ(wider->GetPaletteIndex(), 5);
    MCImage* eight = Gray8(10, 10, 1);
    SetWindow(*eight, 77, 88);
    frame.SetImage(eight);
    frame.PushHistory(eight, nullptr);
    // At another depth the old window would not fit the values, so the 8-bit image keeps its own
    // 77/88. The palette index is carried over all the same.
    EXPECT_EQ(MCImageHeader::Read(eight->GetBlock()).windowCenter, 77);
    EXPECT_EQ(eight->GetPaletteIndex(), 5);
    // A null image is refused and the current one stays in place.
    EXPECT_FALSE(frame.SetImage(nullptr));
    EXPECT_EQ(frame.GetImage(), eight);
}

TEST(EditableFrame, SizeChangeEmptiesSelectionsAndKeepsAnnotationsWhenGrowing)
{
    frametest::EnsureGuiApp();
    MCEditableFrame frame(Gray16(20, 20, 1));
    frame.SelectEllipse(10, 10, 5, 5);
    EXPECT_GT(frame.m_Selection.pixelCount, 0);
    // The snapshot is a region of its own, so the kept list does not change along with the live
    // selection.
    frame.AddKeptSelection(frame.m_Selection.Snapshot());
    frame.m_Annotations.AddText("a");
    MCImage* bigger = Gray16(30, 30, 1);
    frame.SetImage(bigger);
    frame.PushHistory(bigger, nullptr);
    EXPECT_EQ(frame.GetKeptSelectionCount(), 0);
    // The selection is not just emptied but also set up for the new width, since its coordinates
    // refer to the image.
    EXPECT_EQ(frame.m_Selection.width, 30);
    EXPECT_EQ(frame.m_Selection.pointCount, 0);
    EXPECT_EQ(frame.m_Annotations.GetCount(), 1);
    // Only the height shrinks, from 30 to 10, while the width stays. One smaller side is enough to
    // drop the annotations, which might now lie outside the image.
    MCImage* smaller = Gray16(30, 10, 1);
    frame.SetImage(smaller);
    frame.PushHistory(smaller, nullptr);
    EXPECT_EQ(frame.m_Annotations.GetCount(), 0);
}

// ---- window/level ----------------------------------------------------------------------------------

TEST(EditableFrame, WindowLevelRangesAndHistory)
{
    MCEditableFrame frame(Gray16(4, 4, 1, 100, 200));   // range 0..1000
    // A reference, not a copy, so the checks below see each change as it happens.
    const MCWindowLevelState& s = frame.m_WindowLevel;
    EXPECT_EQ(s.nDefaultCenter, 100);
    EXPECT_EQ(s.nLowestCenter, 0);
    EXPECT_EQ(s.nHighestCenter, 1000);
    EXPECT_EQ(s.nLowestWidth, 1);
    EXPECT_EQ(s.nHighestWidth, 2001);

    // The same values change nothing but start the history.
    frame.SetWindowLevel(100, 200);
    EXPECT_EQ(frame.GetWindowLevelHistoryCount(), 1);
    // A centre in range with a width out of range: only the centre changes.
    frame.SetWindowLevel(500, 5000);
    EXPECT_EQ(s.nCenter, 500);
    EXPECT_EQ(s.nWidth, 200);
    EXPECT_EQ(MCImageHeader::Read(frame.GetImage()->GetBlock()).windowCenter, 500);
    frame.SetWindowLevel(-1, 300);
    EXPECT_EQ(s.nCenter, 500);
    EXPECT_EQ(s.nWidth, 300);
    EXPECT_EQ(frame.GetWindowLevelHistoryCount(), 1);   // SetWindowLevel never records
    // The history is now 100/200 and 500/300. The next push adds 700/400, and the undo steps below
    // walk back through these three.
    frame.PushWindowLevelHistory();
    frame.SetWindowLevel(700, 400);
    frame.PushWindowLevelHistory();
    EXPECT_EQ(frame.GetWindowLevelHistoryCount(), 3);

    EXPECT_TRUE(frame.UndoWindowLevel());
    EXPECT_EQ(s.nCenter, 500);
    EXPECT_EQ(s.nWidth, 300);
    EXPECT_TRUE(frame.UndoWindowLevel());
    EXPECT_EQ(s.nCenter, 100);
    // Already at the first entry: the call reports false and changes nothing.
    EXPECT_FALSE(frame.UndoWindowLevel());
    EXPECT_TRUE(frame.RedoWindowLevel());
    EXPECT_TRUE(frame.RedoWindowLevel());
    EXPECT_EQ(s.nCenter, 700);
    EXPECT_FALSE(frame.RedoWindowLevel());
    // A push after stepping back drops the redo entries.
    frame.UndoWindowLevel();
    frame.PushWindowLevelHistory();
    EXPECT_EQ(frame.GetWindowLevelHistoryCount(), 3);
    EXPECT_FALSE(frame.RedoWindowLevel());
    frame.ClearWindowLevelHistory();
    // An index of -1 marks an empty history; 0 would mean that one entry exists.
    EXPECT_EQ(frame.GetWindowLevelHistoryIndex(), -1);
}

TEST(EditableFrame, DisplayBitmapFollowsTheWindow)
{
    MCEditableFrame frame(Gray16(4, 4, 100, 100, 200));
    QImage* bmp = frame.GetDisplayBitmap();
    ASSERT_NE(bmp, nullptr);
    const int before = qRed(bmp->pixel(0, 0));
    // The bitmap is fetched again after the change instead of reusing the earlier pointer, because
    // a new window calls for a new rendering.
    frame.SetWindowLevel(0, 2);   // 100 is far above: white
    bmp = frame.GetDisplayBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_NE(qRed(bmp->pixel(0, 0)), before);
    EXPECT_EQ(qRed(bmp->pixel(0, 0)), 255);
}

// ---- kept selections ----------------------------------------------------------------------------------

TEST(EditableFrame, KeptSelectionColoursAndSeparation)
{
    MCEditableFrame frame(Gray16(20, 10, 1));
    // 28 regions are one more than the colour table has entries, so the last one has to start
    // over.
    for (int i = 0; i < 28; ++i)
        frame.AddKeptSelection(new MCRegion);
    // A null region is ignored and does not count.
    frame.AddKeptSelection(nullptr);
    EXPECT_EQ(frame.GetKeptSelectionCount(), 28);
    EXPECT_EQ(frame.GetKeptSelection(0)->outlineColor, 0xFF00FFu);    // magenta
    EXPECT_EQ(frame.GetKeptSelection(1)->outlineColor, 0x00FFFFu);    // yellow as 0x00BBGGRR
    EXPECT_EQ(frame.GetKeptSelection(27)->outlineColor, 0xFF00FFu);   // the 28th wraps to entry 0
    // An index beyond the end or below zero is ignored as well.
    frame.RemoveKeptSelection(99);
    frame.RemoveKeptSelection(-1);
    EXPECT_EQ(frame.GetKeptSelectionCount(), 28);
    // Colours are given when a region is added. Once the first one is gone, the yellow region
    // moves to index 0 and keeps its yellow.
    frame.RemoveKeptSelection(0);
    EXPECT_EQ(frame.GetKeptSelection(0)->outlineColor, 0x00FFFFu);   // no recolouring
    frame.ClearKeptSelections();

    // Parts of 16 and 15 pixels: only the first is kept.
    std::vector<uint8_t> mask(20 * 10, 0);
    // The two blocks have empty columns between them and so form separate parts. 16 pixels is the
    // smallest size kept as a selection of its own; 15 is just too small.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            mask[size_t(y) * 20 + x] = 255;   // 4 x 4
    for (int y = 1; y < 4; ++y)
        for (int x = 10; x < 15; ++x)
            mask[size_t(y) * 20 + x] = 255;   // 5 x 3
    // A non-zero mask byte selects its pixel: 16 + 15 = 31.
    frame.SelectMaskArea(mask.data());
    ASSERT_EQ(frame.m_Selection.pixelCount, 31);
    frame.SeparateSelection();
    ASSERT_EQ(frame.GetKeptSelectionCount(), 1);
    EXPECT_EQ(frame.GetKeptSelection(0)->pixelCount, 16);
    EXPECT_EQ(frame.m_Selection.pixelCount, 31);   // the selection itself stays
}

TEST(EditableFrame, SurroundIsOneUndoStep)
{
    MCEditableFrame frame(Gray16(30, 30, 1));
    MCRegionRect box{10, 10, 20, 20};
    frame.m_Selection.SetRectangle(box);
    const int inner = frame.m_Selection.pixelCount;
    // Taken after the rectangle was set, so only the steps added by SurroundSelection are counted.
    const int16_t steps = frame.m_Selection.snapshotCount;
    frame.SurroundSelection(2);
    EXPECT_EQ(frame.m_Selection.snapshotCount, steps + 1);
    // The snapshot index starts at zero, so the old count is the index of the single new entry,
    // and one undo must lead straight back to the rectangle.
    EXPECT_EQ(frame.m_Selection.currentSnapshot, steps);
    // The former inside is now a hole. The rectangle starts at row 10, so row 8 lies within the
    // ring of width 2.
    EXPECT_FALSE(frame.m_Selection.Contains(15, 15));
    EXPECT_TRUE(frame.m_Selection.Contains(15, 8));
    EXPECT_TRUE(frame.UndoSelection());
    EXPECT_EQ(frame.m_Selection.pixelCount, inner);
    EXPECT_TRUE(frame.RedoSelection());
    EXPECT_FALSE(frame.RedoSelection());

    // A curved selection: its outline is no polygon, the ring still comes out right.
    MCEditableFrame round(Gray16(40, 40, 1));
    round.SelectEllipse(20, 20, 6, 6);
    // Copied before the call, since SurroundSelection replaces the selection in place. The copy
    // belongs to the test, which deletes it at the end.
    MCRegion* before = round.m_Selection.Snapshot();
    round.SurroundSelection(2);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (before->Contains(x, y)) {
                ASSERT_FALSE(round.m_Selection.Contains(x, y)) << x << "," << y;
            }
    // The radius is 6, so the circle reaches up to about row 14. Row 13 falls in the ring, row 20
    // is the old centre, and row 5 is well outside.
    EXPECT_TRUE(round.m_Selection.Contains(20, 13));
    EXPECT_FALSE(round.m_Selection.Contains(20, 20));
    EXPECT_FALSE(round.m_Selection.Contains(20, 5));
    delete before;
}

// ---- overlay planes -------------------------------------------------------------------------------------

namespace {

// Writes one overlay plane into group g. The bits are packed with the lowest bit of each byte as
// the leftmost pixel. The origin is the one-based frame number the plane belongs to; 0 leaves that
// tag out.
void PutPlane(CDicomHeader& h, uint16_t g, const char* type, uint16_t rows, uint16_t cols,
              const std::vector<uint8_t>& bits, int origin = 0)
{
    PutText(h, g, 0x0040, type);
    PutUS(h, g, 0x0010, rows);
    PutUS(h, g, 0x0011, cols);
    if (origin)
        PutText(h, g, 0x0051, QByteArray::number(origin).constData());
    PutBytes(h, g, 0x3000, bits, "OW");
}

QRgb Kept(size_t i) { return qRgb(KeptSelectionColors[i].r, KeptSelectionColors[i].g, KeptSelectionColors[i].b); }

}  // namespace

TEST(EditableFrame, OverlayPlanesDrawnIntoTheDisplayBitmap)
{
    OptionsGuard options;
    CDicomFile file;
    // 8 x 2 planes: plane 6000 sets pixel (0,0), "R" plane 6002 is skipped, 6004 sets (1,1).
    PutPlane(file, 0x6000, "G ", 2, 8, {0x01, 0x00});
    PutPlane(file, 0x6002, "R ", 2, 8, {0xFF, 0xFF});
    PutPlane(file, 0x6004, "g ", 2, 8, {0x00, 0x02});
    PutPlane(file, 0x6006, "G ", 2, 8, {0xFF, 0xFF}, 2);   // belongs to frame 1
    PutPlane(file, 0x6008, "G ", 20, 8, {0xFF, 0xFF});     // taller than the image: not drawn
    // A window of 500/10 turns the pixel value 0 into pure black, so any other colour in the
    // bitmap must come from a plane.
    MCEditableFrame frame(&file, Gray16(8, 4, 0, 500, 10), 0, false);
    QImage* bmp = frame.GetDisplayBitmap();
    ASSERT_NE(bmp, nullptr);
    // Planes take their colours from entry 3 on, in the order they are drawn. 6002 is skipped and
    // uses none up, so 6004 gets entry 4.
    EXPECT_EQ(bmp->pixel(0, 0), Kept(3));
    EXPECT_EQ(bmp->pixel(1, 1), Kept(4));   // the second plane drawn
    // This bit is set in 6002, 6006 and 6008, so black here shows that none of the three was
    // drawn.
    EXPECT_EQ(bmp->pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bmp->pixel(0, 3), qRgb(0, 0, 0));

    // With the toggle off nothing is drawn when the bitmap is rebuilt.
    FrameDisplayOptions().bShowOverlays = false;
    // Dropping the bitmap makes the next call build it again, this time with the option as it is
    // now set.
    frame.DropDisplayBitmap();
    EXPECT_EQ(frame.GetDisplayBitmap()->pixel(0, 0), qRgb(0, 0, 0));
}

TEST(EditableFrame, OverlayScanStopsAtTheFirstMissingGroup)
{
    CDicomFile file;
    PutPlane(file, 0x6000, "G ", 1, 8, {0x01});
    PutPlane(file, 0x6004, "G ", 1, 8, {0x02});   // after the missing 6002
    MCEditableFrame frame(&file, Gray16(8, 1, 0, 500, 10), 0, false);
    QImage* bmp = frame.GetDisplayBitmap();
    EXPECT_EQ(bmp->pixel(0, 0), Kept(3));
    // The plane in 6004 would have coloured this pixel.
    EXPECT_EQ(bmp->pixel(1, 0), qRgb(0, 0, 0));
}

// The overlay data is read only within its value: a plane of 16 x 16 bits with
// two bytes of data draws its first 16 bits and nothing past them (ASan).
TEST(EditableFrame, OverlayDataShorterThanThePlane)
{
    CDicomFile file;
    PutPlane(file, 0x6000, "G ", 16, 16, {0xFF, 0xFF});
    MCEditableFrame frame(&file, Gray16(16, 16, 0, 500, 10), 0, false);
    QImage* bmp = frame.GetDisplayBitmap();
    ASSERT_NE(bmp, nullptr);
    // Pixel (15, 0) is the last of the 16 bits present, and (0, 1) is the first bit past the data.
    EXPECT_EQ(bmp->pixel(15, 0), Kept(3));
    EXPECT_EQ(bmp->pixel(0, 1), qRgb(0, 0, 0));
}

// Planes beyond the colour table take its last colour instead of reading past it.
TEST(EditableFrame, OverlayColourIndexClamped)
{
    CDicomFile file;
    for (int k = 0; k < 26; ++k) {
        std::vector<uint8_t> bits(4, 0);
        // Plane k sets only pixel k, so the colour of each plane can be read off by column. For k
        // = 23 that is bit 7 of byte 2.
        bits[size_t(k / 8)] = uint8_t(1 << (k % 8));
        PutPlane(file, uint16_t(0x6000 + 2 * k), "G", 1, 32, bits);
    }
    MCEditableFrame frame(&file, Gray16(32, 1, 0, 500, 10), 0, false);
    QImage* bmp = frame.GetDisplayBitmap();
    // Plane k takes colour 3 + k, up to entry 26. Plane 23 reaches 26 by itself, and planes 24 and
    // 25 are held there.
    EXPECT_EQ(bmp->pixel(0, 0), Kept(3));
    EXPECT_EQ(bmp->pixel(23, 0), Kept(26));
    EXPECT_EQ(bmp->pixel(24, 0), Kept(26));
    EXPECT_EQ(bmp->pixel(25, 0), Kept(26));
}

// ---- frame image holder -----------------------------------------------------------------------------------

TEST(FrameImage, ColourPalettesRenderFromACopy)
{
    MCImage* img = Gray8(4, 4, 1);
    // An entry takes four bytes, so entry 1 starts at byte 4. The pixels all have the value 1 and
    // therefore show exactly this colour.
    unsigned char* pal = GetImageBlockPalette(img->GetBlock());
    pal[4] = 200;   // entry 1: red 200, green 0, blue 0
    pal[5] = 0;
    pal[6] = 0;
    MCEditableFrame frame(img);
    QImage* bmp = frame.GetDisplayBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_GT(qRed(bmp->pixel(0, 0)), 150);
    EXPECT_EQ(qGreen(bmp->pixel(0, 0)), 0);
    // The image itself must still be 8-bit after rendering, as later edits work on it and not on
    // the copy.
    EXPECT_EQ(frame.GetImage()->GetBitsPerPixel(), 8);

    // An all-grey palette is rendered directly: the display palette applies.
    MCImage* grey = Gray8(4, 4, 200);
    grey->SetPaletteIndex(8);
    MCEditableFrame g(grey);
    // The same image rendered without a frame serves as the reference.
    const QImage direct = MakeDisplayBitmap(nullptr, grey, false, false, 0);
    EXPECT_EQ(g.GetDisplayBitmap()->pixel(0, 0), direct.pixel(0, 0));
}

TEST(FrameImage, CreateDIBIs32Bit)
{
    MCEditableFrame frame(Gray8(5, 3, 9));
    // The caller owns the bitmap that CreateDIB returns.
    std::unique_ptr<MCBitmap> dib(frame.m_pLayer->CreateDIB());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(GetDibBitCount(dib->GetDib()), 32);
}

TEST(FrameImage, WrappedImageIsNotStamped)
{
    MCImage* img = Gray16(4, 4, 1, 100, 200);
    img->SetPaletteIndex(3);
    MCFrameImage layer(nullptr, img, false);
    // Palette and centre of the layer are made to differ from those of the image, so that any
    // stamping would show in the checks below.
    layer.m_nPaletteIndex = 7;
    layer.m_WindowLevel.nCenter = 1;
    EXPECT_EQ(layer.GetFrameImage(), img);
    EXPECT_EQ(img->GetPaletteIndex(), 3);
    EXPECT_EQ(MCImageHeader::Read(img->GetBlock()).windowCenter, 100);
    // The layer merely wraps the image, which stays the test's to delete.
    delete img;
}

// On-demand layers over a file made by pydicom: decoded on first use, stamped
// with the layer's palette and window, released and decoded again.
TEST(FrameImage, OnDemandDecodeAndRelease)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString path = dir.file("multi.dcm");
    // Frame f starts at 100 * (f + 1) and counts up from there, so the first pixel alone tells
    // which frame was decoded.
    const QString script = R"(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
meta.MediaStorageSOPInstanceUID = generate_uid(); meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = "OT"; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME1"
ds.NumberOfFrames = 3; ds.Rows = 4; ds.Columns = 5; ds.BitsAllocated = 16; ds.BitsStored = 12
ds.HighBit = 11; ds.PixelRepresentation = 0
a = np.zeros((3, 4, 5), dtype=np.uint16)
for f in range(3): a[f] = 100 * (f + 1) + np.arange(20).reshape(4, 5)
ds.PixelData = a.tobytes(); ds.save_as(sys.argv[1], write_like_original=False)
)";
    ASSERT_EQ(vltest::RunPython(script, {path}).exitCode, 0);
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(path, true));
    // Frame numbers start at zero, so this is the last of the three frames.
    MCFrameImage layer(&file, 2u);
    EXPECT_TRUE(layer.m_bInvert);   // MONOCHROME1
    // PeekImage only reports an image that is already there; unlike GetFrameImage it does not
    // decode.
    EXPECT_EQ(layer.PeekImage(), nullptr);
    MCWindowLevelState s;
    s.nCenter = 321;
    s.nWidth = 55;
    layer.SetWindowLevelState(s);   // not decoded: only stored
    layer.m_nPaletteIndex = 4;
    MCImage* img = layer.GetFrameImage();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(file.m_ppFrameImages[2], nullptr);   // the layer holds the only reference
    EXPECT_EQ(img->GetPaletteIndex(), 4);
    EXPECT_EQ(MCImageHeader::Read(img->GetBlock()).windowCenter, 321);
    uint16_t first = 0;
    std::memcpy(&first, img->GetPixels(), 2);
    // 100 * (2 + 1) + 0, the first value of frame 2.
    EXPECT_EQ(first, 300);
    layer.ReleaseImage();
    EXPECT_EQ(layer.PeekImage(), nullptr);
    // Changed while no image is held, so the new index can only reach the image through the
    // stamping at the next decode.
    layer.m_nPaletteIndex = 6;
    img = layer.GetFrameImage();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetPaletteIndex(), 6);
    EXPECT_TRUE(layer.BuildDisplayBitmap());

    // Out of range frames give nothing.
    MCFrameImage past(&file, 3u);
    EXPECT_EQ(past.GetFrameImage(), nullptr);
    EXPECT_FALSE(past.BuildDisplayBitmap());
    EXPECT_EQ(past.CreateDIB(), nullptr);

    // An on-demand frame keeps no image history, and keeps an edit across a release.
    MCEditableFrame frame(&file, img, 1, true);
    EXPECT_EQ(frame.m_pOwnHeader, &file);
    EXPECT_EQ(frame.m_nImageWidth, 5u);
    EXPECT_EQ(frame.GetHistoryCount(), 0);
    // The file knows nothing of this image, so releasing it would lose the edit; a decoded frame
    // can simply be read again.
    MCImage* edited = Gray16(5, 4, 42);
    frame.SetImage(edited);
    frame.PushHistory(edited, nullptr);
    EXPECT_EQ(frame.GetHistoryCount(), 0);
    frame.ReleaseDecodedImage();
    EXPECT_EQ(frame.GetImage(), edited);
}

TEST(EditableFrame, AnnotationFontSizeFromTheImageWidth)
{
    OptionsGuard options;
    struct Case {
        int32_t type, factor, height;
        uint32_t width, expected;
    };
    // The size is width / factor, brought up to a listed size: 512 / 40 = 12.8 gives 14. Unlike
    // the corner text, a result of 1 is used as it is. A factor of 0 cannot be divided by and
    // falls back to the fixed height.
    const Case cases[] = {
        {1, 40, 12, 512, 14},   // 12.8 rounds up
        {1, 40, 12, 4096, 96},  // 102.4 held at 96
        {1, 40, 12, 40, 1},     // x = 1
        {1, 40, 12, 400, 10},   // a listed size stays
        {0, 40, 17, 512, 17},   // fixed: "AnnoHeight"
        {1, 0, 19, 512, 19},
    };
    for (const Case& c : cases) {
        FrameDisplayOptions().nFontSizeType = c.type;
        FrameDisplayOptions().nFontSizeFactor = c.factor;
        FrameDisplayOptions().nAnnoHeight = c.height;
        // The options must be set before this line, because the constructor already computes the
        // font size.
        MCEditableFrame frame(Gray8(c.width, 2, 0));
        EXPECT_EQ(frame.m_Annotations.m_nFontSize, c.expected) << c.width;
        EXPECT_EQ(frame.ComputeAnnotationFontSize(), c.expected);
    }
    // A null frame counts as one without annotations.
    EXPECT_EQ(MCEditableFrame::GetAnnotationCount(nullptr), 0);
}

// A frame whose data set frame could not be decoded has no layer and does nothing.
TEST(EditableFrame, WithoutAnImage)
{
    CDicomFile file;
    MCEditableFrame frame(&file, nullptr, 0, false);
    EXPECT_EQ(frame.m_pLayer, nullptr);
    EXPECT_EQ(frame.GetDisplayBitmap(), nullptr);
    EXPECT_EQ(frame.m_nImageWidth, 0u);
    // None of these calls has an image to work on. They have to return quietly, and the centre
    // checked below must not have become 10.
    frame.SetWindowLevel(10, 20);
    frame.Undo();
    frame.Redo();
    frame.ReleaseDecodedImage();
    EXPECT_EQ(frame.m_WindowLevel.nCenter, 128);   // the holder defaults
}
