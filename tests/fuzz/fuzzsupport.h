#pragma once
// What the fuzz targets share: a scratch folder of their own process, where the
// input is put as a file for the path-based readers, and a check that stops
// the run loudly so libFuzzer records the input.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vlfuzz {

// One folder per process (libFuzzer's fork and job modes start several),
// removed at exit.
inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vlfuzz-XXXXXX";
        if (!mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return templ;
    }();
    return folder;
}

inline QString ScratchPath(const char* name)
{
    return QString::fromStdString(ScratchFolder() + '/' + name);
}

// Writes the input as the file name in the scratch folder; its path.
inline QString PutInput(const uint8_t* data, size_t size, const char* name)
{
    const std::string path = ScratchFolder() + '/' + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return QString::fromStdString(path);
}

// A broken promise of the code under test: reported as a crash with its input.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "vlfuzz: %s\n", what);
    std::abort();
}

}  // namespace vlfuzz
