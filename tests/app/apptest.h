#pragma once
// Shared pieces of the application shell tests: a profile and user folders of their own,
// and the built program run as a separate process with a private environment.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/varlodicomapp.h"
#include "support/testsupport.h"

namespace apptest {

// Puts the program's application object back as the application shell when it goes. A test's own
// CVarloDICOMApp installs itself as the shell and would leave it pointing at a destroyed object for
// every later test of the program: declare this before that object.
struct RestoreAppShell {
    RestoreAppShell() = default;
    RestoreAppShell(const RestoreAppShell&) = delete;
    RestoreAppShell& operator=(const RestoreAppShell&) = delete;
    ~RestoreAppShell() { SetAppShell(&theApp); }
};

// A scratch home: HOME, the XDG folders and a runtime folder (mode 0700) inside one ScratchDir.
// While it lives, this process's environment points at it too.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    QString home() const { return m_dir.path() + "/home"; }
    QString runtime() const { return m_dir.path() + "/run"; }
    QString iniFile() const { return home() + "/.config/Halvenrud/Varlo DICOM Viewer.ini"; }
    QString dataFolder() const { return home() + "/.local/share/Varlo DICOM Viewer/"; }
    QString documents() const { return home() + "/Documents/"; }
    QString path() const { return m_dir.path(); }
    QProcessEnvironment environment() const;

private:
    vltest::ScratchDir m_dir;
    QByteArray m_saved[5];
    bool m_had[5] = {};
};

QString ViewerPath();

// One run of the built program, its output collected.
class ViewerProcess {
public:
    ViewerProcess(const ScratchHome& home, const QStringList& args, const QString& workDir = QString(),
                  const QProcessEnvironment* env = nullptr);
    ~ViewerProcess();
    bool waitFinished(int ms);
    int exitCode() const { return m_proc.exitCode(); }
    bool normalExit() const { return m_proc.exitStatus() == QProcess::NormalExit; }
    QString output();   // standard error and output so far
    void kill();
    qint64 pid() const { return m_proc.processId(); }

private:
    QProcess m_proc;
    QString m_out;
};

// Waits until the running copy of home accepts hand-overs (its socket exists).
bool WaitForListening(const ScratchHome& home, int ms);
// Runs the program with "-stop" and waits for it.
bool StopRunningCopy(const ScratchHome& home, int ms = 20000);

}  // namespace apptest
