/*
 * Writes one object received over the network to a temporary DICOM file and checks its structure
 * once it is complete. Begin creates the file with its preamble and meta group, Append adds the
 * data set bytes as they arrive, and Finish closes the file; StructureError then reads it back. A
 * failure in the first three steps deletes the file and marks the object failed, so Append and
 * Finish return false until Begin starts afresh. While the path is set the object owns the file,
 * and deletes it when destroyed or reused.
 */
#include "net/receivedobject.h"

#include "net/netpdu.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// The implementation our file writer names in the meta groups it builds.
constexpr char kImplementationClassUID[] = "1.2.276.0.7230010.3.0.3.5.4";
constexpr char kImplementationVersionName[] = "HALVENRUD_200803";

// Free space is looked at again after this many bytes, not on every PDV.
constexpr uint64_t kSpaceCheckInterval = uint64_t(8) << 20;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An explicit VR little-endian meta element with a short header, padded to even length.
void PutText(std::vector<uint8_t>& out, uint16_t element, const char* vr, QByteArray value, char pad)
{
    if (value.size() % 2)
        value.append(pad);
    Put16(out, 0x0002);
    Put16(out, element);
    out.push_back(uint8_t(vr[0]));
    out.push_back(uint8_t(vr[1]));
    // The length includes the pad: a 17-byte UID is stored as 18, and with its 8-byte header the
    // element takes 26.
    Put16(out, uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

std::vector<uint8_t> FileHeader(const QString& sopClass, const QString& sopInstance, const QString& syntax,
                                const QString& sourceAE)
{
    // The group is built first because its byte count must be written ahead of it. It is explicit
    // VR little-endian whatever the data set's own syntax.
    std::vector<uint8_t> group;
    Put16(group, 0x0002);
    Put16(group, 0x0001);
    // OB has the long header: two reserved bytes, then a 32-bit length.
    group.insert(group.end(), {'O', 'B', 0, 0});
    Put32(group, 2);
    group.insert(group.end(), {0x00, 0x01});
    PutText(group, 0x0002, "UI", NetTextBytes(sopClass), 0);
    PutText(group, 0x0003, "UI", NetTextBytes(sopInstance), 0);
    PutText(group, 0x0010, "UI", NetTextBytes(syntax), 0);
    PutText(group, 0x0012, "UI", kImplementationClassUID, 0);
    PutText(group, 0x0013, "SH", kImplementationVersionName, ' ');
    if (!sourceAE.isEmpty())
        PutText(group, 0x0016, "AE", NetTextBytes(sourceAE), ' ');

    std::vector<uint8_t> out(128, 0);
    out.insert(out.end(), {'D', 'I', 'C', 'M'});
    Put16(out, 0x0002);
    Put16(out, 0x0000);
    out.insert(out.end(), {'U', 'L'});
    Put16(out, 4);
    // Counts the bytes after this element. The data set therefore starts at 128 + 4 + 12 plus the
    // group's size, which is 344 for a group of 200 bytes.
    Put32(out, uint32_t(group.size()));
    out.insert(out.end(), group.begin(), group.end());
    return out;
}

// Bytes the folder's file system still offers this user; the largest value when unknown.
uint64_t FreeBytes(const QString& folder)
{
    struct statvfs info {};
    // An unknown amount counts as plenty, so a failed query does not refuse an object; a disk that
    // is really full shows up when writing.
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return UINT64_MAX;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

// Reads a file by position through a window, so that walking a data set's element headers
// costs a read per window, not per element.
class WindowReader {
public:
    explicit WindowReader(int fd) : m_fd(fd), m_window(64 * 1024) {}
    // n must not exceed the 64 KiB window; the walk asks for 8 or 12 bytes. A miss reloads the
    // window from the wanted position, so a header that straddles the old window's end is read
    // whole. False on a read error or when the file ends before n bytes.
    bool Read(uint64_t at, uint8_t* out, std::size_t n)
    {
        if (at < m_start || at + n > m_start + m_fill) {
            const ssize_t got = ::pread(m_fd, m_window.data(), m_window.size(), off_t(at));
            if (got < 0)
                return false;
            m_start = at;
            m_fill = uint64_t(got);
            if (n > m_fill)
                return false;
        }
        std::memcpy(out, m_window.data() + (at - m_start), n);
        return true;
    }

private:
    int m_fd;
    std::vector<uint8_t> m_window;
    uint64_t m_start = 0, m_fill = 0;
};

// In explicit encoding these VRs have a 12-byte header with two reserved bytes and a 32-bit
// length; the others have 8 bytes with a 16-bit length.
bool IsLongFormVR(const uint8_t* vr)
{
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* l : kLong)
        if (vr[0] == uint8_t(l[0]) && vr[1] == uint8_t(l[1]))
            return true;
    return false;
}

// Walks the element headers of [begin, end) of the file: every value of defined length must lie
// within the data set, every sequence, item and encapsulated pixel data of undefined length must
// be closed by its delimiter before the end. Empty when it holds, else the refusal's text.
QString WalkDataSet(int fd, uint64_t begin, uint64_t end, bool explicitVR, bool bigEndian)
{
    const QString truncated = QStringLiteral("The data set ends inside an element");
    const QString malformed = QStringLiteral("The data set does not parse");
    struct Open {
        char kind;         // 'S' sequence, 'I' item, 'P' encapsulated pixel data
        bool explicitVR;   // the encoding inside (a UN of undefined length holds implicit VR)
        bool bigEndian;
    };
    // The innermost open container is last, and an empty list means the top level. Nesting grows
    // this list, not the call stack.
    std::vector<Open> open;
    WindowReader reader(fd);
    const auto u16 = [](const uint8_t* p, bool be) {
        return be ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
    };
    const auto u32 = [](const uint8_t* p, bool be) {
        return be ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                  : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    };
    uint64_t pos = begin;
    // With something still open at the end, the loop goes round once more and reports the data as
    // truncated. Each advance is checked first, so pos never passes end and end - pos cannot wrap.
    while (pos < end || !open.empty()) {
        const bool ex = open.empty() ? explicitVR : open.back().explicitVR;
        const bool be = open.empty() ? bigEndian : open.back().bigEndian;
        uint8_t head[12];
        if (end - pos < 8 || !reader.Read(pos, head, 8))
            return truncated;
        const uint16_t group = u16(head, be), element = u16(head + 2, be);
        const char container = open.empty() ? 0 : open.back().kind;
        // Items and delimiters have no VR in either encoding, just a tag and a 32-bit length.
        if (group == 0xFFFE) {
            const uint32_t length = u32(head + 4, be);
            pos += 8;
            if (element == 0xE000 && (container == 'S' || container == 'P')) {
                if (length == 0xFFFFFFFFu) {
                    if (container == 'P')
                        return malformed;
                    open.push_back({'I', ex, be});
                } else if (length > end - pos) {
                    return truncated;
                } else {
                    // An item or fragment of defined length is skipped whole; its contents are not
                    // walked.
                    pos += length;
                }
            } else if (element == 0xE00D && container == 'I') {
                open.pop_back();
            } else if (element == 0xE0DD && (container == 'S' || container == 'P')) {
                open.pop_back();
            } else {
                return malformed;
            }
            continue;
        }
        // Directly inside a sequence or pixel data only items and the closing delimiter may stand.
        if (container == 'S' || container == 'P')
            return malformed;
        uint32_t length = 0;
        bool undefinedUN = false;
        if (ex) {
            if (IsLongFormVR(head + 4)) {
                if (end - pos < 12 || !reader.Read(pos, head, 12))
                    return truncated;
                length = u32(head + 8, be);
                undefinedUN = head[4] == 'U' && head[5] == 'N';
                pos += 12;
            } else {
                // A 16-bit length cannot reach 0xFFFFFFFF, so an undefined length comes only from
                // a long header or implicit VR.
                length = u16(head + 6, be);
                pos += 8;
            }
        } else {
            length = u32(head + 4, be);
            pos += 8;
        }
        // An undefined length opens a container that its delimiter must close. The pixel data tag
        // is tested first, so it opens a list of fragments whatever its VR.
        if (length == 0xFFFFFFFFu) {
            if (group == 0x7FE0 && element == 0x0010)
                open.push_back({'P', ex, be});
            else if (undefinedUN)
                open.push_back({'S', false, false});
            else
                open.push_back({'S', ex, be});
            continue;
        }
        // A sequence of defined length is skipped like any other value. An element at 1000 with an
        // 8-byte header and length 10 leads to 1018.
        if (length > end - pos)
            return truncated;
        pos += length;
    }
    return QString();
}

}  // namespace

QString MCNetReceivedObject::StructureError() const
{
    // Needs a finished file: while m_pFile is open, part of the data may exist only in its buffer.
    if (m_strPath.isEmpty() || m_pFile)
        return QStringLiteral("The data were not received correctly");
    // The deflated syntax is not walked, since its element headers lie inside the compressed
    // stream.
    if (m_strTransferSyntax == QLatin1String("1.2.840.10008.1.2.1.99"))
        return QString();
    const int fd = ::open(QFile::encodeName(m_strPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("The data were not received correctly");
    // Each syntax other than implicit VR little-endian is walked as explicit, which includes those
    // with compressed pixel data.
    const QString error = WalkDataSet(fd, m_nHeaderBytes, m_nHeaderBytes + m_nDataSetBytes,
                                      m_strTransferSyntax != QLatin1String("1.2.840.10008.1.2"),
                                      m_strTransferSyntax == QLatin1String("1.2.840.10008.1.2.2"));
    ::close(fd);
    return error;
}

MCNetReceivedObject::~MCNetReceivedObject()
{
    Discard();
}

// May be called again on the same object: an earlier file is deleted and the counters start anew.
// On failure the text goes to both error and m_strError.
bool MCNetReceivedObject::Begin(const QString& folder, const QString& sopClassUid, const QString& sopInstanceUid,
                                const QString& transferSyntax, const QString& sourceAETitle, uint64_t maxBytes,
                                uint64_t reserveBytes, QString& error)
{
    Discard();
    m_bFailed = false;
    m_strError.clear();
    m_nDataSetBytes = 0;
    m_nHeaderBytes = 0;
    m_nSinceSpaceCheck = 0;
    m_nRefusalStatus = 0xA700;
    m_nMaxBytes = maxBytes;
    m_nReserveBytes = reserveBytes;
    m_strSopClassUID = sopClassUid;
    m_strSopInstanceUID = sopInstanceUid;
    m_strTransferSyntax = transferSyntax;
    const auto fail = [&](const QString& text) {
        m_bFailed = true;
        m_strError = error = text;
        Discard();
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("No folder is set for received objects"));
    if (FreeBytes(folder) < reserveBytes)
        return fail(QStringLiteral("There is not enough disk space"));
    // A name of our own making: nothing the peer sent reaches the path.
    QByteArray name = QFile::encodeName(folder) + "/incoming-XXXXXX.part";
    // The 5 is the length of ".part", which mkstemps keeps behind the six characters it replaces.
    const int fd = ::mkstemps(name.data(), 5);
    if (fd < 0)
        return fail(QStringLiteral("The local file %1\r\ncould not be created, error: %2")
                        .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno))));
    // Set as soon as the file exists, so that Discard can delete it if a later step fails.
    m_strPath = QFile::decodeName(name);
    m_pFile = ::fdopen(fd, "wb");
    // Without a stream nothing else would close fd, so it is closed here; Discard then only
    // removes the file.
    if (!m_pFile) {
        ::close(fd);
        return fail(QStringLiteral("A local file could not be created"));
    }
    // Must come before the first write. Small pieces are then gathered in memory and written in
    // larger blocks.
    std::setvbuf(m_pFile, nullptr, _IOFBF, 256 * 1024);
    const std::vector<uint8_t> header = FileHeader(sopClassUid, sopInstanceUid, transferSyntax, sourceAETitle);
    if (std::fwrite(header.data(), 1, header.size(), m_pFile) != header.size())
        return fail(QStringLiteral("There is not enough disk space"));
    m_nHeaderBytes = header.size();
    return true;
}

bool MCNetReceivedObject::Append(const uint8_t* bytes, uint64_t count)
{
    if (m_bFailed || !m_pFile)
        return false;
    const auto fail = [&](const QString& text) {
        m_bFailed = true;
        m_strError = text;
        Discard();
        return false;
    };
    // Testing count first keeps the subtraction from wrapping. With a limit of 1000 and 900 bytes
    // held, 200 more are refused because 900 > 800.
    if (count > m_nMaxBytes || m_nDataSetBytes > m_nMaxBytes - count)
        return fail(QStringLiteral("The object is larger than %1 bytes").arg(m_nMaxBytes));
    m_nSinceSpaceCheck += count;
    if (m_nSinceSpaceCheck >= kSpaceCheckInterval) {
        m_nSinceSpaceCheck = 0;
        const QString folder = m_strPath.left(m_strPath.lastIndexOf(QLatin1Char('/')));
        if (FreeBytes(folder) < m_nReserveBytes)
            return fail(QStringLiteral("There is not enough disk space"));
    }
    if (count && std::fwrite(bytes, 1, count, m_pFile) != count)
        return fail(QStringLiteral("There is not enough disk space"));
    m_nDataSetBytes += count;
    return true;
}

bool MCNetReceivedObject::Finish()
{
    if (m_bFailed || !m_pFile)
        return false;
    // Buffered bytes may reach the file only now, so a full disk can show here first. The stream
    // is closed even after a failed flush, and m_pFile is cleared so that Discard does not close
    // it twice.
    const bool flushed = std::fflush(m_pFile) == 0;
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!flushed || !closed) {
        m_bFailed = true;
        m_strError = QStringLiteral("There is not enough disk space");
        Discard();
        return false;
    }
    return true;
}

// Leaves the failure flag and text alone, so the reason can still be read afterwards. A second
// call finds nothing to do.
void MCNetReceivedObject::Discard()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_strPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_strPath).constData());
        m_strPath.clear();
    }
}
