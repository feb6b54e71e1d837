/*
 * Mirrors the application's display options into the record that the frame library reads. The
 * mirror is a snapshot, so a later change to the options shows there only after another
 * VLSyncFrameOptions call. The profile reader asks the application on each read instead.
 */
#include "app/frameoptionsbridge.h"

#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "frame/frameoptions.h"

void VLCopyFrameDisplayOptions(const MCUserOptions& options, bool showOverlays)
{
    // A reference to the library's own record: each assignment changes it directly.
    MCFrameDisplayOptions& f = FrameDisplayOptions();
    f.nFontSizeType = options.m_nFontSizeType;
    f.nFontSizeFactor = options.m_nFontSizeFactor;
    f.nAnnoHeight = options.m_annoFont.m_nHeight;
    f.nAnnoWeight = options.m_annoFont.m_nWeight;
    f.bAnnoItalic = options.m_annoFont.m_bItalic;
    f.bAnnoUnderline = options.m_annoFont.m_bUnderline;
    f.strAnnoCharFont = options.m_annoFont.m_strFaceName;
    f.strMeasCharFont = options.m_measFont.m_strFaceName;
    f.crAnnoColor = options.m_crAnnoColor;
    f.crDistColor = options.m_crDistColor;
    f.crAngleColor = options.m_crAngleColor;
    f.nLineWidth = options.m_nLineWidth;
    f.bShowAnnotationsInUS = options.m_bShowAnnotationsInUS;
    f.bShowOverlays = showOverlays;
}

void VLSyncFrameOptions()
{
    // Looked up on every read, so the reader never outlives the profile it uses.
    SetFrameProfileReader([](const QString& section, const QString& key) {
        return theApp.GetProfile().GetProfileString(section, key);
    });
    // Without an options record only the overlay state can be passed on; the other fields keep
    // their values.
    if (g_pUserOptions)
        VLCopyFrameDisplayOptions(*g_pUserOptions, theApp.m_bShowOverlays);
    else
        FrameDisplayOptions().bShowOverlays = theApp.m_bShowOverlays;
}
