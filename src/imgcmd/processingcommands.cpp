// The command map entries of the processing commands without dialogs and of the image undo.
#include "imgcmd/dialogcommands.h"
#include "imgcmd/geometrycommands.h"
#include "imgcmd/imgcmd.h"
#include "imgcmd/processingroad.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "view/varlodicomview.h"

#include <memory>

using namespace vlshell;
using vlimgcmd::MCProcessingRule;

namespace {

// One row of the table below: the command id, the rule that decides when it is enabled, and the
// operation. run is a plain function pointer, so a lambda in a row cannot capture anything.
struct FilterCommand {
    int id;
    MCProcessingRule rule;
    MCImage* (*run)(MCImageProcessor& engine);
};

// Blurs first, then looks for edges in the blurred image through a second engine. The result has
// to be an image apart from the blurred one, which is freed on return.
MCImage* LaplacianOfGaussian(MCImageProcessor& engine)
{
    std::unique_ptr<MCImage> blurred(engine.GaussianBlur(1.0));
    if (!blurred)
        return nullptr;
    // The first engine's selection is handed on so that both steps work on the same region; the
    // cast is there because GetSelection gives a const pointer and the constructor takes a mutable
    // one. second is declared after blurred and so is destroyed before it.
    MCImageProcessor second(blurred.get(), const_cast<MCRegion*>(engine.GetSelection()));
    return second.LaplacianEdgeDetection();
}

// The loop in BuildProcessingCommands makes both handlers of a filter from its row here.
// Equalizing per channel has a rule of its own because it asks for more than 16 bits per pixel,
// while the other rows refuse palette images.
const FilterCommand kFilters[] = {
    {kCmdEqualize, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.Equalize(); }},
    {kCmdEqualizePerChannel, MCProcessingRule::ColourChannels,
     [](MCImageProcessor& e) { return e.EqualizePerChannel(); }},
    {kCmdInvert, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.Invert(); }},
    {kCmdAutoLevels, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.AutoLevels(); }},
    {kCmdAutoContrast, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.AutoContrast(); }},
    {kCmdFilterBlur, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.BoxBlur(1); }},
    {kCmdFilterBlurMore, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.BoxBlur(2); }},
    {kCmdFilterGaussianBlur, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.GaussianBlur(1.0); }},
    {kCmdFilterSharpen, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.ApplyMasks(&vlimgcmd::SharpenMaskSet()); }},
    {kCmdFilterSharpenMore, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.SharpenMore(); }},
    {kCmdFilterEnhanceFocus, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.ApplyMasks(&vlimgcmd::EnhanceFocusMaskSet()); }},
    {kCmdFilterLaplacian, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.LaplacianEdgeDetection(); }},
    {kCmdFilterLaplacianOfGaussian, MCProcessingRule::Standard, &LaplacianOfGaussian},
    {kCmdFilterPrewitt, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.PrewittEdgeDetection(); }},
    {kCmdFilterSobel, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.SobelEdgeDetection(); }},
    {kCmdFilterKirsch, MCProcessingRule::Standard, [](MCImageProcessor& e) { return e.KirschEdgeDetection(); }},
    {kCmdFilterLaplacianEnhancement, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.LaplacianEdgeEnhancement(); }},
    {kCmdFilterPrewittEnhancement, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.PrewittEdgeEnhancement(); }},
    {kCmdFilterSobelEnhancement, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.SobelEdgeEnhancement(); }},
    {kCmdFilterKirschEnhancement, MCProcessingRule::Standard,
     [](MCImageProcessor& e) { return e.KirschEdgeEnhancement(); }},
};

// Each handler keeps the raw document pointer, so the document must outlive its command map. The
// update handlers test the document afresh on each call, so the answer follows the image and
// selection of that moment.
void BuildProcessingCommands(CVarloDICOMDoc& doc)
{
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    for (const FilterCommand& c : kFilters) {
        auto run = c.run;
        map.On(c.id, [d, run] { vlimgcmd::RunProcessingRoad(*d, run); });
        const MCProcessingRule rule = c.rule;
        map.OnUpdate(c.id, [d, rule](MCCmdUI& ui) { ui.Enable(vlimgcmd::ProcessingRuleAllows(rule, *d)); });
    }
    // These commands have no row in the table because their functions take the document, not an
    // engine, and the conversions also rewrite file headers.
    map.On(kCmdSelectionClear, [d] { vlimgcmd::ClearSelection(*d); });
    map.OnUpdate(kCmdSelectionClear, [d](MCCmdUI& ui) {
        ui.Enable(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::Selection, *d));
    });
    map.On(kCmdModeGrayscale, [d] { vlimgcmd::ConvertToGrayscale(*d); });
    map.OnUpdate(kCmdModeGrayscale, [d](MCCmdUI& ui) {
        ui.Enable(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::ColourImage, *d));
    });
    map.On(kCmdModeRGBColor, [d] { vlimgcmd::ConvertToRGBColor(*d); });
    map.OnUpdate(kCmdModeRGBColor, [d](MCCmdUI& ui) {
        ui.Enable(vlimgcmd::ProcessingRuleAllows(MCProcessingRule::GreyOrPalette, *d));
    });
    // Undo and redo ask the current frame's history instead of a processing rule.
    map.On(kCmdEditUndo, [d] { vlimgcmd::UndoImage(*d); });
    map.OnUpdate(kCmdEditUndo, [d](MCCmdUI& ui) { ui.Enable(vlimgcmd::CanUndoImage(*d)); });
    map.On(kCmdEditRedo, [d] { vlimgcmd::RedoImage(*d); });
    map.OnUpdate(kCmdEditRedo, [d](MCCmdUI& ui) { ui.Enable(vlimgcmd::CanRedoImage(*d)); });
}

}  // namespace

void VLRegisterImageCommands()
{
    // A second call must add nothing, or the lists would hold the same builders twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildProcessingCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&vlimgcmd::BuildDialogCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&vlimgcmd::BuildGeometryCommands);
    // The view crop goes to the view's list, the others to the document's.
    CVarloDICOMView::CommandBuilders().push_back(&vlimgcmd::BuildViewCropCommand);
}
