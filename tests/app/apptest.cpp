/*
 * Gives the application shell tests a private user environment and runs the built viewer inside it
 * as a separate process. ScratchHome redirects this process's own variables and also builds the
 * environment handed to children, so both sides resolve the same folders. ViewerProcess starts the
 * program with that environment, and the two helpers at the end find a running copy through its
 * socket or stop it with a second run. A ScratchHome must therefore exist first and outlive the
 * processes started from it.
 */
#include "apptest.h"
#include "support/qtapptest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "app/singleinstance.h"

#include <pwd.h>
#include <unistd.h>

// The tests run the shell headless, whatever the calling environment says.
[[maybe_unused]] static const bool vl_offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
// QApplication picks its platform plugin when constructed, so the variable set above has to be in
// place by then.
VL_WIDGET_TEST_APPLICATION("test_app");

namespace {

// The index into this table is also the index into m_had and m_saved, so a new name means resizing
// those arrays and the loops as well.
const char* const kVars[5] = {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"};

}  // namespace

namespace apptest {

ScratchHome::ScratchHome()
{
    QDir().mkpath(home());
    QDir().mkpath(runtime());
    QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < 5; ++i) {
        // qgetenv returns an empty array for both an unset and an empty variable; this flag lets
        // the destructor tell them apart.
        m_had[i] = qEnvironmentVariableIsSet(kVars[i]);
        m_saved[i] = qgetenv(kVars[i]);
    }
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime().toLocal8Bit());
    // With these unset, the XDG defaults fall back to folders below HOME, such as .config, which
    // is where iniFile() looks.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
}

ScratchHome::~ScratchHome()
{
    for (int i = 0; i < 5; ++i) {
        if (m_had[i])
            qputenv(kVars[i], m_saved[i]);
        else
            qunsetenv(kVars[i]);
    }
}

QProcessEnvironment ScratchHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home());
    env.insert("XDG_RUNTIME_DIR", runtime());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) env.remove(v);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VL_MESSAGES_TO_STDERR", "1");
    env.insert("QT_LOGGING_RULES", "vl.app*.info=true");
    return env;
}

QString ViewerPath()
{
    // The test program lives in <build>/tests, the viewer in <build>/src/app.
    for (const char* rel : {"/../src/app/VLViewer", "/../../src/app/VLViewer"}) {
        const QFileInfo f(QCoreApplication::applicationDirPath() + rel);
        if (f.isExecutable()) return f.canonicalFilePath();
    }
    return {};
}

ViewerProcess::ViewerProcess(const ScratchHome& home, const QStringList& args, const QString& workDir,
                             const QProcessEnvironment* env)
{
    m_proc.setProcessEnvironment(env ? *env : home.environment());
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.setWorkingDirectory(workDir.isEmpty() ? home.path() : workDir);
    m_proc.start(ViewerPath(), args);
    m_proc.waitForStarted(10000);
}

ViewerProcess::~ViewerProcess()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
}

bool ViewerProcess::waitFinished(int ms)
{
    // QProcess::waitForFinished returns false for a process that has already ended, so that case
    // is answered here.
    if (m_proc.state() == QProcess::NotRunning) return true;
    return m_proc.waitForFinished(ms);
}

QString ViewerProcess::output()
{
    // readAll drains the process buffer; collecting in m_out lets every call return the full text
    // so far.
    m_out += QString::fromLocal8Bit(m_proc.readAll());
    return m_out;
}

void ViewerProcess::kill()
{
    m_proc.kill();
    m_proc.waitForFinished(5000);
}

bool WaitForListening(const ScratchHome& home, int ms)
{
    // This process's environment points at home's runtime folder, and the copy shares its display.
    const QString socket = home.runtime() + '/' + QFileInfo(MCSingleInstance().ServerName()).fileName();
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(socket)) return true;
        QThread::msleep(50);
    }
    return false;
}

bool StopRunningCopy(const ScratchHome& home, int ms)
{
    // On a timeout the destructor of stop kills only this helper run, not the copy it was asked to
    // end.
    ViewerProcess stop(home, {"-stop"});
    return stop.waitFinished(ms) && stop.normalExit() && stop.exitCode() == 0;
}

}  // namespace apptest
