#pragma once
// What documents, views, dialogs and secondary windows read and ask of the application object:
// the tools and display toggles every window shares, the font styles, the per-user folders, the
// profile, the network identity, the command handlers and the opening of documents.
// CVarloDICOMApp derives from it and installs itself; until then (and in tests that link no
// application) a default object answers as a program without start-up would.
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/recentfilelist.h"
#include "app/base/shellinterfaces.h"
#include "app/base/useroptions.h"
#include "app/base/windowpreset.h"
#include "net/serverlist.h"

class MCDocument;
class MCProfile;
class MCSocketListener;

struct MCAnnotationStyle {
    QString m_strFaceName;
    std::int32_t m_nHeight = 0;
    COLORREF m_crColor = 0;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
};

struct MCMeasurementStyle {
    QString m_strFaceName;
    std::int32_t m_nHeight = 0;
    COLORREF m_crDistanceColor = 0;
    COLORREF m_crAngleColor = 0;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
};

// A fixed-size setting of the tools (m_rcRectangle, m_rcCrop): left and top 0, the width in
// right and the height in bottom, so right() is the width, never QRect's width().
inline QRect FixedSizeRect(int width, int height) { return QRect(QPoint(0, 0), QPoint(width, height)); }

class MCAppShell {
public:
    MCAppShell();
    virtual ~MCAppShell();
    MCAppShell(const MCAppShell&) = delete;
    MCAppShell& operator=(const MCAppShell&) = delete;

    // Folders, each with a trailing '/'.
    QString GetDataFolder() const { return m_strDataFolder; }
    QString GetProgramFolder() const { return m_strProgramFolder; }
    virtual QString GetLocalStoreFolder() { return m_strLocalStoreFolder; }
    static bool GetLocalAppDataFolder(QString& path);
    static bool GetDesktopFolder(QString& path);
    static QString GetDocumentsFolder();
    // The physical memory free for new images, in MB.
    static double GetAvailableMemoryMB();
    // Tests fake the available memory the opening dialogs compare with; null restores.
    static void SetAvailableMemoryMBForTest(std::function<double()> source);
    // The folder the open dialogs start in (the profile's), with a trailing '/'.
    QString GetWorkingFolder();
    void SetWorkingFolder(const QString& folder);

    // Opening: a folder or DICOMDIR series by series, any other file through the document
    // template (none without one).
    virtual MCDocument* OpenDocumentFile(const QString& path);
    virtual void ShowOpenDicomDirDialog(const QString& path, bool bNewStyle);

    // The network node: started again after its settings change, and the server table read.
    virtual void StartNetwork() {}
    virtual void LoadServerList() {}
    QString GetClientAETitle() const { return m_strLocalAETitle; }
    // The storage responder that takes the objects a retrieve sends; null without a network.
    virtual MCSocketListener* Listener() { return nullptr; }

    // Application commands: handlers registered by the parts that own them.
    void RegisterCommand(int id, std::function<void()> handler);
    virtual bool OnCommand(int id);
    // True when OnCommand would run a handler for id.
    virtual bool HasCommand(int id) const;

    MCProfile& GetProfile();
    // Replaces the profile (tests); the options record must not exist yet.
    void UseProfile(std::unique_ptr<MCProfile> profile);
    MCStartupParts& Parts() { return m_parts; }
    // The File menu's recent files (six), read at start-up and written at normal exit.
    MCRecentFileList& RecentFiles() { return m_recentFiles; }

    // Fields read by every window.
    std::unique_ptr<IVLDocTemplate> m_pDocTemplate;
    MCRemoteServer RemoteServerTable[8];
    QString m_strProgramFolder;
    QString m_strDataFolder;
    std::int32_t m_nZoomPolicy = 2;     // 0 none, 1 keep, 2 fit always, 3 enlarge only, 4 shrink only
    std::int32_t m_nCurrentTool = 1;    // 1 Pan Hand
    std::int32_t m_nZoomMode = 0;
    std::int32_t m_nTransformMode = 0;
    std::int32_t m_nCineMode = 0;
    // The tools' fixed sizes (see FixedSizeRect), both zeros at start.
    bool m_bCropFixed = false;
    QRect m_rcCrop = FixedSizeRect(0, 0);
    bool m_bRectangleFixed = false;
    QRect m_rcRectangle = FixedSizeRect(0, 0);
    bool m_bCircleFixed = false;
    std::int32_t m_nCircleRadius = 0;
    bool m_bShowAnnotations = true;
    bool m_bShowTextsAndArrows = true;
    bool m_bShowMeasurements = true;
    bool m_bShowSelections = true;
    bool m_bShowROIs = true;
    bool m_bShowOverlays = true;
    MCAnnotationStyle m_annotationStyle;
    MCMeasurementStyle m_measurementStyle;
    QString m_strLocalStoreFolder;
    QString m_strTransferVaultFolder;
    QString m_strLocalAETitle = QStringLiteral("VARLO1");
    std::int32_t m_nLocalPort = 11112;
    QStringList m_commandSwitches;
    std::vector<MCWindowPreset> WindowPresets;

protected:
    std::unique_ptr<MCProfile> m_profile;
    MCStartupParts m_parts;
    MCRecentFileList m_recentFiles{6};
    QHash<int, std::function<void()>> m_commands;
};

// The installed application; never null (a default object until one is installed).
MCAppShell& AppShell();
// Installs shell (not owned); null restores the default.
void SetAppShell(MCAppShell* shell);
