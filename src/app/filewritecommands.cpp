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
#include "media/ui/filedialog.h"
#include "ui/dialogids.h"
#include "ui/waitcursor.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kDictionaryFilter = "Dictionary Files (*.dic,*.txt)|*.dic;*.txt||";

namespace {

Q_LOGGING_CATEGORY(lcFileWrite, "vl.app.filewrite")

// Writes the whole file into stream; false at the first failure.
bool WriteDicomDirStream(CDicomHeader& data, std::FILE* stream, const MCWriteBackHooks& hooks)
{
    static const char preamble[128] = {};
    if (std::fwrite(preamble, 1, sizeof preamble, stream) != sizeof preamble || std::fwrite("DICM", 1, 4, stream) != 4)
        return false;
    // The meta group is always explicit VR little endian, whatever the data set's encoding.
    if (!data.WriteFileMetaGroup(stream))
        return false;
    for (size_t i = 0; i < data.size(); ++i) {
        CDicomTag* element = data[i];
        if (!element || element->m_nGroup == 0x0002)
            continue;
        const bool ok = hooks.writeElement ? hooks.writeElement(data, stream, element) : data.WriteElement(stream, element);
        if (!ok)
            return false;
    }
    // On the disk before it replaces the file.
    return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

QString DictionariesFolder()
{
    const QString data = theApp.GetDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("Dictionaries/");
}

}  // namespace

MCWriteBackHooks& VLWriteBackHooks()
{
    static MCWriteBackHooks hooks;
    return hooks;
}

MCWriteBackResult WriteBackDicomDir(CDicomHeader& data, const QString& path, const MCWriteBackHooks& hooks)
{
    const QFileInfo info(path);
    const QString backup = path + QStringLiteral(".old");
    if (info.exists() && !QFileInfo::exists(backup)) {
        const bool copied = hooks.copyFile ? hooks.copyFile(path, backup) : QFile::copy(path, backup);
        if (!copied) {
            qCWarning(lcFileWrite) << "no backup" << backup;
            return MCWriteBackResult::BackupFailed;
        }
    }
    // A link is written through to the file it names.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (target.isEmpty())
        return MCWriteBackResult::WriteFailed;
    const QFileInfo targetInfo(target);
    QByteArray temporary = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName())
                         + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return MCWriteBackResult::WriteFailed;
    // Writable, with the mode of the file it replaces.
    struct stat st {};
    mode_t mode = 0644;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    ::fchmod(fd, mode | S_IWUSR);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        ::unlink(temporary.constData());
        return MCWriteBackResult::WriteFailed;
    }
    bool ok = WriteDicomDirStream(data, stream, hooks);
    ok = std::fclose(stream) == 0 && ok;
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        return MCWriteBackResult::WriteFailed;
    }
    return MCWriteBackResult::Written;
}

void CVarloDICOMApp::OnDicomdirEditor()
{
    const auto& edit = VLShellDialogs().editDicomDir;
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
        MCWaitCursor wait;
        read = file.ReadWholeFile(path);
    }
    if (!read) {
        VLShowMessage(QStringLiteral("Invalid DICOMDIR file    "), MCMessageIcon::Error);
        return;
    }
    if (!edit(file, VLMainWindow()))
        return;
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
    map.OnUpdate(kCmdDicomDirEditor, [](MCCmdUI& ui) { ui.Enable(bool(VLShellDialogs().editDicomDir)); });
    map.On(kCmdCreateDictionary, [] { theApp.OnCreateDictionary(); });
    map.On(kCmdEditDictionary, [] { theApp.OnEditDictionary(); });
    for (int id : {kCmdCreateDictionary, kCmdEditDictionary})
        map.OnUpdate(id, [](MCCmdUI& ui) { ui.Enable(bool(VLShellDialogs().editDictionary)); });
}
