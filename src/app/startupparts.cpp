// The parts of other subsystems that the application object runs at start-up. Each part
// that is linked into the program sets its entry here; entries left empty are skipped.
#include "app/base/commandregistry.h"
#include "app/filewritecommands.h"
#include "app/launchercommands.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/mdidocument.h"
#include "app/opendocuments.h"
#include "app/base/shellcommands.h"
#include "app/base/shellinterfaces.h"
#include "app/toolcommands.h"
#include "app/varlodicomapp.h"
#include "app/windowpresets.h"
#include "batch/anoncommands.h"
#include "batch/batchjobcommands.h"
#include "batch/changeuids.h"
#include "batch/dlganonymizeforcdr.h"
#include "batch/dlgbatchanonwithtemplate.h"
#include "dicom/dictionary.h"
#include "imgcmd/imgcmd.h"
#include "localdb/ui/dlgquerylocalstore.h"
#include "media/ui/mediadialogs.h"
#include "mpr/secondarywindows.h"
#include "net/ui/dlgnetworkmessage.h"
#include "net/ui/ppnetworksetup.h"
#include "net/ui/dlgquerycstorescp.h"
#include "document/dlglevelwindow.h"
#include "document/dlgpalettes.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "localdb/ui/sendtolocalstore.h"
#include "overlays/overlays.h"
#include "tagedit/comparecommands.h"
#include "tagedit/dictionarycommands.h"
#include "tagedit/multieditcommands.h"
#include "tagedit/tageditcommands.h"
#include "view/folderframe.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlghexviewer.h"
#include "view/varlodicomview.h"
#include "view/viewpanes.h"

void VLRegisterStartupParts(MCStartupParts& parts)
{
    // The built-in dictionary, with the user's dictionary file merged when one is named.
    parts.loadDictionary = [](const QString& file) {
        return file.isEmpty() ? theDicomDictionary.Load() : theDicomDictionary.Load(file);
    };

    // The application's own command handlers.
    VLRegisterToolCommands(VLAppCommands());
    VLRegisterOpenDocumentCommands(VLAppCommands());
    VLRegisterLauncherCommands(VLAppCommands());
    VLRegisterFileWriteCommands(VLAppCommands());
    VLRegisterSendCommands(VLAppCommands());
    VLRegisterLocalStoreCommands(VLAppCommands());
    // Utilities > File HEX Editor...: the HEX Editor in file mode.
    MCDialogFactory& hexEditor = VLLauncherFactories()[vlshell::kCmdFileHexEditor];
    if (!hexEditor)
        hexEditor = [](QWidget* owner) { return std::make_unique<MCDlgHexEditor>(owner, false, true); };
    // Utilities > DICOM Hex Viewer...: no owner, nothing read back.
    MCDialogFactory& hexViewer = VLLauncherFactories()[vlshell::kCmdDicomHexViewer];
    if (!hexViewer) hexViewer = [](QWidget*) { return std::make_unique<MCDlgHexViewer>(); };

    // The document template: the DICOM document, its image view and the ruler frame around it.
    MCDocumentFactories& factories = VLDocumentFactories();
    if (!factories.createDocument) factories.createDocument = [] { return CVarloDICOMDoc::CreateObject(); };
    if (!factories.createView) factories.createView = [] { return CVarloDICOMView::CreateObject(); };
    if (!factories.createRulerFrame) factories.createRulerFrame = [] { return MCFolderFrame::CreateObject(); };
    if (VLDocumentFactories().createDocument)
        parts.createDocTemplate = [] { return std::make_unique<MCDocTemplate>(VLDocumentFactories()); };
    VLRegisterSmallPanes();
    VLRegisterOverlays();
    VLRegisterImageCommands();
    VLRegisterMediaDialogs();
    VLRegisterExportCommands();
    VLRegisterAnonymizeCommands();
    VLRegisterCdrAnonymizer();
    VLRegisterBatchAnonWithTemplate();
    VLRegisterBatchJobCommands();
    parts.loadWindowPresets = [](CVarloDICOMApp&) { LoadWindowPresets(); };
    if (!VLPaneFactories().contains(vlshell::kPaneColorScheme))
        VLPaneFactories()[vlshell::kPaneColorScheme] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgColorScheme(host, parent); },
            [](QWidget* w, MCDocument* d) {
                if (auto* pane = dynamic_cast<MCDlgColorScheme*>(w)) pane->SetDocument(d);
            }};
    if (!VLPaneFactories().contains(vlshell::kPaneLevelWindow))
        VLPaneFactories()[vlshell::kPaneLevelWindow] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgLevelWindow(host, parent); },
            [](QWidget* w, MCDocument* d) {
                if (auto* pane = dynamic_cast<MCDlgLevelWindow*>(w)) pane->SetDocument(d);
            }};
    VLRegisterViewPanes();
    VLRegisterSecondaryWindows();
    // The network node: started after the folders, its server table after it; closed at exit.
    parts.startNetwork = [](CVarloDICOMApp& app) { app.StartNetwork(); };
    parts.loadServerList = [](CVarloDICOMApp& app) { app.LoadServerList(); };
    parts.closeListener = [](CVarloDICOMApp& app) { app.CloseListener(); };
    VLRegisterNetworkDialogs();
    VLRegisterNetworkSetup();
    VLRegisterQueryCStoreSCP();
    VLRegisterLocalStoreQueryDialog();
    VLRegisterCompareCommands();
    VLRegisterDictionaryCommands();
    VLRegisterTagEditCommands();
    VLRegisterMultiEditCommands();
    VLRegisterChangeUIDsCommand();
    parts.createMainFrame = [] { return std::make_unique<CMainFrame>(); };
}
