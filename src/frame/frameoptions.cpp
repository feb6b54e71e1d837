/*
 * Holds the process-wide display settings and the installed profile reader; the mutex guards the
 * reader, not the settings.
 */
#include "frame/frameoptions.h"
#include <mutex>

namespace {
std::mutex g_readerMutex;
MCProfileStringReader& Reader()
{
    static MCProfileStringReader reader;
    return reader;
}
}  // namespace

MCFrameDisplayOptions& FrameDisplayOptions()
{
    static MCFrameDisplayOptions options;
    return options;
}

void SetFrameProfileReader(MCProfileStringReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    Reader() = std::move(reader);
}

QString ReadFrameProfileString(const QString& section, const QString& key)
{
    MCProfileStringReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerMutex);
        // Copied so that the reader runs without the lock and may itself install another one.
        reader = Reader();
    }
    return reader ? reader(section, key) : QString();
}
