#include "net/nettransferlist.h"

#include "platform/replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr uint32_t kVersion = 1;
// The reader's buffer held 8192 bytes with a terminating zero unit; a longer length cannot come
// from a sound file, so it ends the loading as a short read does.
constexpr uint32_t kMaxFieldBytes = 8189;

void PutUInt32(QByteArray& out, uint32_t v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

// At most kNetTransferFieldUnits units; a surrogate pair at the cut goes whole.
QString CutField(const QString& text)
{
    if (text.size() <= kNetTransferFieldUnits)
        return text;
    qsizetype n = kNetTransferFieldUnits;
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

void PutField(QByteArray& out, const QString& text)
{
    const QString cut = CutField(text);
    PutUInt32(out, uint32_t(cut.size()) * 2);
    for (const QChar c : cut) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
}

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool UInt32(uint32_t& v)
    {
        if (m_bytes.size() - m_pos < 4)
            return false;
        v = qFromLittleEndian<quint32>(m_bytes.data() + m_pos);
        m_pos += 4;
        return true;
    }
    // The text of one field up to its first zero unit; false when the field is damaged or short.
    bool Field(QString& text)
    {
        uint32_t length = 0;
        if (!UInt32(length) || length > kMaxFieldBytes || qsizetype(length) > m_bytes.size() - m_pos)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data()) + m_pos;
        m_pos += length;
        text.clear();
        // An odd length leaves half a unit, completed by a zero byte as the reader's zeroed buffer did.
        for (uint32_t i = 0; i < length; i += 2) {
            const char16_t u = char16_t(p[i] | (i + 1 < length ? p[i + 1] << 8 : 0));
            if (u == 0)
                break;
            text.append(QChar(u));
        }
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

}  // namespace

QByteArray EncodeNetTransferList(const std::vector<MCNetTransfer>& list)
{
    QByteArray out;
    PutUInt32(out, kVersion);
    const std::size_t first = list.size() > std::size_t(kNetTransferListMax) ? list.size() - kNetTransferListMax : 0;
    for (std::size_t i = first; i < list.size(); ++i)
        for (const QString& field : list[i].m_fields)
            PutField(out, field);
    return out;
}

std::vector<MCNetTransfer> DecodeNetTransferList(QByteArrayView bytes)
{
    std::vector<MCNetTransfer> list;
    Reader reader(bytes);
    uint32_t version = 0;
    if (!reader.UInt32(version) || version != kVersion)
        return list;
    for (;;) {
        MCNetTransfer record;
        for (QString& field : record.m_fields)
            if (!reader.Field(field))
                return list;
        list.push_back(std::move(record));
    }
}

bool SaveNetTransferList(const QString& path, const std::vector<MCNetTransfer>& list)
{
    return WriteFileReplacing(path, EncodeNetTransferList(list));
}

void LoadNetTransferList(const QString& path, std::vector<MCNetTransfer>& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    for (MCNetTransfer& record : DecodeNetTransferList(bytes)) {
        QString folder = record.Get(MCNetTransfer::Folder);
        if (folder.isEmpty())
            continue;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        if (!QFileInfo::exists(folder + QStringLiteral("DICOMDIR")))
            continue;
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
        list.push_back(std::move(record));
    }
}
