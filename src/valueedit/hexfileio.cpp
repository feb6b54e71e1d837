#include "valueedit/hexfileio.h"

#include "platform/memory.h"
#include "platform/replacefile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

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

bool WriteFileFromHexEditor(const QString& path, const uint8_t* data, uint64_t length)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), data ? static_cast<qsizetype>(length) : 0);
    if (!WriteFileReplacing(path, bytes)) return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return true;
}
