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
    Put16(out, uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

std::vector<uint8_t> FileHeader(const QString& sopClass, const QString& sopInstance, const QString& syntax,
                                const QString& sourceAE)
{
    std::vector<uint8_t> group;
    Put16(group, 0x0002);
    Put16(group, 0x0001);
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
    Put32(out, uint32_t(group.size()));
    out.insert(out.end(), group.begin(), group.end());
    return out;
}

// Bytes the folder's file system still offers this user; the largest value when unknown.
uint64_t FreeBytes(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return UINT64_MAX;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

}  // namespace

MCNetReceivedObject::~MCNetReceivedObject()
{
    Discard();
}

bool MCNetReceivedObject::Begin(const QString& folder, const QString& sopClassUid, const QString& sopInstanceUid,
                                const QString& transferSyntax, const QString& sourceAETitle, uint64_t maxBytes,
                                uint64_t reserveBytes, QString& error)
{
    Discard();
    m_bFailed = false;
    m_strError.clear();
    m_nDataSetBytes = 0;
    m_nSinceSpaceCheck = 0;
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
    const int fd = ::mkstemps(name.data(), 5);
    if (fd < 0)
        return fail(QStringLiteral("The local file %1\r\ncould not be created, error: %2")
                        .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno))));
    m_strPath = QFile::decodeName(name);
    m_pFile = ::fdopen(fd, "wb");
    if (!m_pFile) {
        ::close(fd);
        return fail(QStringLiteral("A local file could not be created"));
    }
    std::setvbuf(m_pFile, nullptr, _IOFBF, 256 * 1024);
    const std::vector<uint8_t> header = FileHeader(sopClassUid, sopInstanceUid, transferSyntax, sourceAETitle);
    if (std::fwrite(header.data(), 1, header.size(), m_pFile) != header.size())
        return fail(QStringLiteral("There is not enough disk space"));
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
