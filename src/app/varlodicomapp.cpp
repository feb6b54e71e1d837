/*
 * Takes the program from start to exit around the global theApp. Run checks for a display, creates
 * the QApplication, and calls InitInstance, the event loop, ExitInstance and WriteBackOptions in
 * that order. InitInstance reads the options first, because they decide whether this start hands
 * its command line to a running copy and ends, or goes on to build folders, network, document
 * template and main frame. Steps of other subsystems are called through m_parts, where most empty
 * entries are skipped. File names from the command line are opened last, once the main window is
 * shown.
 */
#include "app/varlodicomapp.h"
#include "app/opendocuments.h"
#include "app/frameoptionsbridge.h"
#include "app/imagesethost.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app/aboutdlg.h"
#include "app/base/appmessages.h"
#include "app/base/calculatorlauncher.h"
#include "app/commandline.h"
#include "app/dlgcolors.h"
#include "app/plainmainframe.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "ui/uishell.h"

Q_LOGGING_CATEGORY(lcApp, "vl.app", QtWarningMsg)

// Constructed before theApp, which fills it.
QString g_szTempFolder;
bool g_bUseImageSizesInSeries = false;
const QString& g_strInstanceName = MCSingleInstance::InstanceName();

CVarloDICOMApp theApp;

namespace {

// What the shared dialogs ask of the shell; the main frame's own answers come with it.
class MCAppUiShell : public MCUiShell {
public:
    QWidget* MainWindow() const override
    {
        IVLMainFrame* frame = theApp.GetMainFrame();
        QWidget* w = frame ? frame->GetWindow() : nullptr;
        // A hidden main window counts as none, so callers get null before the window is shown at
        // start-up and during an embedded run.
        return w && w->isVisible() ? w : nullptr;
    }
    bool GetActiveDisplayColor(long value, QRgb* color) const override { return ActiveDisplayColor(value, color); }
    // The leading :: is needed: without it the name would find this member again and the call
    // would recurse without end. The same holds for the size below.
    void ApplyFontFaceForCurrentTool(const QString& face) override { ::ApplyFontFaceForCurrentTool(face); }
    void ApplyFontSizeForCurrentTool(int size) override { ::ApplyFontSizeForCurrentTool(size); }
    bool HasCalculator() const override
    {
        return !MCCalculatorLauncher::FindCalculator(qEnvironmentVariable("PATH")).isEmpty();
    }
    void StartCalculator() override { VLCalculator().Start(); }
};
MCAppUiShell g_appUiShell;

constexpr int kHandOverRetryMs = 5000;      // a running copy may still be starting
constexpr int kHandOverAnswerMs = 120000;   // closing all windows may ask the user

// A local X display ":N" is reachable when its socket accepts a connection.
bool LocalXDisplayReachable(const QByteArray& display)
{
    if (!display.startsWith(':')) return true;   // remote or unusual forms: let the toolkit decide
    QByteArray number = display.mid(1);
    // The screen number is cut off because all screens of a display share one socket: ":0.1" gives
    // "0" and the path /tmp/.X11-unix/X0.
    if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
    bool ok = false;
    number.toInt(&ok);
    if (!ok) return true;
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // When no socket can be made the test says nothing about the display, so the start goes
        // on.
        if (fd < 0) return true;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An offset of 1 leaves the first byte of sun_path zero, which on Linux marks an abstract
        // socket name. Both kinds are tried because a server may listen on just one of them.
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + offset, path.constData(), static_cast<size_t>(path.size()));
        // The length must end exactly with the name, since in an abstract name further zero bytes
        // would count as part of it. For X0 the path has 17 characters, so sun_path uses 18 bytes
        // in the abstract case and 17 in the file case.
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        ::close(fd);
        if (connected) return true;
    }
    return false;
}

// Names the reason when no display can be had, so that the toolkit is not left to abort.
QString MissingDisplayReason(int argc, char** argv)
{
    // Qt lets this argument choose the platform, so the variables below no longer decide and the
    // check is skipped.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return {};
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // Platforms other than xcb and wayland, such as offscreen, are not checked for a display.
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return {};
    if (platform.startsWith("wayland")) return wayland.isEmpty() ? "WAYLAND_DISPLAY is not set" : QString();
    if (display.isEmpty()) {
        // With no platform named, a Wayland display is enough. With xcb named, a missing DISPLAY
        // is reported even when WAYLAND_DISPLAY is set.
        if (platform.isEmpty() && !wayland.isEmpty()) return {};
        return QStringLiteral("DISPLAY is not set");
    }
    if (!LocalXDisplayReachable(display))
        return QStringLiteral("the display \"%1\" does not answer").arg(QString::fromLocal8Bit(display));
    return {};
}

}  // namespace

// Runs while globals are being set up, before main and before any QApplication exists, so only
// calls that need no application object belong here.
CVarloDICOMApp::CVarloDICOMApp()
{
    g_szTempFolder = QDir::tempPath();
    // File names can be appended directly to the folder: "/tmp" becomes "/tmp/".
    if (!g_szTempFolder.endsWith('/')) g_szTempFolder += '/';
    SetAppShell(this);
    VLOpenRoads().openSeriesByIndex = &OpenDicomDirSeriesByIndex;
}

CVarloDICOMApp::~CVarloDICOMApp()
{
    // Does nothing when Run has already written the options, because WriteBackOptions clears the
    // flag and the pointer it tests.
    WriteBackOptions();
}

// Drops the options and the recent files without storing them. With the flag cleared and the
// pointer null, the later WriteBackOptions in Run finds nothing to write.
void CVarloDICOMApp::DiscardOptions()
{
    m_bRecentFilesRead = false;
    if (!g_pUserOptions) return;
    // Must come before the delete, as the destructor would otherwise write every key.
    g_pUserOptions->DiscardOnDestruction();
    delete g_pUserOptions;
    g_pUserOptions = nullptr;
}

// Can be called repeatedly: each half clears its own mark after writing, so a second call stores
// nothing twice. The recent files are written only if they were read, which keeps an unread, empty
// list from replacing the stored one.
void CVarloDICOMApp::WriteBackOptions()
{
    if (m_bRecentFilesRead && m_profile) {
        m_recentFiles.WriteList(*m_profile);
        m_profile->Flush();
        m_bRecentFilesRead = false;
    }
    if (!g_pUserOptions) return;
    delete g_pUserOptions;   // its destructor writes every key
    g_pUserOptions = nullptr;
}

int CVarloDICOMApp::Run(int& argc, char** argv)
{
    const QString reason = MissingDisplayReason(argc, argv);
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "VLViewer: Varlo DICOM Viewer needs a graphical display: %s.\n",
                     reason.toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvenrud"));
    QApplication::setApplicationName(QStringLiteral("Varlo DICOM Viewer"));
    QStringList args;
    // Read after QApplication is constructed, which removes the arguments it recognises from argc
    // and argv. From "-platform xcb a.dcm" only "a.dcm" is left for the program's own parser.
    for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]));
    m_arguments = args;

    int code = 0;
    if (InitInstance()) code = QApplication::exec();
    // Runs after a failed InitInstance too, so it has to cope with a main frame or template that
    // was never created. The options are written after it, so changes made while the windows close
    // are still stored.
    const int exitCode = ExitInstance();
    if (code == 0) code = exitCode;
    WriteBackOptions();
    return code;
}

// Returns false when the event loop must not run: after a hand-over, or when the options, the
// template or the main frame could not be created.
bool CVarloDICOMApp::InitInstance()
{
    if (!m_bPartsRegistered) {
        VLRegisterStartupParts(m_parts);
        m_bPartsRegistered = true;
    }
    // The profile of organisation "Halvenrud"; the recent-file list keeps six entries.
    m_recentFiles.ReadList(GetProfile());
    m_bRecentFilesRead = true;

    try {
        g_pUserOptions = new MCUserOptions(GetProfile());
    } catch (const std::bad_alloc&) {
        VLShowMessage(QStringLiteral("Memory allocation error    "), MCMessageIcon::Error);
        return false;
    }
    m_nZoomPolicy = g_pUserOptions->m_nZoomPolicy;
    g_bUseImageSizesInSeries = g_pUserOptions->m_bUseSizesInDicomdir;
    VLInstallImageSetHost();

    // Decided before the folders, the network node and the windows are set up, so a start that
    // only hands over creates none of them.
    if (g_pUserOptions->m_bSingleInstance && HandOverToRunningInstance()) {
        // This run never started: the options belong to the copy that runs, which writes
        // them at its own exit; writing this run's stale copy would undo its changes.
        DiscardOptions();
        return false;
    }

    SetUpProgramFolders();
    SetUpDataFolders();
    LoadFontStyles();
    if (m_parts.afterLoadFontStyles) m_parts.afterLoadFontStyles(*this);

    if (m_parts.startNetwork) m_parts.startNetwork(*this);
    if (m_parts.loadServerList) m_parts.loadServerList(*this);
    if (m_parts.loadWindowPresets) m_parts.loadWindowPresets(*this);

    if (m_parts.createDocTemplate) {
        m_pDocTemplate = m_parts.createDocTemplate();
        if (!m_pDocTemplate) return false;
    }
    m_pMainFrame = m_parts.createMainFrame ? m_parts.createMainFrame() : std::make_unique<MCPlainMainFrame>();
    if (!m_pMainFrame || !m_pMainFrame->LoadFrame()) return false;
    SetUiShell(&g_appUiShell);

    // A second start finds this copy from here on.
    if (m_instance.HoldsLock()) {
        // Listening begins once the frame is loaded, because the handler passes its commands to
        // the frame; a new start that comes earlier keeps retrying for up to 5000 ms. With the
        // single-instance option off, TryLock is not called, so this copy neither holds the lock
        // nor listens.
        m_instance.Listen([this](int command, const QString& file) {
            if (!m_pMainFrame) return false;
            switch (command) {
            case vlinstance::kActivate:
                m_pMainFrame->BringToFront();
                return true;
            case vlinstance::kOpenFile:
                m_pMainFrame->OpenHandedOverFile(file);
                return true;
            default:
                // kCloseAll (32980) and kExit (57665) are command ids of the frame itself, so they
                // are passed on unchanged.
                return m_pMainFrame->SendCommand(command);
            }
        });
    }
    m_pMainFrame->AddListenerStatusRow();
    m_pMainFrame->EnableFileDrop();

    MCCommandLineInfo info;
    ParseCommandLine(info);
    // Returns before DispatchCommandLine, so such a run opens no files from its command line here.
    if (info.m_bRunEmbedded || info.m_bRunAutomated) {
        qCInfo(lcApp) << "embedded or automated run: the main window stays hidden";
        return true;
    }

    m_pMainFrame->ShowMaximizedAtStartUp();
    qCInfo(lcApp) << "main window shown";
    m_pMainFrame->SetUpExtraWindows();

    DispatchCommandLine(info);
    // Tested after DispatchCommandLine, which clears m_bStartupOpenSeries when the first name is a
    // folder. The folder posts its own open command, and a second one must not follow it.
    if (g_pUserOptions->m_bOpenStudyDlg && m_bStartupOpenSeries)
        m_pMainFrame->PostCommand(vlshell::kCmdOpenSeries);
    if (QWidget* w = m_pMainFrame->GetWindow()) w->setFocus();
    return true;
}

int CVarloDICOMApp::ExitInstance()
{
    // Hand-overs stop first, so none reaches a frame that is being destroyed. The frame goes
    // before the document template it was created after.
    m_instance.StopListening();
    if (m_parts.closeListener) m_parts.closeListener(*this);
    SetUiShell(nullptr);
    m_pMainFrame.reset();
    m_pDocTemplate.reset();
    return 0;
}

void CVarloDICOMApp::LoadFontStyles()
{
    if (!g_pUserOptions) return;
    const MCOptionsFont& a = g_pUserOptions->m_annoFont;
    m_annotationStyle.m_strFaceName = a.m_strFaceName;
    m_annotationStyle.m_nHeight = a.m_nHeight;
    m_annotationStyle.m_crColor = g_pUserOptions->m_crAnnoColor;
    // Weights above 400 count as bold: 700 does, 400 does not.
    m_annotationStyle.m_bBold = a.m_nWeight > 400;
    m_annotationStyle.m_bItalic = a.m_bItalic != 0;
    m_annotationStyle.m_bUnderline = a.m_bUnderline != 0;
    const MCOptionsFont& m = g_pUserOptions->m_measFont;
    m_measurementStyle.m_strFaceName = m.m_strFaceName;
    m_measurementStyle.m_nHeight = m.m_nHeight;
    m_measurementStyle.m_crDistanceColor = g_pUserOptions->m_crDistColor;
    m_measurementStyle.m_crAngleColor = g_pUserOptions->m_crAngleColor;
    m_measurementStyle.m_bBold = m.m_nWeight > 400;
    m_measurementStyle.m_bItalic = m.m_bItalic != 0;
    m_measurementStyle.m_bUnderline = m.m_bUnderline != 0;
    // Called once both styles are filled, so the frame options are not synced from a half-loaded
    // state.
    VLSyncFrameOptions();
}

void CVarloDICOMApp::ParseCommandLine(MCCommandLineInfo& info)
{
    // Parsed once for the hand-over and once for start-up: keep each switch once.
    m_commandSwitches.clear();
    ::ParseCommandLine(m_arguments, info, m_commandSwitches);
}

// Returns true when this run must end and false when it goes on as the running copy. A false
// result comes with the lock tried and, where possible, held, which InitInstance later checks
// before listening.
bool CVarloDICOMApp::HandOverToRunningInstance()
{
    const bool first = m_instance.TryLock();
    MCCommandLineInfo info;
    ParseCommandLine(info);
    const bool stop = HasStopSwitch(m_commandSwitches);
    // No other copy runs, so a stop switch has nothing to stop and this run simply ends; without
    // one it starts normally.
    if (first) return stop;

    QList<MCSingleInstance::Message> messages{{vlinstance::kActivate, {}}};
    // The order counts, since each message is answered before the next is sent. With
    // m_bCloseOldFiles set and one file named, the commands are 1, 32980, 31118; closing after
    // opening would close the new file as well. A stop switch takes the place of the file name.
    if (g_pUserOptions && g_pUserOptions->m_bCloseOldFiles) messages.push_back({vlinstance::kCloseAll, {}});
    if (stop) {
        messages.push_back({vlinstance::kExit, {}});
    } else if (!info.m_strFileName.isEmpty()) {
        // The running copy has its own current folder: send the name made absolute here.
        messages.push_back({vlinstance::kOpenFile, QFileInfo(info.m_strFileName).absoluteFilePath()});
    }
    qCInfo(lcApp) << "handing over to the running copy:" << messages.size() << "message(s)";
    // While waiting for a copy that is still starting, that copy may end instead: then this
    // process takes the lock and starts as the running copy.
    const auto result = MCSingleInstance::SendToRunningCopy(m_instance.ServerName(), messages, kHandOverRetryMs,
                                                            kHandOverAnswerMs, [this] { return m_instance.TryLock(); });
    switch (result) {
    case MCSingleInstance::SendResult::Sent:
        return true;
    // The waiting callback took the lock, so the other copy is gone and this process now holds it.
    // It starts normally unless it was only asked to stop a copy.
    case MCSingleInstance::SendResult::GaveUp:
        return stop;
    case MCSingleInstance::SendResult::NoAnswer:
        VLShowMessage(QStringLiteral("Varlo DICOM Viewer is already running but does not answer.    "),
                      MCMessageIcon::Error);
        // The other copy still holds the lock, so this run ends rather than start a second copy
        // beside it.
        return true;
    }
    return true;
}

// False means that the named file could not be opened; commands other than the three listed count
// as done.
bool CVarloDICOMApp::ProcessShellCommand(const MCCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case MCCommandLineInfo::FileOpen:
    case MCCommandLineInfo::FilePrint:
    case MCCommandLineInfo::FilePrintTo:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    default:
        return true;
    }
}

void CVarloDICOMApp::DispatchCommandLine(const MCCommandLineInfo& info)
{
    const QString& first = info.m_strFileName;
    if (!first.isEmpty()) {
        if (OpenFolderOrDicomDir(first, m_pMainFrame.get())) {
            // The open command for the folder is already posted, so InitInstance must not also
            // post the general Open Series command.
            if (QFileInfo(first).isDir()) m_bStartupOpenSeries = false;
        } else if (!ProcessShellCommand(info)) {
            VLReportCouldNotOpen(first);
        }
    }
    if (info.m_nShellCommand != MCCommandLineInfo::FileOpen) return;
    // A DICOMDIR as second name takes over: the third and fourth names are not looked at.
    if (NamesDicomDir(info.m_strFileName2)) {
        ShowOpenDicomDirDialog(info.m_strFileName2, false);
        return;
    }
    bool any = false;
    for (const QString* name : {&info.m_strFileName2, &info.m_strFileName3, &info.m_strFileName4}) {
        if (name->isEmpty()) continue;
        // Set before the open is tried, so the windows are tiled even if a name fails. A single
        // name on the command line never gets here and is not tiled.
        any = true;
        // A name that cannot be opened is reported and start-up goes on with the rest.
        if (!OpenDocumentFile(*name)) VLReportCouldNotOpen(*name);
    }
    if (any && m_pMainFrame) m_pMainFrame->PostCommand(vlshell::kCmdWindowTileVert);
}

// Returns false only when the name is neither a folder nor a DICOMDIR, leaving it to the caller to
// open as a document. The folder test comes first, so a folder is treated as one whatever its
// name. Without a frame only the working folder changes.
bool CVarloDICOMApp::OpenFolderOrDicomDir(const QString& name, IVLMainFrame* frame)
{
    if (QFileInfo(name).isDir()) {
        SetWorkingFolder(name);
        if (frame) frame->PostCommand(vlshell::kCmdOpenSeriesInWorkingFolder);
        return true;
    }
    if (!NamesDicomDir(name)) return false;
    ShowOpenDicomDirDialog(name, false);
    return true;
}

// OpenDocumentFile and OnFileOpen: opendocuments.cpp.

void CVarloDICOMApp::ShowOpenDicomDirDialog(const QString& path, bool bNewStyle)
{
    qCInfo(lcApp) << "open DICOMDIR" << path;
    if (m_parts.showOpenDicomDirDialog) {
        m_parts.showOpenDicomDirDialog(path, bNewStyle);
        return;
    }
    // No browser in this program yet: the DICOMDIR opens series by series.
    OpenDicomDirWithoutBrowser(path);
}

bool CVarloDICOMApp::OnCommand(int id)
{
    // Registered handlers go first, so the built-in About box is used only when none of them took
    // the command.
    if (MCAppShell::OnCommand(id)) return true;
    if (id == vlshell::kCmdAppAbout) {
        OnAppAbout();
        return true;
    }
    qCInfo(lcApp) << "command" << id << "has no handler in this build";
    return false;
}

bool CVarloDICOMApp::HasCommand(int id) const
{
    // Must accept the same ids as OnCommand: a command handled there directly has to be added here
    // too, or it is reported as missing.
    return MCAppShell::HasCommand(id) || id == vlshell::kCmdAppAbout;
}

void CVarloDICOMApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainFrame ? m_pMainFrame->GetWindow() : nullptr);
    dlg.exec();
}
