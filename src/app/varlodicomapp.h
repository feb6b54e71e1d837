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

#include "app/base/appshell.h"
#include "app/base/recentfilelist.h"
#include "app/base/shellinterfaces.h"
#include "app/singleinstance.h"
#include "app/base/useroptions.h"
#include "app/base/windowpreset.h"
#include "net/serverlist.h"
#include "net/socketlistener.h"
#include "net/transfervault.h"

class CDicomFile;
class MCCommandLineInfo;
class MCNetReceivedObject;
class MCNetTransfer;
class MCProfile;
class MCSocket;

class CVarloDICOMApp : public MCAppShell {
public:
    CVarloDICOMApp();
    ~CVarloDICOMApp() override;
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
    void SetUpDataFolders();
    QString GetLocalStoreFolder() override;
    bool SetUpLocalStoreFolder();
    bool SetUpTransferVaultFolder();
    QString GetTransferVaultFolder();
    void ChangeLocalStoreFolder(const QString& folder);
    void ChangeTransferVaultFolder(const QString& folder);

    // Opening: a folder or DICOMDIR series by series, any other file through the document
    // template (none without one). File > Open > Open File... is OnFileOpen.
    MCDocument* OpenDocumentFile(const QString& path) override;
    void OnFileOpen();
    void ShowOpenDicomDirDialog(const QString& path, bool bNewStyle) override;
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
    void OnCreateDictionary();
    void OnEditDictionary();
    void EditDictionaryFile(const QString& path);
    void OnLoadExternalDictionary();
    void OnLoadDefaultDictionary();

    // The network node (netstartup.cpp): handlers, local AE title and port, the listener and its
    // self test; the remote server table from the profile.
    void StartNetwork() override;
    void EchoSelf();
    void LoadServerList() override;
    MCSocketListener* Listener() override { return &m_listener; }
    // The listener stops and its remaining connections are dropped (exit).
    void CloseListener();
    MCTransferVault& TransferVault() { return m_transferVault; }
    // The vault follows the transfer vault folder, and the responder its incoming folder.
    void SyncTransferVault();
    // The four handlers of the network callback table.
    static void OnNetLogText(uint32_t connection, const QString& lines, bool fromStart);
    static void OnNetStatusChanged(MCSocket* socket);
    static bool OnNetObjectReceived(MCSocket* connection, uint16_t moveOriginatorMessageId, CDicomFile* dataSet,
                                    const QString& sopInstanceUid, int numberInSeries, MCNetReceivedObject& received,
                                    QString& errorText, MCNetTransfer& transfer);
    static void OnNetConnectionClosed(MCSocket* socket);

    // Application commands: handlers registered by the parts that own them.
    bool OnCommand(int id) override;
    bool HasCommand(int id) const override;
    void OnAppAbout();

    IVLMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    MCSingleInstance& Instance() { return m_instance; }

    // The storage responder on m_nLocalPort (its connections file into TransferVault()).
    MCSocketListener m_listener;

private:
    bool ProcessShellCommand(const MCCommandLineInfo& info);
    void SetUpFolder(QString& field, QString& optionFolder, const QString& name);
    void ApplyResponderSettings();

    std::unique_ptr<IVLMainFrame> m_pMainFrame;
    bool m_bPartsRegistered = false;
    MCSingleInstance m_instance;
    bool m_bRecentFilesRead = false;
    QStringList m_arguments;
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
