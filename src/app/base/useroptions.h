#pragma once
// The user's program-wide choices: one field per key of the profile section
// "UserOptions", read once at start-up and written back once at normal exit.
#include <QString>
#include <cstdint>

class MCProfile;

using COLORREF = std::uint32_t;   // 0x00BBGGRR

struct MCOptionsFont {
    std::int32_t m_nHeight = 12;      // points
    std::int32_t m_nWeight = 400;     // 400 normal, 700 bold
    std::uint8_t m_bItalic = 0;
    std::uint8_t m_bUnderline = 0;
    std::uint8_t m_bStrikeOut = 0;
    std::uint8_t m_nCharSet = 0;
    QString m_strFaceName = QStringLiteral("Verdana");   // at most 31 characters

    static constexpr int kMaxFaceNameLength = 31;
};

class MCUserOptions {
public:
    static constexpr int kFontSizeFactorMin = 12;   // one range for loading and the Annotations page
    static constexpr int kFontSizeFactorMax = 48;
    static constexpr int kFontSizeFactorDefault = 40;

    // Loads every key from the application's profile (the record of the running program).
    MCUserOptions();
    // Loads every key from the given profile, which must outlive the record.
    explicit MCUserOptions(MCProfile& profile);
    // Writes every key back.
    ~MCUserOptions();
    MCUserOptions(const MCUserOptions&) = delete;
    MCUserOptions& operator=(const MCUserOptions&) = delete;

    QString GetSeriesTemplateFile() const { return m_strSeriesTemplateFile; }
    QString GetExtDictionaryFile() const { return m_strExtDictionaryFile; }
    QString GetPrintHeaderText() const { return m_strHeader; }
    QString GetPrintFooterText() const { return m_strFooter; }
    QString GetDbFolder() const { return m_strDbFolder; }
    QString GetNetFolder() const { return m_strNetFolder; }

    // Every key of the section in load order, with its current value as text (tests, diagnostics).
    struct KeyValue {
        QString key;
        QString value;
    };
    QList<KeyValue> KeyValues();

    // Reads every key again / writes every key now. The destructor writes; nothing else
    // in the program needs these.
    void Load();
    void Save();

    static const QString& SectionName();
    // The destructor then writes nothing.
    void DiscardOnDestruction() { m_bWriteOnDestruction = false; }

    // Fields in the order of their keys (the key is in the comment).
    std::int32_t m_nAutoClose = 0;                 // "AutoClose"
    std::int32_t m_nAnonExports = 1;               // "AnonExports"
    COLORREF m_crAnnoColor = 0xFFFF;               // "DAnnoColor"
    COLORREF m_crDistColor = 0xFFFF;               // "DDistColor"
    COLORREF m_crAngleColor = 0xFFFF;              // "DAngleColor"
    COLORREF m_crROIColor = 0xFFFF;                // "DROIColor"
    QString m_strStyle = QStringLiteral("blue");   // "Style"
    COLORREF m_crDocBgColor = 0x505050;            // "DocBgColor2"
    bool m_bDefAnnotations = false;                // "DefAnnotations"
    bool m_bRulersOn = false;                      // "RulersOn"
    MCOptionsFont m_annoFont;                      // "Anno..." keys
    MCOptionsFont m_measFont;                      // "Meas..." keys
    std::int32_t m_nLineWidth = 1;                 // "LineWidth"
    bool m_bUseVfw = false;                        // "UseVfw"
    std::int32_t m_nVideoSource = 0;               // "VideoSource"
    std::int32_t m_nFontSizeType = 1;              // "FontSizeType": 0 absolute, 1 relative
    std::int32_t m_nFontSizeFactor = 40;           // "FontSizeFactor"
    bool m_bOpenStudyDlg = false;                  // "OpenStudyDlg"
    bool m_bUpsideDown = false;                    // "UpsideDown"
    std::int32_t m_nMiddleScroll = 2;              // "MiddleScroll"
    std::int32_t m_nRightTool1 = 4;                // "RightTool1"
    std::int32_t m_nMiddleTool1 = 1;               // "MiddleTool1"
    std::int32_t m_nMiddleScroll1 = 2;             // "MiddleScroll1"
    std::int32_t m_nRightTool2 = 4;                // "RightTool2"
    std::int32_t m_nMiddleTool2 = 0;               // "MiddleTool2"
    std::int32_t m_nMiddleScroll2 = 2;             // "MiddleScroll2"
    std::int32_t m_nRightTool3 = 0;                // "RightTool3"
    std::int32_t m_nMiddleTool3 = 1;               // "MiddleTool3"
    std::int32_t m_nMiddleScroll3 = 2;             // "MiddleScroll3"
    bool m_bSingleInstance = true;                 // "SingleInstance"
    bool m_bCloseOldFiles = false;                 // "CloseOldFiles"
    bool m_bUseSeriesTemplate = false;             // "UseSeriesTemplate"
    QString m_strSeriesTemplateFile;               // "SeriesTemplateFile"
    bool m_bUseDefaultWindow = false;              // "UseDefaultWindow"
    std::int32_t m_nDefaultLevel = 0;              // "DefaultLevel"
    std::int32_t m_nDefaultWindow = 0;             // "DefaultWindow"
    std::int32_t m_nDefaultFitPolicy = 0;          // "DefaultFitPolicy"
    std::int32_t m_nDefaultRotation = 0;           // "DefaultRotation"
    bool m_bShowDefaultAnnotations = false;        // "ShowDefaultAnnotations"
    std::int32_t m_nDefaultFlipping = 0;           // "DefaultFlipping"
    std::int32_t m_nExtraWinType[4] = {1, 1, 2, 0};               // "ExtraWin%d Type"
    bool m_bShowExtraWindow[4] = {false, false, false, false};    // "Show ExtraWindow%d"
    bool m_bApplyProcessingToAll = false;          // "Apply Processing To All"
    bool m_bApplySelectionToAll = false;           // "Apply Selection To All"
    bool m_bApplyWindowToAll = true;               // "Apply Window To All"
    bool m_bApplyAnnotationsToAll = false;         // "Apply Annotations To All"
    bool m_bApplyZoomToAll = true;                 // "Apply Zoom To All"
    bool m_bApplyPalettesToAll = true;             // "Apply Palettes To All"
    bool m_bShowAnnotationsInUS = false;           // "Show Annotations In US"
    bool m_bUseExtDictionary = false;              // "UseExtDictionary"
    QString m_strExtDictionaryFile;                // "ExtDictionaryFile"
    std::int32_t m_nZoomPolicy = 2;                // "Zoom Policy"
    std::int32_t m_nParaxialDistance = 4;          // "Paraxial Distance"
    std::int32_t m_nParaxialLength = 100;          // "Paraxial Length"
    bool m_bPrintHeader = false;                   // "Print Header"
    QString m_strHeader;                           // "Header"
    bool m_bPrintFooter = false;                   // "Print Footer"
    QString m_strFooter;                           // "Footer"
    bool m_bPrintHeaderDate = false;               // "Print Header Date"
    bool m_bPrintHeaderPageNum = false;            // "Print Header PageNum"
    bool m_bPrintFooterDate = false;               // "Print Footer Date"
    bool m_bPrintFooterPageNum = false;            // "Print Footer PageNum"
    bool m_bUseAsynchronousCStore = true;          // "Use Asynchronous CStore"
    bool m_bUseAsynchronousCMove = true;           // "Use Asynchronous CMove"
    std::int32_t m_nMouseSensitivity = 50;         // "Mouse Sensitivity"
    std::int32_t m_nVideoDriver = 0;               // "Video Driver"
    QString m_strDbFolder;                         // "DB Folder"
    QString m_strNetFolder;                        // "Net Folder"
    bool m_bUseSizesInDicomdir = true;             // "Use Sizes In DICOMDIR"

private:
    template <class Visitor>
    void VisitFields(Visitor&& visit);

    MCProfile& m_profile;
    bool m_bWriteOnDestruction = true;
};

// The one record of the running program; created at start-up, deleted at exit.
extern MCUserOptions* g_pUserOptions;
