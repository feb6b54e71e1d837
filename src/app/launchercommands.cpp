/*
 * Connects command ids to dialogs through the shared factory table. Registration fills in three
 * factories and then gives each command a handler and an update handler, which look the factory up
 * when they run, so one added to the table later also takes effect. Modal dialogs live for one
 * call; query dialogs stay with the main frame and are found again by object name. The mail and
 * web commands read their address from the profile on every use.
 */
#include "app/launchercommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>

#include "app/base/calculatorlauncher.h"
#include "app/base/commandregistry.h"
#include "app/contactaddresses.h"
#include "app/customizeinfodlg.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/mouseoptionsdlg.h"
#include "app/base/printers.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/sysinfopage.h"
#include "app/varlodicomapp.h"
#include "mpr/comparewindow.h"
#include "ui/pumpmessages.h"

using namespace vlshell;

const std::vector<MCLauncher>& VLModalLaunchers()
{
    // Registration walks this list, so an entry added here gets both its handlers. With false,
    // VLRunLauncher passes a null owner to the factory.
    static const std::vector<MCLauncher> launchers = {
        {kCmdSearchForFiles, true},     {kCmdSearchForTag, true},       {kCmdBatchAnonymize, true},
        {kCmdBatchAnonymizeWithTemplate, true},                         {kCmdBatchConvert, true},
        {kCmdBatchConvertToAvi, true},  {kCmdBatchExportHeaders, true}, {kCmdBatchSaveFrames, true},
        {kCmdAnonymizingOptions, true}, {kCmdCompareFiles, true},       {kCmdFileHexEditor, true},
        {kCmdDicomHexViewer, false},    {kCmdMouseOptions, false},      {kCmdDefaultAnnotations, false},
        {kCmdSystemInfo, false},
    };
    return launchers;
}

namespace {
// An id without an entry yields an empty factory, which converts to false; value() adds nothing to
// the table.
bool HasFactory(int id) { return static_cast<bool>(VLLauncherFactories().value(id)); }

// The object name is the key by which an existing dialog is found. Every id but
// kCmdQueryLocalStore gets "Dialog707", so a further query command needs its own name here.
QString QueryDialogName(int id) { return id == kCmdQueryLocalStore ? QStringLiteral("Dialog717") : QStringLiteral("Dialog707"); }

bool ServerEntryOneComplete()
{
    const MCRemoteServer& s = theApp.RemoteServerTable[0];
    return !s.m_strAETitle.isEmpty() && !s.m_strHost.isEmpty() && s.m_nPort != 0;
}

bool ClipboardHoldsData()
{
    // mimeData() can return null, so the pointer is tested before its formats.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && !data->formats().isEmpty();
}

}  // namespace

void VLRunLauncher(int id)
{
    const MCDialogFactory factory = VLLauncherFactories().value(id);
    if (!factory) return;
    // An id that is not in the list runs with the main frame as owner.
    bool bMainOwner = true;
    for (const MCLauncher& l : VLModalLaunchers())
        if (l.id == id) bMainOwner = l.bMainWindowOwner;
    CMainFrame* main = VLMainFrame();
    std::unique_ptr<QDialog> dialog = factory(bMainOwner ? main : nullptr);
    if (dialog) dialog->exec();
}

QDialog* VLFindQueryDialog(int id)
{
    // Only direct children are searched, which is why VLShowQueryDialog makes the frame the
    // dialog's parent.
    CMainFrame* main = VLMainFrame();
    return main ? main->findChild<QDialog*>(QueryDialogName(id), Qt::FindDirectChildrenOnly) : nullptr;
}

void VLShowQueryDialog(int id)
{
    CMainFrame* main = VLMainFrame();
    if (!main) return;
    QDialog* dialog = VLFindQueryDialog(id);
    if (!dialog) {
        const MCDialogFactory factory = VLLauncherFactories().value(id);
        if (!factory) return;
        PumpMessages();
        std::unique_ptr<QDialog> made = factory(main);
        if (!made) return;
        // Owned by the main frame: it goes with the frame, never after the application.
        if (made->parentWidget() != main) made->setParent(main, made->windowFlags() | Qt::Dialog);
        // Without this name the next call would not find the dialog and would make a second one.
        made->setObjectName(QueryDialogName(id));
        made->setModal(false);
        // The main frame deletes the dialog as its child, so the unique_ptr must give it up.
        dialog = made.release();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QUrl VLMailToUrl(const QString& address)
{
    if (address.isEmpty()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // setPath takes the text as decoded: a question mark in the address stays part of the path and
    // starts no query.
    url.setPath(address);
    return url;
}

bool VLOpenContactMail(const QString& address)
{
    const QUrl url = VLMailToUrl(address);
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString VLSupportMailAddress()
{
    // Trimmed, so an entry of blanks counts as no address.
    return theApp.GetProfile().GetProfileString(QStringLiteral("Settings"), QStringLiteral("Support Mail Address")).trimmed();
}

QString VLProductWebPage()
{
    return theApp.GetProfile().GetProfileString(QStringLiteral("Settings"), QStringLiteral("Product Web Page")).trimmed();
}

bool VLCommandHasAddress(int id)
{
    if (id == kCmdContactByMail)
        return !VLSupportMailAddress().isEmpty();
    if (id == kCmdOpenWebPage)
        return !VLProductWebPage().isEmpty();
    return true;
}

bool VLOpenWebPage(const QString& address)
{
    // Only http and https reach the desktop. An address without a scheme, such as a bare host
    // name, is refused here.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

void VLRegisterLauncherCommands(MCCommandMap& map)
{
    // A factory already in the table is kept; these three are only defaults. Each reference is
    // finished with before the next lookup, which may insert an entry.
    MCDialogFactory& sheet = VLLauncherFactories()[kCmdSystemInfo];
    if (!sheet) sheet = [](QWidget* owner) { return VLCreateSystemInfoSheet(owner); };
    MCDialogFactory& mouse = VLLauncherFactories()[kCmdMouseOptions];
    if (!mouse) mouse = [](QWidget* owner) { return std::make_unique<MCDlgMouseOptions>(owner); };
    MCDialogFactory& details = VLLauncherFactories()[kCmdDefaultAnnotations];
    if (!details) details = [](QWidget* owner) { return std::make_unique<MCDlgCustomizeInfo>(owner); };

    for (const MCLauncher& l : VLModalLaunchers()) {
        const int id = l.id;
        map.On(id, [id] { VLRunLauncher(id); });
        map.OnUpdate(id, [id](MCCmdUI& ui) { ui.Enable(HasFactory(id)); });
    }
    map.On(kCmdQueryLocalStore, [] { VLShowQueryDialog(kCmdQueryLocalStore); });
    map.OnUpdate(kCmdQueryLocalStore, [](MCCmdUI& ui) { ui.Enable(HasFactory(kCmdQueryLocalStore)); });
    map.On(kCmdQueryCStoreScp, [] { VLShowQueryDialog(kCmdQueryCStoreScp); });
    // This query also needs the first server entry complete: title, host and a port other than 0.
    map.OnUpdate(kCmdQueryCStoreScp,
                 [](MCCmdUI& ui) { ui.Enable(HasFactory(kCmdQueryCStoreScp) && ServerEntryOneComplete()); });

    map.On(kCmdEmptyClipboard, [] {
        // Tested again here, because the clipboard can change after the last update of the
        // command's state.
        if (ClipboardHoldsData()) QGuiApplication::clipboard()->clear();
    });
    map.OnUpdate(kCmdEmptyClipboard, [](MCCmdUI& ui) { ui.Enable(ClipboardHoldsData()); });

    map.On(kCmdCalculator, [] { VLCalculator().Start(); });
    map.OnUpdate(kCmdCalculator, [](MCCmdUI& ui) { ui.SetCheck(VLCalculator().IsRunning()); });

    map.On(kCmdFilePrintSetup, [] { VLRunPrintSetup(VLMainFrame()); });

    map.On(kCmdContactByMail, [] { VLOpenContactMail(VLSupportMailAddress()); });
    map.OnUpdate(kCmdContactByMail, [](MCCmdUI& ui) { ui.Enable(!VLSupportMailAddress().isEmpty()); });
    map.On(kCmdOpenWebPage, [] { VLOpenWebPage(VLProductWebPage()); });
    map.OnUpdate(kCmdOpenWebPage, [](MCCmdUI& ui) { ui.Enable(!VLProductWebPage().isEmpty()); });

    VLInstallWheelRedirect();
}
