/*
 * Handlers behind the DICOMDIR editor and dictionary commands, bound to their command ids at the
 * end. Apart from the return to the default dictionary, a handler first asks for a path in a modal
 * file dialog and leaves on Cancel before touching a file. Editing goes through the optional
 * callbacks in VLShellDialogs(), loading goes to the shared theDicomDictionary. A DICOMDIR is read
 * whole, edited in memory and then written back to the path it came from.
 */
#include "app/filewritecommands.h"

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/opendocuments.h"
#include "app/openmenucommands.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/dictionary.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/waitcursor.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kDictionaryFilter = "Dictionary Files (*.dic,*.txt)|*.dic;*.txt||";

namespace {

QString DictionariesFolder()
{
    // The name is appended without a separator, so the data folder must end in '/'. An empty data
    // folder gives an empty result, not the relative "Dictionaries/", which would depend on the
    // process's current folder.
    const QString data = theApp.GetDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("Dictionaries/");
}

}  // namespace

void CVarloDICOMApp::OnDicomdirEditor()
{
    const auto& edit = VLShellDialogs().editDicomDir;
    // Without an editor callback the command ends before a dialog opens; the menu update below
    // disables the item by the same test.
    if (!edit)
        return;
    MCFileDialogSimple dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly, QString::fromLatin1(kDicomDirFilter),
                        VLMainWindow());
    dialog.m_strInitialDir = GetWorkingFolder();
    if (dialog.DoModal() != IDOK)
        return;
    const QString path = dialog.GetPathName();
    CDicomFile file;
    bool read = false;
    {
        // The block confines the wait cursor to the read, so it is gone before a message or the
        // editor appears.
        MCWaitCursor wait;
        read = file.ReadWholeFile(path);
    }
    if (!read) {
        VLShowMessage(QStringLiteral("Invalid DICOMDIR file    "), MCMessageIcon::Error);
        return;
    }
    // A false return from the editor drops the edits: this handler has written nothing to disk so
    // far.
    if (!edit(file, VLMainWindow()))
        return;
    // The two failures are told apart because only a failed backup lets the message promise that
    // nothing was written.
    switch (WriteBackDicomDir(file, path, VLWriteBackHooks())) {
    case MCWriteBackResult::Written:
        break;
    case MCWriteBackResult::BackupFailed:
        VLShowMessage(QStringLiteral("I cannot copy the DICOMDIR to %1.old    \nNothing has been written.").arg(path),
                      MCMessageIcon::Error);
        break;
    case MCWriteBackResult::WriteFailed:
        VLShowMessage(QStringLiteral("I cannot write DICOMDIR    "), MCMessageIcon::Error);
        break;
    }
}

// Does nothing when no callback is set. Both callers test for it earlier, so that no file is asked
// for or created in vain.
void CVarloDICOMApp::EditDictionaryFile(const QString& path)
{
    if (const auto& edit = VLShellDialogs().editDictionary)
        edit(path, VLMainWindow());
}

void CVarloDICOMApp::OnCreateDictionary()
{
    if (!VLShellDialogs().editDictionary)
        return;
    MCFileDialogSimple dialog(false, QStringLiteral("txt"), QString(),
                        MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QString::fromLatin1(kDictionaryFilter), VLMainWindow());
    dialog.m_strTitle = QStringLiteral("Create Dicom Dictionary");
    dialog.m_strInitialDir = DictionariesFolder();
    if (dialog.DoModal() != IDOK)
        return;
    const QString path = dialog.GetPathName();
    // Opened for reading and writing: made when missing, an existing file keeps its lines.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        VLShowMessage(path + QStringLiteral("    \nFile is not created!"), MCMessageIcon::Error);
        return;
    }
    file.close();
    // Write permission is or-ed onto the present flags, which keeps the others as they are.
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    EditDictionaryFile(path);
}

void CVarloDICOMApp::OnEditDictionary()
{
    if (!VLShellDialogs().editDictionary)
        return;
    MCFileDialogSimple dialog(true, QStringLiteral("txt"), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QString::fromLatin1(kDictionaryFilter), VLMainWindow());
    dialog.m_strInitialDir = DictionariesFolder();
    if (dialog.DoModal() == IDOK)
        EditDictionaryFile(dialog.GetPathName());
}

// Leaves the options record alone, so a later OK on the Others page loads the dictionary chosen
// there.
void CVarloDICOMApp::OnLoadExternalDictionary()
{
    MCFileDialogSimple dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly, QString::fromLatin1(kDictionaryFilter),
                        VLMainWindow());
    dialog.m_strInitialDir = DictionariesFolder();
    if (dialog.DoModal() == IDOK)
        theDicomDictionary.Load(dialog.GetPathName());
}

void CVarloDICOMApp::OnLoadDefaultDictionary()
{
    theDicomDictionary.Load();
}

void VLRegisterFileWriteCommands(MCCommandMap& map)
{
    using namespace vlshell;
    map.On(kCmdLoadExternalDictionary, [] { theApp.OnLoadExternalDictionary(); });
    map.On(kCmdLoadDefaultDictionary, [] { theApp.OnLoadDefaultDictionary(); });
    map.On(kCmdDicomDirEditor, [] { theApp.OnDicomdirEditor(); });
    // The update handlers look at the callback each time they run, not at registration, so one
    // installed later still enables its items.
    map.OnUpdate(kCmdDicomDirEditor, [](MCCmdUI& ui) { ui.Enable(bool(VLShellDialogs().editDicomDir)); });
    map.On(kCmdCreateDictionary, [] { theApp.OnCreateDictionary(); });
    map.On(kCmdEditDictionary, [] { theApp.OnEditDictionary(); });
    for (int id : {kCmdCreateDictionary, kCmdEditDictionary})
        map.OnUpdate(id, [](MCCmdUI& ui) { ui.Enable(bool(VLShellDialogs().editDictionary)); });
}
