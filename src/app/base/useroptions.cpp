/*
 * Loads, saves and lists the user's options through one table of keys. VisitFields hands a visitor
 * each key with its field and default, and the visitor's overload for that field type reads the
 * profile, writes it or appends text to a list. Construction loads at once; destruction saves only
 * when m_bWriteOnDestruction is set. Load also repairs the font size settings and over-long face
 * names, which Save writes unchecked.
 */
#include "app/base/useroptions.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"

// Null until assigned; the constructors do not register the object here.
MCUserOptions* g_pUserOptions = nullptr;

namespace {

// Field kinds of the profile section; each is stored as a profile integer or string.
struct LoadVisitor {
    // Both members are references, so the profile and the section text must outlive the visitor.
    MCProfile& p;
    const QString& s;
    void operator()(const QString& key, std::int32_t& f, std::int32_t def) { f = p.GetProfileInt(s, key, def); }
    // Colours travel through the profile as signed integers: 0x505050 is held as 5263440 and cast
    // back on reading.
    void operator()(const QString& key, COLORREF& f, COLORREF def)
    {
        f = static_cast<COLORREF>(p.GetProfileInt(s, key, static_cast<int>(def)));
    }
    // Any non-zero number loads as true, but saving writes only 1 or 0.
    void operator()(const QString& key, bool& f, bool def) { f = p.GetProfileInt(s, key, def ? 1 : 0) != 0; }
    void operator()(const QString& key, std::uint8_t& f, std::uint8_t def)
    {
        // Keeps the low 8 bits without a range check: a stored 257 loads as 1.
        f = static_cast<std::uint8_t>(p.GetProfileInt(s, key, def));
    }
    void operator()(const QString& key, QString& f, const QString& def) { f = p.GetProfileString(s, key, def); }
};

// Has the same call signatures as LoadVisitor so that VisitFields can drive either. The default is
// ignored, so a key is written even when its field still holds the default.
struct SaveVisitor {
    MCProfile& p;
    const QString& s;
    void operator()(const QString& key, std::int32_t& f, std::int32_t) { p.WriteProfileInt(s, key, f); }
    void operator()(const QString& key, COLORREF& f, COLORREF) { p.WriteProfileInt(s, key, static_cast<int>(f)); }
    void operator()(const QString& key, bool& f, bool) { p.WriteProfileInt(s, key, f ? 1 : 0); }
    void operator()(const QString& key, std::uint8_t& f, std::uint8_t) { p.WriteProfileInt(s, key, f); }
    void operator()(const QString& key, QString& f, const QString&) { p.WriteProfileString(s, key, f); }
};

// Gives each field the text form of what SaveVisitor would store, so a listed value can be
// compared with the profile: true lists as "1", the colour 0xFFFF as "65535".
struct ListVisitor {
    QList<MCUserOptions::KeyValue>& out;
    void operator()(const QString& key, std::int32_t& f, std::int32_t) { out.push_back({key, QString::number(f)}); }
    void operator()(const QString& key, COLORREF& f, COLORREF)
    {
        out.push_back({key, QString::number(static_cast<std::int32_t>(f))});
    }
    void operator()(const QString& key, bool& f, bool) { out.push_back({key, f ? "1" : "0"}); }
    void operator()(const QString& key, std::uint8_t& f, std::uint8_t) { out.push_back({key, QString::number(f)}); }
    void operator()(const QString& key, QString& f, const QString&) { out.push_back({key, f}); }
};

}  // namespace

// The string is static, so the reference stays valid for the visitors that hold it.
const QString& MCUserOptions::SectionName()
{
    static const QString name = QStringLiteral("UserOptions");
    return name;
}

// Every key with its field and default, in the order in which they are read and written.
template <class Visitor>
void MCUserOptions::VisitFields(Visitor&& v)
{
    // Expands one font into seven keys: the prefix "Anno" gives "AnnoHeight", "AnnoWeight" and so
    // on up to "AnnoCharFont".
    const auto font = [&v](const QString& prefix, MCOptionsFont& f) {
        v(prefix + "Height", f.m_nHeight, 12);
        v(prefix + "Weight", f.m_nWeight, 400);
        v(prefix + "Italic", f.m_bItalic, std::uint8_t{0});
        v(prefix + "Underline", f.m_bUnderline, std::uint8_t{0});
        v(prefix + "StrikeOut", f.m_bStrikeOut, std::uint8_t{0});
        v(prefix + "CharSet1", f.m_nCharSet, std::uint8_t{0});
        v(prefix + "CharFont", f.m_strFaceName, QStringLiteral("Verdana"));
    };
    const QString none;
    // The field's own type picks the visitor overload, because a non-const reference does not bind
    // to a different type. A field of a new type therefore needs an overload in all three
    // visitors, while one of an existing type needs just a line here.
    v("AutoClose", m_nAutoClose, 0);
    v("AnonExports", m_nAnonExports, 1);
    v("DAnnoColor", m_crAnnoColor, COLORREF{0xFFFF});
    v("DDistColor", m_crDistColor, COLORREF{0xFFFF});
    v("DAngleColor", m_crAngleColor, COLORREF{0xFFFF});
    v("DROIColor", m_crROIColor, COLORREF{0xFFFF});
    v("Style", m_strStyle, QStringLiteral("blue"));
    v("DocBgColor2", m_crDocBgColor, COLORREF{0x505050});
    v("DefAnnotations", m_bDefAnnotations, false);
    v("RulersOn", m_bRulersOn, false);
    font("Anno", m_annoFont);
    font("Meas", m_measFont);
    v("LineWidth", m_nLineWidth, 1);
    v("UseVfw", m_bUseVfw, false);
    v("VideoSource", m_nVideoSource, 0);
    v("FontSizeType", m_nFontSizeType, 1);
    v("FontSizeFactor", m_nFontSizeFactor, kFontSizeFactorDefault);
    v("OpenStudyDlg", m_bOpenStudyDlg, false);
    v("UpsideDown", m_bUpsideDown, false);
    v("MiddleScroll", m_nMiddleScroll, 2);
    v("RightTool1", m_nRightTool1, 4);
    v("MiddleTool1", m_nMiddleTool1, 1);
    v("MiddleScroll1", m_nMiddleScroll1, 2);
    v("RightTool2", m_nRightTool2, 4);
    v("MiddleTool2", m_nMiddleTool2, 0);
    v("MiddleScroll2", m_nMiddleScroll2, 2);
    v("RightTool3", m_nRightTool3, 0);
    v("MiddleTool3", m_nMiddleTool3, 1);
    v("MiddleScroll3", m_nMiddleScroll3, 2);
    v("SingleInstance", m_bSingleInstance, true);
    v("CloseOldFiles", m_bCloseOldFiles, false);
    v("UseSeriesTemplate", m_bUseSeriesTemplate, false);
    v("SeriesTemplateFile", m_strSeriesTemplateFile, none);
    v("UseDefaultWindow", m_bUseDefaultWindow, false);
    v("DefaultLevel", m_nDefaultLevel, 0);
    v("DefaultWindow", m_nDefaultWindow, 0);
    v("DefaultFitPolicy", m_nDefaultFitPolicy, 0);
    v("DefaultRotation", m_nDefaultRotation, 0);
    v("ShowDefaultAnnotations", m_bShowDefaultAnnotations, false);
    v("DefaultFlipping", m_nDefaultFlipping, 0);
    static constexpr std::int32_t kExtraTypes[4] = {1, 1, 2, 0};
    // Keys count from 1 and the arrays from 0: i = 2 visits "ExtraWin3 Type" with default 2, then
    // "Show ExtraWindow3".
    for (int i = 0; i < 4; ++i) {
        v(QStringLiteral("ExtraWin%1 Type").arg(i + 1), m_nExtraWinType[i], kExtraTypes[i]);
        v(QStringLiteral("Show ExtraWindow%1").arg(i + 1), m_bShowExtraWindow[i], false);
    }
    // Keys with and without spaces are mixed. The text is what finds the stored value, so
    // respelling a key would make existing profiles fall back to its default.
    v("Apply Processing To All", m_bApplyProcessingToAll, false);
    v("Apply Selection To All", m_bApplySelectionToAll, false);
    v("Apply Window To All", m_bApplyWindowToAll, true);
    v("Apply Annotations To All", m_bApplyAnnotationsToAll, false);
    v("Apply Zoom To All", m_bApplyZoomToAll, true);
    v("Apply Palettes To All", m_bApplyPalettesToAll, true);
    v("Show Annotations In US", m_bShowAnnotationsInUS, false);
    v("UseExtDictionary", m_bUseExtDictionary, false);
    v("ExtDictionaryFile", m_strExtDictionaryFile, none);
    v("Zoom Policy", m_nZoomPolicy, 2);
    v("Paraxial Distance", m_nParaxialDistance, 4);
    v("Paraxial Length", m_nParaxialLength, 100);
    v("Print Header", m_bPrintHeader, false);
    v("Header", m_strHeader, none);
    v("Print Footer", m_bPrintFooter, false);
    v("Footer", m_strFooter, none);
    v("Print Header Date", m_bPrintHeaderDate, false);
    v("Print Header PageNum", m_bPrintHeaderPageNum, false);
    v("Print Footer Date", m_bPrintFooterDate, false);
    v("Print Footer PageNum", m_bPrintFooterPageNum, false);
    v("Use Asynchronous CStore", m_bUseAsynchronousCStore, true);
    v("Use Asynchronous CMove", m_bUseAsynchronousCMove, true);
    v("Mouse Sensitivity", m_nMouseSensitivity, 50);
    v("Video Driver", m_nVideoDriver, 0);
    v("DB Folder", m_strDbFolder, none);
    v("Net Folder", m_strNetFolder, none);
    v("Use Sizes In DICOMDIR", m_bUseSizesInDicomdir, true);
}

// Delegates to the other constructor, so the options are loaded here too; the application shell
// must be able to supply its profile by then.
MCUserOptions::MCUserOptions() : MCUserOptions(AppShell().GetProfile()) {}

MCUserOptions::MCUserOptions(MCProfile& profile) : m_profile(profile)
{
    Load();
}

MCUserOptions::~MCUserOptions()
{
    // Without the flag, changes made since the last Save are dropped.
    if (m_bWriteOnDestruction) Save();
}

void MCUserOptions::Load()
{
    VisitFields(LoadVisitor{m_profile, SectionName()});
    // An out-of-range value goes back to the default, not to the nearest limit: both -1 and 5
    // become 1. The stored number stays as it was until the next Save.
    if (m_nFontSizeType < 0 || m_nFontSizeType > 1) m_nFontSizeType = 1;
    if (m_nFontSizeFactor < kFontSizeFactorMin || m_nFontSizeFactor > kFontSizeFactorMax)
        m_nFontSizeFactor = kFontSizeFactorDefault;
    // A long face name is cut to the limit instead of being replaced, so it may no longer match an
    // installed font.
    for (MCOptionsFont* f : {&m_annoFont, &m_measFont})
        f->m_strFaceName.truncate(MCOptionsFont::kMaxFaceNameLength);
}

void MCUserOptions::Save()
{
    VisitFields(SaveVisitor{m_profile, SectionName()});
    // One flush after the last key, so it covers the whole section.
    m_profile.Flush();
}

QList<MCUserOptions::KeyValue> MCUserOptions::KeyValues()
{
    QList<KeyValue> out;
    // Reads the fields in memory, not the profile, so unsaved changes show up; the list follows
    // the order of VisitFields.
    VisitFields(ListVisitor{out});
    return out;
}
