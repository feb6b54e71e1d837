#pragma once
// What the network benchmarks share that time the running program: a scratch home with the
// program's profile (this node's title and port, one known node), the peers' environment, and
// the ratio of medians over every run.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "support/testsupport.h"

// dcmtk's tools as they are best run: without Nagle's algorithm their answers do not wait for
// delayed acknowledgements (some 40 ms per object).
inline QProcessEnvironment NoDelayEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TCP_NODELAY"), QStringLiteral("1"));
    return env;
}

inline int FreeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Runs of each figure: VL_BENCH_RUNS, else fallback.
inline int BenchRuns(int fallback)
{
    return qEnvironmentVariableIsSet("VL_BENCH_RUNS") ? std::max(1, qEnvironmentVariableIntValue("VL_BENCH_RUNS"))
                                                      : fallback;
}

// Points HOME, the runtime folder and the temporary folder at home and gives the program a
// profile there: this node as title on port, server1 as the first remote node. Call before
// the application object and InitInstance.
inline bool PrepareProgramHome(const vltest::ScratchDir& home, const QString& title, int port, const QString& server1)
{
    const QString h = home.path();
    for (const char* sub : {"/.config", "/.local/share", "/Documents", "/run", "/tmp"})
        QDir().mkpath(h + QLatin1String(sub));
    QFile::setPermissions(h + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(h));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(h + "/run"));
    qputenv("TMPDIR", QFile::encodeName(h + "/tmp"));
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) qunsetenv(v);
    auto profile = std::make_unique<MCProfile>(h + "/.config/Halvenrud/Varlo DICOM Viewer.ini");
    profile->WriteProfileString("Network", "Client AE Title", title);
    profile->WriteProfileInt("Network", "Client Port", port);
    profile->WriteProfileString("Network", "Server1", server1);
    if (!profile->Flush()) return false;
    theApp.UseProfile(std::move(profile));
    return true;
}

