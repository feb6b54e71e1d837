#include "dicom/uidgen.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// Process-wide; starts at 1.
std::atomic<uint32_t> g_UIDCounter{1};

void PutLE(unsigned char* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The first IPv4 address of an interface that is up and not a loopback, in
// network order. Resolving the host name is no use here: Debian maps it to
// 127.0.1.1 on every machine.
bool FirstNonLoopbackAddress(unsigned char out[4])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        in_addr addr;
        std::memcpy(&addr, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, sizeof addr);
        if ((ntohl(addr.s_addr) >> 24) == 127) continue;
        std::memcpy(out, &addr.s_addr, 4);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

// The machine's identity: a digest of /etc/machine-id (the D-Bus copy as a
// fallback); 0 when neither can be read.
uint32_t MachineIdDigest()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && !id.empty()) {
            const uint32_t crc =
                HostIdCrc32(reinterpret_cast<const unsigned char*>(id.data()), id.size());
            return crc ? crc : 1;
        }
    }
    return 0;
}

// Processor level, revision and type from /proc/cpuinfo (x86 family, model
// and stepping); zero where the kernel reports none.
void ProcessorDescription(uint16_t& level, uint16_t& revision, uint32_t& type)
{
    level = revision = 0;
    type = 0;
    unsigned model = 0, stepping = 0, family = 0;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    int seen = 0;
    while (seen < 3 && std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            if (line.empty()) break;  // end of the first processor
            continue;
        }
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const char* v = line.c_str() + colon + 1;
        while (*v == ' ') ++v;
        unsigned value = 0;
        if (std::from_chars(v, line.c_str() + line.size(), value).ec != std::errc()) continue;
        if (key == "cpu family") family = value, ++seen;
        else if (key == "model") model = value, ++seen;
        else if (key == "stepping") stepping = value, ++seen;
    }
    level = static_cast<uint16_t>(family);
    revision = static_cast<uint16_t>(((model & 0xFF) << 8) | (stepping & 0xFF));
#if defined(__x86_64__)
    type = 8664;
#elif defined(__aarch64__)
    type = 12;
#endif
}

void AppendNumber(char* uid, uint32_t value)
{
    char text[16] = ".";
    const auto r = std::to_chars(text + 1, text + sizeof text - 1, value);
    *r.ptr = '\0';
    AppendUIDComponent(uid, text);
}

uint32_t AbsOfLow32(long long value)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
    return low < 0 ? 0u - static_cast<uint32_t>(low) : static_cast<uint32_t>(low);
}

}  // namespace

uint32_t HostIdCrc32(const unsigned char* data, std::size_t size)
{
    static const auto table = [] {
        struct T { uint32_t v[256]; } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t ComputeHostId()
{
    unsigned char bytes[16] = {};
    if (!FirstNonLoopbackAddress(bytes)) PutLE(bytes, 1, 4);  // 01 00 00 00
    // The machine id takes the place of the system volume's serial number.
    PutLE(bytes + 4, MachineIdDigest(), 4);
    uint16_t level, revision;
    uint32_t type;
    ProcessorDescription(level, revision, type);
    PutLE(bytes + 8, level, 2);
    PutLE(bytes + 10, revision, 2);
    PutLE(bytes + 12, type, 4);
    return HostIdCrc32(bytes, sizeof bytes);
}

void AppendUIDComponent(char* uid, const char* text)
{
    std::size_t len = std::strlen(uid);
    if (len < static_cast<std::size_t>(kMaxUIDLength)) {
        const std::size_t room = kMaxUIDLength - len;
        const std::size_t n = std::min(std::strlen(text), room);
        std::memcpy(uid + len, text, n);
        len += n;
        uid[len] = '\0';
    }
    while (len > 0 && uid[len - 1] == '.') uid[--len] = '\0';
}

void ComposeNumberedUID(char* uid, const char* base, uint32_t number, uint32_t largest)
{
    char suffix[16] = ".";
    *std::to_chars(suffix + 1, suffix + sizeof suffix - 1, number).ptr = '\0';
    char widest[16];
    const std::size_t digits = std::to_chars(widest, widest + sizeof widest, std::max(number, largest)).ptr - widest;
    const std::size_t room = kMaxUIDLength - 1 - digits;
    const std::size_t n = std::min(std::strlen(base), room);
    std::memcpy(uid, base, n);
    uid[n] = '\0';
    AppendUIDComponent(uid, "");   // strips the dots a cut may leave at the end
    AppendUIDComponent(uid, suffix);
}

void GenerateUID(char* buffer, const char* root)
{
    buffer[0] = '\0';
    // Reading the machine's identity for every UID would cost more than making
    // it; the inputs do not change while the program runs.
    static const uint32_t hostId = ComputeHostId();
    const uint32_t n = g_UIDCounter.fetch_add(1, std::memory_order_relaxed);
    AppendUIDComponent(buffer, root ? root : kDefaultUIDRoot);
    AppendNumber(buffer, hostId);
    AppendNumber(buffer, AbsOfLow32(static_cast<long long>(getpid())));
    AppendNumber(buffer, AbsOfLow32(static_cast<long long>(std::time(nullptr))));
    AppendNumber(buffer, n);
}

QString GenerateUIDString(const char* root)
{
    char buffer[kUIDBufferSize];
    GenerateUID(buffer, root);
    return QString::fromLatin1(buffer);
}
