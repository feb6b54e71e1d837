// Linked into every test program: the program keeps its settings (the user profile and every
// QSettings of the user scope) in a folder of its own, made before any test reads a profile
// and removed at exit. Programs that ctest runs side by side, and the later stages of a run,
// would otherwise see what another program left in the user's real profile (an Anonymizing
// Options switch left on makes an export ask a question nobody answers).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

struct IsolatedConfig {
    IsolatedConfig()
    {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vltest-config-XXXXXX"));
        if (dir->isValid())
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
    }
    std::unique_ptr<QTemporaryDir> dir;
};

const IsolatedConfig g_isolatedConfig;

}  // namespace
