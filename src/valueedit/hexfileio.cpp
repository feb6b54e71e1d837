#include "valueedit/hexfileio.h"

#include "platform/memory.h"
#include "platform/replacefile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapping {
    uint64_t length;   // the bytes still mapped from the block's start
    QString path;
};

std::mutex g_mappingsLock;
std::map<const uint8_t*, Mapping> g_mappings;

const uint64_t g_pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
uint64_t PageRoundUp(uint64_t n) { return (n + g_pageSize - 1) / g_pageSize * g_pageSize; }

// Another program may shorten a file while it is mapped, and touching a page past its new end
// raises SIGBUS. Such a page of a hex mapping is replaced by a page of zeros, as a file that
// shrank while it was read shows zeros, so that the editor goes on instead of dying. The
// handler reads these slots only (no lock, nothing allocated); other faults go to the handler
// that was there before.
constexpr int kGuardSlots = 32;
std::atomic<uintptr_t> g_guardStart[kGuardSlots];
std::atomic<uintptr_t> g_guardEnd[kGuardSlots];
struct sigaction g_previousBus;

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < kGuardSlots; ++i) {
        const uintptr_t start = g_guardStart[i].load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= g_guardEnd[i].load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
        if (::mmap(page, g_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return;
    }
    if ((g_previousBus.sa_flags & SA_SIGINFO) && g_previousBus.sa_sigaction) {
        g_previousBus.sa_sigaction(signal, info, context);
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
        g_previousBus.sa_handler(signal);
    } else {
        // The default action: the faulting access runs again and ends the program as it would have.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

bool InstallBusGuard()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previousBus) == 0;
    }();
    return installed;
}

// A slot guarding start..start + length, or -1 when all are taken.
int Guard(const uint8_t* start, uint64_t length)
{
    const auto s = reinterpret_cast<uintptr_t>(start);
    for (int i = 0; i < kGuardSlots; ++i) {
        uintptr_t free = 0;
        if (g_guardStart[i].load(std::memory_order_relaxed) == 0) {
            g_guardEnd[i].store(s + PageRoundUp(length), std::memory_order_release);
            if (g_guardStart[i].compare_exchange_strong(free, s, std::memory_order_acq_rel)) return i;
        }
    }
    return -1;
}

void Unguard(const uint8_t* start)
{
    const auto s = reinterpret_cast<uintptr_t>(start);
    for (int i = 0; i < kGuardSlots; ++i)
        if (g_guardStart[i].load(std::memory_order_acquire) == s) g_guardStart[i].store(0, std::memory_order_release);
}

// A private writable mapping of the open file, registered as a hex block; null when the file
// cannot be mapped (a pipe, a special file), the mapping is refused or it cannot be guarded.
uint8_t* MapFile(int fd, uint64_t length, const QString& path)
{
    if (!InstallBusGuard()) return nullptr;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* block = static_cast<uint8_t*>(p);
    if (Guard(block, length) < 0) {
        ::munmap(p, length);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mappingsLock);
    g_mappings[block] = Mapping{length, path};
    return block;
}

// Reads the whole file into a VLAlloc block, for files that cannot be mapped.
MCHexFileRead ReadWhole(QFile& file, uint64_t length)
{
    MCHexFileRead result;
    auto* block = FitsInMemoryTwice(length) ? static_cast<uint8_t*>(VLAlloc(length)) : nullptr;
    if (!block) {
        result.status = MCHexFileStatus::TooLarge;
        return result;
    }
    uint64_t done = 0;
    while (done < length) {
        const qint64 n = file.read(reinterpret_cast<char*>(block) + done,
                                   static_cast<qint64>(std::min<uint64_t>(length - done, 64u << 20)));
        if (n < 0) {
            VLFree(block);
            result.status = MCHexFileStatus::ReadFailed;
            return result;
        }
        if (n == 0) break;   // the file shrank while it was read: the rest stays zero
        done += static_cast<uint64_t>(n);
    }
    if (done < length) std::memset(block + done, 0, length - done);
    result.status = MCHexFileStatus::Loaded;
    result.data = block;
    result.length = length;
    return result;
}

}  // namespace

bool FitsInMemoryTwice(uint64_t length)
{
    return length <= VLAvailableMemoryBytes() / 2 && length <= static_cast<uint64_t>(PTRDIFF_MAX) / 2;
}

MCHexFileRead ReadFileForHexEditor(const QString& path)
{
    MCHexFileRead result;
    if (!QFileInfo::exists(path)) {
        result.status = MCHexFileStatus::Missing;
        return result;
    }
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.status = MCHexFileStatus::CannotOpen;
        return result;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        result.status = MCHexFileStatus::Empty;
        return result;
    }
    const auto length = static_cast<uint64_t>(size);
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadWhole(file, length);
    // Only the pages shown or edited come into memory, but an edit may copy all of them (a
    // deletion near the start moves every later byte), so the file must fit once.
    if (length > VLAvailableMemoryBytes() || length > static_cast<uint64_t>(PTRDIFF_MAX) / 2) {
        result.status = MCHexFileStatus::TooLarge;
        return result;
    }
    uint8_t* block = MapFile(file.handle(), length, path);
    if (!block) return ReadWhole(file, length);
    result.status = MCHexFileStatus::Loaded;
    result.data = block;
    result.length = length;
    return result;
}

QString HexMappedFile(const uint8_t* block)
{
    std::lock_guard<std::mutex> lock(g_mappingsLock);
    const auto it = g_mappings.find(block);
    return it == g_mappings.end() ? QString() : it->second.path;
}

void HexFreeBlock(uint8_t* block)
{
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(g_mappingsLock);
        const auto it = g_mappings.find(block);
        if (it != g_mappings.end()) {
            Unguard(block);
            if (it->second.length) ::munmap(block, it->second.length);
            g_mappings.erase(it);
            return;
        }
    }
    VLFree(block);
}

uint8_t* HexReallocBlock(uint8_t* block, uint64_t length)
{
    uint64_t mapped = 0;
    {
        std::lock_guard<std::mutex> lock(g_mappingsLock);
        const auto it = g_mappings.find(block);
        if (it == g_mappings.end()) return static_cast<uint8_t*>(VLRealloc(block, length));
        mapped = it->second.length;
        if (length == 0) {
            Unguard(block);
            ::munmap(block, mapped);
            g_mappings.erase(it);
            return nullptr;
        }
        if (length <= mapped) {
            // The pages past the new end are let go; the block keeps its address.
            const uint64_t keep = PageRoundUp(length);
            if (keep < mapped && ::munmap(block + keep, mapped - keep) == 0) it->second.length = keep;
            return block;
        }
    }
    if (length > VLAvailableMemoryBytes()) return nullptr;
    auto* grown = static_cast<uint8_t*>(VLAlloc(length));
    if (!grown) return nullptr;
    // A piece at a time, each piece let go once copied: the bytes are never resident twice.
    const uint64_t piece = PageRoundUp(64u << 20);
    for (uint64_t done = 0; done < mapped; done += piece) {
        const uint64_t n = std::min(piece, mapped - done);
        std::memcpy(grown + done, block + done, n);
        ::munmap(block + done, n);
    }
    Unguard(block);
    std::lock_guard<std::mutex> lock(g_mappingsLock);
    g_mappings.erase(block);
    return grown;
}

bool WriteFileFromHexEditor(const QString& path, const uint8_t* data, uint64_t length)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), data ? static_cast<qsizetype>(length) : 0);
    if (!WriteFileReplacing(path, bytes)) return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return true;
}
