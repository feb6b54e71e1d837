/*
 * Binds the menu ids of the dialog-driven image commands to handlers in the document's command
 * map. A handler builds its dialog on the stack and, except for the discoloration command, hands
 * RunPreviewedCommand two callables: one sets the dialog up and runs it modally, the other turns
 * the dialog's values into an operation on an image processor. Discoloration has no such preview
 * and goes through ConvertToGrayscale. Each command also gets a processing rule that decides
 * whether its menu entry is enabled.
 */
#include "imgcmd/dialogcommands.h"

#include "imgcmd/dlgbrightnesscontrast.h"
#include "imgcmd/dlgcurves.h"
#include "imgcmd/dlgcustommask.h"
#include "imgcmd/dlggamma.h"
#include "imgcmd/dlgdiscoloration.h"
#include "imgcmd/dlghsv.h"
#include "imgcmd/dlgsimplemask.h"
#include "imgcmd/dlgsliders.h"
#include "imgcmd/dlgsubtraction.h"
#include "imgcmd/dlgthresholding.h"
#include "imgcmd/curvetables.h"
#include "imgcmd/processingroad.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <memory>
#include <optional>

using namespace vlshell;

namespace vlimgcmd {

namespace {

// A slider dialog's row: its title, operation code and command id (the help context follows).
struct SliderCommand {
    // Also the base of the help context: RunSliderCommand adds 0x10000, so an id of 100 would open
    // context 65636.
    int id;
    const char* title;
    // Meaningful only together with the dialog class the row is run with: 0 is Smoothing for the
    // radius dialog and Local Averaging for the radius and threshold dialog.
    int operation;
};

template <class Dialog>
void RunSliderCommand(CVarloDICOMDoc& doc, const SliderCommand& c, Dialog& dlg)
{
    // Title, operation and help context are set before RunPreviewedCommand, because the dialog
    // opens inside that call.
    dlg.m_strTitle = QString::fromLatin1(c.title);
    dlg.m_nOperation = c.operation;
    dlg.m_nHelpContext = 0x10000 + c.id;
    RunPreviewedCommand(
        doc,
        [&dlg, &doc](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            return dlg.DoModal();
        },
        [&dlg]() -> MCFrameOperation { return [&dlg](MCImageProcessor& e) { return dlg.Run(e); }; });
}

// The operation number is what the dialog receives, not the row's position: Median Mask is 3
// although it stands third, before Max Mask with 2. Reordering rows is harmless, renumbering them
// is not.
const SliderCommand kRadiusCommands[] = {
    {kCmdFilterSmoothing, "Smoothing", 0},
    {kCmdFilterMinMask, "Min Mask", 1},
    {kCmdFilterMedianMask, "Median Mask", 3},
    {kCmdFilterMaxMask, "Max Mask", 2},
};
const SliderCommand kRadiusThresholdCommands[] = {
    {kCmdFilterLocalAveraging, "Local Averaging", 0},
    {kCmdFilterDustAndScratches, "Dust and Scratches", 1},
};
const SliderCommand kUnsharpMask = {kCmdFilterUnsharpMask, "Unsharp Mask", 0};
const SliderCommand kEdgeEnhancement = {kCmdFilterEdgeEnhancement, "Edge Enhancement", 0};

// Asks for three factors and converts to grey with them. It ends before showing the dialog for a
// large dataset or when there is no current image, and any result but IDOK leaves the document
// untouched.
void Discolor(CVarloDICOMDoc& doc)
{
    if (doc.IsLargeDataset() || !doc.GetCurrentImage())
        return;
    MCDlgDiscolorationFactors dlg(UiShell().MainWindow());
    if (dlg.DoModal() != IDOK)
        return;
    PumpMessages();
    // The dialog keeps its entries as text; Factor turns each one into a number. The operation
    // below captures the three doubles by value and so does not depend on the dialog.
    const double red = MCDiscolorationFactors::Factor(dlg.m_strRed);
    const double green = MCDiscolorationFactors::Factor(dlg.m_strGreen);
    const double blue = MCDiscolorationFactors::Factor(dlg.m_strBlue);
    ConvertToGrayscale(doc, [=](MCImageProcessor& e) { return e.Discoloration(red, green, blue); });
}

void Threshold(CVarloDICOMDoc& doc)
{
    MCDlgThresholding dlg(UiShell().MainWindow());
    // Empty while the dialog is open and filled only on IDOK. It is declared outside the callables
    // so that the wait cursor lasts until this function returns, covering the work done after the
    // dialog closes.
    std::optional<MCWaitCursor> wait;
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            MCEditableFrame* frame = doc.GetCurrentFrame();
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            // The dialog gets a pointer into the current frame, not a copy, and null when there is
            // no frame or its selection is not partial. The frame therefore has to stay in place
            // while the dialog is open.
            dlg.SetSelection(frame && HasPartialSelection(*frame) ? &frame->m_Selection : nullptr);
            const int result = dlg.DoModal();
            if (result == IDOK)
                wait.emplace();
            return result;
        },
        [&dlg]() -> MCFrameOperation {
            // Limits and mode are copied into the operation, and the channel is resolved here
            // once, so every frame it is applied to gets the same kind of threshold. Channels 1, 2
            // and 3 pick red, green and blue; other values pick the plain Threshold.
            const int32_t low = dlg.GetLowerLimit(), high = dlg.GetUpperLimit(), mode = dlg.GetMode();
            switch (dlg.GetChannel()) {
            case 1: return [=](MCImageProcessor& e) { return e.ThresholdRed(low, high, mode); };
            case 2: return [=](MCImageProcessor& e) { return e.ThresholdGreen(low, high, mode); };
            case 3: return [=](MCImageProcessor& e) { return e.ThresholdBlue(low, high, mode); };
            default: return [=](MCImageProcessor& e) { return e.Threshold(low, high, mode); };
            }
        });
}

// Subtracts one mask image, shifted by the chosen offsets, from the frames. This is the only
// command here that passes false as the last argument of RunPreviewedCommand.
void Subtraction(CVarloDICOMDoc& doc)
{
    MCDlgSubtraction dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            return dlg.DoModal();
        },
        [&dlg, &doc]() -> MCFrameOperation {
            // Read once, before any frame changes: the mask frame's own image stays in its history.
            const MCImage* mask = doc.GetImageAt(dlg.GetMaskPosition());
            const int32_t dx = dlg.GetOffsetX(), dy = dlg.GetOffsetY();
            const bool invert = dlg.GetInvert();
            // With no image at the mask position an empty operation is returned instead of one
            // that would pass a null mask. Otherwise the operation holds just the pointer, so the
            // mask image must stay alive while frames are processed.
            if (!mask)
                return {};
            return [=](MCImageProcessor& e) { return e.Subtract(mask, dx, dy, invert); };
        },
        false);
}

void HueSaturationValue(CVarloDICOMDoc& doc)
{
    MCDlgHSV dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            // The reset comes after the document and starting image are set and just before the
            // dialog opens.
            dlg.ResetValues();
            return dlg.DoModal();
        },
        [&dlg]() -> MCFrameOperation {
            const int32_t h = dlg.GetHue(), s = dlg.GetSaturation(), v = dlg.GetValue();
            return [=](MCImageProcessor& e) { return e.HueSaturationValue(h, s, v); };
        });
}

void BrightnessContrast(CVarloDICOMDoc& doc)
{
    MCDlgBrightnessContrast dlg(UiShell().MainWindow());
    // The starting image offered to the callable is ignored: this dialog's SetDocument takes the
    // document's current image itself, counts its histogram and puts both values back to 0.
    RunPreviewedCommand(
        doc,
        [&](MCImage*) {
            dlg.SetDocument(&doc);
            return dlg.DoModal();
        },
        [&dlg]() -> MCFrameOperation {
            // The narrowing loses nothing, as the dialog keeps both values within -100 to 100. The
            // null argument leaves out the adjusted pixel counts, which only the dialog's own
            // preview needs for its histogram.
            const int16_t b = int16_t(dlg.GetBrightness()), c = int16_t(dlg.GetContrast());
            return [=](MCImageProcessor& e) { return e.BrightnessContrast(b, c, nullptr); };
        });
}

void Curves(CVarloDICOMDoc& doc)
{
    MCDlgCurves dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage*) {
            dlg.SetDocument(&doc);
            return dlg.DoModal();
        },
        [&dlg]() -> MCFrameOperation {
            // Each frame gets its own form, and tables as long as its own value range, so a
            // frame with another range never reads past them.
            return [editor = dlg.Editor()](MCImageProcessor& e) -> MCImage* {
                // The source is looked up on each call, because colour or grey and the table
                // length are decided per frame. A frame without an image or pixel block yields
                // null, and so does one for which a table comes back empty.
                const MCImage* image = e.GetSource();
                if (!image || !image->GetBlock())
                    return nullptr;
                if (MCImage::IsColor(image->GetBlock())) {
                    // Colour frames use editor channels 1 to 3 with 256 entries each; channel 0 is
                    // the grey curve, used below with a length that depends on the image.
                    const auto r = editor.TableFor(1, 256), g = editor.TableFor(2, 256), b = editor.TableFor(3, 256);
                    return r.empty() || g.empty() || b.empty() ? nullptr : e.CurvesRGB(r.data(), g.data(), b.data());
                }
                const auto grey = editor.TableFor(0, vlimgcmd::ToneTableSize(*image));
                return grey.empty() ? nullptr : e.Curves(grey.data());
            };
        });
}

// Picks the dialog by the current image: one gamma for a grey image, three for anything else,
// including a missing image or one without a pixel block. The choice is made once, so the
// operation for the other frames is of the same kind as for the current one.
void GammaCorrection(CVarloDICOMDoc& doc)
{
    const MCImage* current = doc.GetCurrentImage();
    if (current && current->GetBlock() && !MCImage::IsColor(current->GetBlock())) {
        MCDlgGammaMono dlg(UiShell().MainWindow());
        RunPreviewedCommand(
            doc,
            [&](MCImage* start) {
                dlg.SetDocument(&doc);
                dlg.SetStartingImage(start);
                dlg.UpdateCurve();
                return dlg.DoModal();
            },
            [&dlg]() -> MCFrameOperation {
                const double gamma = dlg.GetGamma();
                return [=](MCImageProcessor& e) { return e.GammaCorrection(gamma); };
            });
        return;
    }
    MCDlgGammaColor dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            dlg.UpdateCurves();
            return dlg.DoModal();
        },
        [&dlg]() -> MCFrameOperation {
            const double r = dlg.GetGammaRed(), g = dlg.GetGammaGreen(), b = dlg.GetGammaBlue();
            return [=](MCImageProcessor& e) { return e.GammaCorrectionRGB(r, g, b); };
        });
}

// The dialog's mask list, copied so that the other frames get it after the dialog is gone.
MCFrameOperation MaskListOperation(const MCMaskList& list)
{
    // The set is rebuilt from the captured list on each call and lives only until the call ends;
    // ApplyMasks gets its address.
    return [list](MCImageProcessor& e) {
        const MCMaskSet set = list.Set();
        return e.ApplyMasks(&set);
    };
}

void SimpleMask(CVarloDICOMDoc& doc)
{
    MCDlgSimpleMask dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            return dlg.DoModal();
        },
        [&dlg] { return MaskListOperation(dlg.MaskList()); });
}

// Works like SimpleMask, but also reloads the shell's menu once the dialog closes, whether it was
// confirmed or cancelled.
void CustomMask(CVarloDICOMDoc& doc)
{
    MCDlgCustomMask dlg(UiShell().MainWindow());
    RunPreviewedCommand(
        doc,
        [&](MCImage* start) {
            dlg.SetDocument(&doc);
            dlg.SetStartingImage(start);
            const int result = dlg.DoModal();
            if (IVLFrameShell* main = VLFrameShell())
                main->ReloadMenu(false);
            return result;
        },
        [&dlg] { return MaskListOperation(dlg.MaskList()); });
}

// The rule is checked whenever the menu entry is updated, not when it is registered, so the entry
// follows the document's state at that moment.
void Rule(MCCommandMap& map, CVarloDICOMDoc* d, int id, MCProcessingRule rule)
{
    map.OnUpdate(id, [d, rule](MCCmdUI& ui) { ui.Enable(ProcessingRuleAllows(rule, *d)); });
}

}  // namespace

// Handlers keep a plain pointer to the document, so they must not be called after it is gone.
// Dialogs are built inside the handlers, giving each run a new one. A new command needs both a
// handler and a rule under the same id.
void BuildDialogCommands(CVarloDICOMDoc& doc)
{
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    for (const SliderCommand& c : kRadiusCommands) {
        // The row is captured by value, so the handler does not refer to the loop variable. The
        // radius dialogs take the help context in their constructor, and RunSliderCommand sets the
        // same sum again.
        map.On(c.id, [d, c] {
            MCDlgRadius dlg(0x10000 + c.id, UiShell().MainWindow());
            RunSliderCommand(*d, c, dlg);
        });
        Rule(map, d, c.id, MCProcessingRule::Standard);
    }
    for (const SliderCommand& c : kRadiusThresholdCommands) {
        map.On(c.id, [d, c] {
            MCDlgRadiusThreshold dlg(0x10000 + c.id, UiShell().MainWindow());
            RunSliderCommand(*d, c, dlg);
        });
        Rule(map, d, c.id, MCProcessingRule::Standard);
    }
    map.On(kUnsharpMask.id, [d] {
        // This constructor takes no help context, so the one set by RunSliderCommand is what
        // counts; the same holds for the edge enhancement dialog below.
        MCDlgRadiusAmountThreshold dlg(UiShell().MainWindow());
        RunSliderCommand(*d, kUnsharpMask, dlg);
    });
    Rule(map, d, kUnsharpMask.id, MCProcessingRule::Standard);
    map.On(kEdgeEnhancement.id, [d] {
        MCDlgAmount dlg(UiShell().MainWindow());
        RunSliderCommand(*d, kEdgeEnhancement, dlg);
    });
    Rule(map, d, kEdgeEnhancement.id, MCProcessingRule::Standard);

    map.On(kCmdModeDiscoloration, [d] { Discolor(*d); });
    // Discoloration, subtraction and hue/saturation/value have rules of their own, while the other
    // commands share the Standard rule.
    Rule(map, d, kCmdModeDiscoloration, MCProcessingRule::ColourImage);

    map.On(kCmdThreshold, [d] { Threshold(*d); });
    Rule(map, d, kCmdThreshold, MCProcessingRule::Standard);
    map.On(kCmdFilterSubtraction, [d] { Subtraction(*d); });
    Rule(map, d, kCmdFilterSubtraction, MCProcessingRule::GreyImage);
    map.On(kCmdHueSaturationValue, [d] { HueSaturationValue(*d); });
    Rule(map, d, kCmdHueSaturationValue, MCProcessingRule::HueSaturationValue);
    map.On(kCmdBrightnessContrast, [d] { BrightnessContrast(*d); });
    Rule(map, d, kCmdBrightnessContrast, MCProcessingRule::Standard);
    map.On(kCmdCurves, [d] { Curves(*d); });
    Rule(map, d, kCmdCurves, MCProcessingRule::Standard);
    map.On(kCmdGammaCorrection, [d] { GammaCorrection(*d); });
    Rule(map, d, kCmdGammaCorrection, MCProcessingRule::Standard);
    map.On(kCmdFilterSimpleMask, [d] { SimpleMask(*d); });
    Rule(map, d, kCmdFilterSimpleMask, MCProcessingRule::Standard);
    map.On(kCmdFilterCustomMask, [d] { CustomMask(*d); });
    Rule(map, d, kCmdFilterCustomMask, MCProcessingRule::Standard);
}

}  // namespace vlimgcmd
