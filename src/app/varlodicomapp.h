#pragma once
// The application object: state every window reads (tools, toggles, font styles), the
// per-user folders, the network identity, the start-up and shut-down of the program.
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/recentfilelist.h"
#include "app/shellinterfaces.h"
#include "app/singleinstance.h"
#include "app/useroptions.h"
#include "app/windowpreset.h"
#include "net/serverlist.h"
#include "net/socketlistener.h"
#include "net/transfervault.h"

class CDicomFile;
class MCCommandLineInfo;
class MCNetReceivedObject;
class MCNetTransfer;
class MCProfile;
class MCSocket;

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

class CVarloDICOMApp {
public:
    CVarloDICOMApp();
    ~CVarloDICOMApp();
    CVarloDICOMApp(const CVarloDICOMApp&) = delete;
    CVarloDICOMApp& operator=(const CVarloDICOMApp&) = delete;

    // The whole run: widget application, InitInstance, event loop, ExitInstance, options
    // written back. Returns the process exit code.
    int Run(int& argc, char** argv);

    // FALSE ends the program without entering the event loop.
    bool InitInstance();
    int ExitInstance();
    // Deletes the options record, which writes every key back (normal end of a run only).
    void WriteBackOptions();
    // Deletes the options record without writing (a run that quits at the single-instance check).
    void DiscardOptions();

    void LoadFontStyles();

    // Command line (the arguments after the program's name).
    void SetArguments(const QStringList& args) { m_arguments = args; }
    const QStringList& Arguments() const { return m_arguments; }
    void ParseCommandLine(MCCommandLineInfo& info);
    // TRUE when this process is to quit: a copy runs and took the hand-over, or "-stop".
    bool HandOverToRunningInstance();
    // Opens what the command line names (after the main frame is shown).
    void DispatchCommandLine(const MCCommandLineInfo& info);
    // The first name of a command line, at start-up or handed over by a second start: a folder
    // becomes the working folder and frame is sent 31120 (the Open Series dialog on it) through
    // its event loop; a DICOMDIR opens in its dialog. False for any other name, which the caller
    // opens as a file.
    bool OpenFolderOrDicomDir(const QString& name, IVLMainFrame* frame);

    // Folders, each with a trailing '/'.
    void SetUpProgramFolders();
    static bool GetLocalAppDataFolder(QString& path);
    QString GetDataFolder() const { return m_strDataFolder; }
    QString GetProgramFolder() const { return m_strProgramFolder; }
    void SetUpDataFolders();
    bool SetUpLocalStoreFolder();
    bool SetUpTransferVaultFolder();
    QString GetLocalStoreFolder();
    QString GetTransferVaultFolder();
    void ChangeLocalStoreFolder(const QString& folder);
    void ChangeTransferVaultFolder(const QString& folder);
    static double GetAvailableMemoryMB();
    // Tests fake the available memory the opening dialogs compare with; null restores.
    static void SetAvailableMemoryMBForTest(std::function<double()> source);
    static bool GetDesktopFolder(QString& path);
    static QString GetDocumentsFolder();

    // Opening: a folder or DICOMDIR series by series, any other file through the document
    // template (none without one). File > Open > Open File... is OnFileOpen.
    MCDocument* OpenDocumentFile(const QString& path);
    void OnFileOpen();
    void ShowOpenDicomDirDialog(const QString& path, bool bNewStyle);
    QString GetWorkingFolder();
    void SetWorkingFolder(const QString& folder);
    // File > Open beyond Open File... and the command line's folder (openmenucommands.cpp).
    void OnOpenDicomdir();
    void OnQuickOpenDicomdir();
    void OnOpenCDRom();
    void OnOpenLargeDataset();
    void OnOpenManySeries();
    void OnOpenSeries();
    void OnSearchFolderForSeries();
    void OnOpenByHeader();
    void OnOpenFromInternet();
    void OnOpenSeriesInWorkingFolder();
    // The DICOMDIR Editor and the dictionary files (filewritecommands.cpp).
    void OnDicomdirEditor();
    // File > New > DICOMDIR... (media/ui/createdicomdir.cpp, registered with the media dialogs).
    void OnCreateDicomdir();
    void OnCreateDictionary();
    void OnEditDictionary();
    void EditDictionaryFile(const QString& path);
    void OnLoadExternalDictionary();
    void OnLoadDefaultDictionary();

    // The network node (netstartup.cpp): handlers, local AE title and port, the listener and its
    // self test; the remote server table from the profile.
    void StartNetwork();
    void EchoSelf();
    void LoadServerList();
    QString GetClientAETitle() const { return m_strLocalAETitle; }
    // The listener stops and its remaining connections are dropped (exit).
    void CloseListener();
    MCTransferVault& TransferVault() { return m_transferVault; }
    // The vault follows the transfer vault folder, and the responder its incoming folder.
    void SyncTransferVault();
    // The four handlers of the network callback table.
    static void OnNetLogText(uint32_t connection, const QString& logText);
    static void OnNetStatusChanged(MCSocket* socket);
    static bool OnNetObjectReceived(MCSocket* connection, uint16_t moveOriginatorMessageId, CDicomFile* dataSet,
                                    const QString& sopInstanceUid, int numberInSeries, MCNetReceivedObject& received,
                                    QString& errorText, MCNetTransfer& transfer);
    static void OnNetConnectionClosed(MCSocket* socket);

    // Application commands: handlers registered by the parts that own them.
    void RegisterCommand(int id, std::function<void()> handler);
    bool OnCommand(int id);
    // True when OnCommand would run a handler for id.
    bool HasCommand(int id) const;
    void OnAppAbout();

    MCProfile& GetProfile();
    // Replaces the profile (tests); the options record must not exist yet.
    void UseProfile(std::unique_ptr<MCProfile> profile);
    MCStartupParts& Parts() { return m_parts; }
    IVLMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    MCSingleInstance& Instance() { return m_instance; }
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
    // The storage responder on m_nLocalPort (its connections file into TransferVault()).
    MCSocketListener m_listener;
    QStringList m_commandSwitches;
    std::vector<MCWindowPreset> WindowPresets;

private:
    bool ProcessShellCommand(const MCCommandLineInfo& info);
    void SetUpFolder(QString& field, QString& optionFolder, const QString& name);
    void ApplyResponderSettings();

    std::unique_ptr<MCProfile> m_profile;
    std::unique_ptr<IVLMainFrame> m_pMainFrame;
    MCStartupParts m_parts;
    bool m_bPartsRegistered = false;
    MCSingleInstance m_instance;
    MCRecentFileList m_recentFiles{6};
    bool m_bRecentFilesRead = false;
    QStringList m_arguments;
    QHash<int, std::function<void()>> m_commands;
    bool m_bStartupOpenSeries = true;
    MCTransferVault m_transferVault;
};

extern CVarloDICOMApp theApp;
// The system temporary folder with a trailing '/'.
extern QString g_szTempFolder;
// Series grouping of folder scans by equal rows and columns (option "Use Sizes In DICOMDIR").
extern bool g_bUseImageSizesInSeries;
// Names the single-instance lock and socket.
extern const QString& g_strInstanceName;
