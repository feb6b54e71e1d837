// The document's palettes: the built-in and custom palette commands, SetPalette, View Palettes,
// View Palette and Extract Palette.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include "app/base/appmessages.h"
#include "app/base/frameshell.h"
#include "app/base/palettepanes.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/dlgpalettes.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "imaging/palettefile.h"
#include "platform/codepage.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"

namespace {
constexpr int kCmdPaletteFirst = 32877;   // Grayscale .. Slope: 32877 + id
// The custom range holds 400 ids, and id 37001 + n stands for custom palette n. Custom palettes
// are numbered after the built-in ones, so everywhere else their palette index is
// kBuiltinPaletteCount + n.
constexpr int kCmdCustomPaletteFirst = 37001;
constexpr int kCmdCustomPaletteLast = 37400;
constexpr int kCmdExtractPalette = 32889;
constexpr int kCmdViewPalettes = 32890;
constexpr int kCmdViewPalette = 33858;
}  // namespace

void CVarloDICOMDoc::BuildPaletteCommands()
{
    MCCommandMap& map = Commands();
    for (int p = 0; p < kBuiltinPaletteCount; ++p) {
        // p is captured by value, so each registered handler keeps its own palette number after
        // the loop has moved on.
        map.On(kCmdPaletteFirst + p, [this, p] { OnPaletteCommand(p); });
        map.OnUpdate(kCmdPaletteFirst + p, [this, p](MCCmdUI& ui) { OnUpdatePaletteCommand(ui, p); });
    }
    map.OnRange(kCmdCustomPaletteFirst, kCmdCustomPaletteLast, [this](int id) { OnCustomPalette(id); });
    map.OnUpdateRange(kCmdCustomPaletteFirst, kCmdCustomPaletteLast, [this](MCCmdUI& ui) {
        // Turns the id back into a palette index with the same sum as OnCustomPalette: id 37003 is
        // checked against kBuiltinPaletteCount + 2.
        OnUpdatePaletteCommand(ui, kBuiltinPaletteCount + ui.m_nID - kCmdCustomPaletteFirst);
    });
    map.On(kCmdViewPalettes, [this] { OnViewPalettes(); });
    map.OnUpdate(kCmdViewPalettes, [this](MCCmdUI& ui) { ui.Enable(HasGreyCurrentImage()); });
    map.On(kCmdExtractPalette, [this] { OnExtractPalette(); });
    map.OnUpdate(kCmdExtractPalette, [this](MCCmdUI& ui) { OnUpdateExtractPalette(ui); });
    map.On(kCmdViewPalette, [this] { OnViewPalette(); });
    map.OnUpdate(kCmdViewPalette, [this](MCCmdUI& ui) {
        const MCImage* image = GetCurrentImage();
        ui.Enable(image && image->HasColorPalette());
    });
}

bool CVarloDICOMDoc::HasGreyCurrentImage()
{
    // False without a current image, without its pixel block, or for a colour block. A true result
    // therefore also tells the caller that GetCurrentImage() is not null.
    const MCImage* image = GetCurrentImage();
    return image && image->GetBlock() && !MCImage::IsColor(image->GetBlock());
}

void CVarloDICOMDoc::OnUpdatePaletteCommand(MCCmdUI& ui, int palette)
{
    const bool enabled = HasGreyCurrentImage();
    ui.Enable(enabled);
    // The test of enabled must come first: it is what guarantees an image to read the palette
    // index from.
    ui.SetCheck(enabled && GetCurrentImage()->GetPaletteIndex() == palette);
}

void CVarloDICOMDoc::ApplyPalette(int32_t palette, bool bGrayscaleCommand)
{
    // Picks one of three ways: the current image alone, a large dataset that is marked without
    // decoding, or every position's image directly. Display bitmaps are dropped but nothing is
    // repainted here, so the callers follow up with RefreshViews.
    const bool toAll = g_pUserOptions && g_pUserOptions->m_bApplyPalettesToAll;
    const size_t positions = m_ImageSet.m_FrameOrder.size();
    if (!toAll || positions <= 1) {
        MCImage* image = GetCurrentImage();
        // The Grayscale command takes effect only on a grey image; other palettes are set on
        // whatever image is current. This check belongs to the single-image case, and the two
        // loops below do not look at bGrayscaleCommand.
        if (image && (!bGrayscaleCommand || HasGreyCurrentImage())) {
            image->SetPaletteIndex(palette);
            if (MCEditableFrame* frame = GetCurrentFrame()) frame->DropDisplayBitmap();
        }
    } else if (m_ImageSet.m_bLargeDataset) {
        // Nothing is decoded: the holder keeps the id and stamps it on the next decode.
        for (size_t p = 0; p < positions; ++p) {
            MCEditableFrame* frame = m_ImageSet.GetFrameAt(uint32_t(p));
            if (!frame || !frame->m_pLayer) continue;
            MCFrameImage* layer = frame->m_pLayer;
            layer->m_nPaletteIndex = palette;
            frame->DropDisplayBitmap();
            // Giving up the decoded image makes the next use decode again and pick up the new id.
            // A layer with no header, or one that does not own its image, keeps what it has.
            if (layer->m_pHeader && layer->m_bOwnsImage) layer->ReleaseImage();
        }
    } else {
        for (size_t p = 0; p < positions; ++p) {
            MCEditableFrame* frame = m_ImageSet.GetFrameAt(uint32_t(p));
            MCImage* image = frame && frame->m_pLayer ? frame->m_pLayer->GetFrameImage() : nullptr;
            if (!image) continue;
            image->SetPaletteIndex(palette);
            frame->DropDisplayBitmap();
        }
    }
}

void CVarloDICOMDoc::SetPalette(int palette)
{
    // Unlike OnPaletteCommand, this leaves the palette pane alone and never asks for the grey
    // check; OnViewPalettes updates the pane itself afterwards.
    ApplyPalette(palette, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshViews();
    QApplication::restoreOverrideCursor();
}

void CVarloDICOMDoc::OnPaletteCommand(int palette)
{
    // Palette 0 is Grayscale, the first of the built-in commands, and only that one asks for the
    // grey check.
    ApplyPalette(palette, palette == 0);
    if (IVLFrameShell* main = VLFrameShell()) main->SelectPaletteInPane(palette);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshViews();
    QApplication::restoreOverrideCursor();
}

void CVarloDICOMDoc::OnCustomPalette(int id)
{
    const int n = id - kCmdCustomPaletteFirst;
    // The command range is wider than the list of palettes may be: id 37005 gives n = 4 and is
    // ignored unless at least five custom palettes exist.
    if (n < 0 || n >= GetCustomPaletteCount()) return;
    OnPaletteCommand(kBuiltinPaletteCount + n);
}

void CVarloDICOMDoc::OnViewPalettes()
{
    MCImage* image = GetCurrentImage();
    if (!image) return;
    IVLFrameShell* main = VLFrameShell();
    MCDlgPalettes dlg(image->GetPaletteIndex(), nullptr, main ? main->GetWindow() : nullptr);
    if (dlg.DoModal() != IDOK) return;
    // Lets pending events run, such as the repaint of the area the closed dialog covered, before
    // the palette is applied under the wait cursor.
    QCoreApplication::processEvents();
    SetPalette(dlg.m_nPalette);
    if (main) main->SelectPaletteInPane(dlg.m_nPalette);
}

void CVarloDICOMDoc::OnViewPalette()
{
    MCImage* image = GetCurrentImage();
    if (!image) return;
    // Here the dialog is given the image as well as its palette index, and its result is not used,
    // so no palette changes.
    MCDlgPalettes dlg(image->GetPaletteIndex(), image, VLFrameWindow());
    dlg.DoModal();
}

void CVarloDICOMDoc::OnUpdateExtractPalette(MCCmdUI& ui)
{
    if (m_ImageSet.m_FileHeaders.empty()) {
        ui.Enable(false);
        return;
    }
    // Only a hidden current position moves: this runs on every command-state pass, and the
    // current position is what the views of the document (the 4D window's too) show.
    const CDicomFile* header = GetHeaderOfFrame(VisibleCurrent());
    ui.Enable(header && header->IsPaletteColor());
}

void CVarloDICOMDoc::OnExtractPalette()
{
    if (m_ImageSet.m_FileHeaders.empty()) return;
    const CDicomFile* header = GetHeaderOfFrame(VisibleCurrent());
    MCCustomPalette palette;
    // Also covers a current frame without a header, since the command may arrive without its
    // updater having run.
    if (!header || !header->ExtractPalette(palette)) return;
    IVLFrameShell* main = VLFrameShell();

    QWidget* owner = main ? main->GetWindow() : nullptr;

    MCDlgSavePalette named(BytesToText(kAnsiCodePage, QByteArrayView(palette.name)), owner);
    if (named.DoModal() != IDOK) return;
    const QByteArray name = TextToBytes(kAnsiCodePage, named.Name());
    // The field is cleared first so that a shorter name leaves no tail of the extracted one. The
    // copy is limited to kPaletteFileNameBytes, counted in code page bytes rather than characters.
    std::memset(palette.name, 0, sizeof palette.name);
    std::memcpy(palette.name, name.constData(), size_t(std::min<qsizetype>(name.size(), kPaletteFileNameBytes)));
    NormalizePaletteName(palette);

    // By absolute path: the working folder is never changed.
    const QString folder = QStringLiteral("%1Palettes").arg(AppShell().GetDataFolder());
    MCFileDialog save(false, QStringLiteral("txt"), SafePaletteFileName(named.Name()),
                      MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                      QStringLiteral("Palette File (*.txt)|*.txt||"), owner);
    save.m_strInitialDir = folder;
    if (save.DoModal() != IDOK) return;
    // Written beside the target and renamed over it: a failed write keeps an old file.
    if (!SavePaletteFile(save.GetPathName(), palette)) {
        VLShowMessage(QStringLiteral("I can't create the file!    "));
        return;
    }
    // Without a main frame the file is still written, but the palette is not added to the custom
    // list in this session. Otherwise it is added before the combo box and the menu are rebuilt,
    // so that both can show it.
    if (!main) return;
    AddCustomPalette(palette);
    if (IVLColorSchemePane* pane = main->GetColorSchemePane()) pane->FillPaletteCombo();
    main->ReloadMenu(true);
}
