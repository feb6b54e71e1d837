#include "platform/replacefile.h"

#include <QSaveFile>

bool WriteFileReplacing(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile commits a short write (a full disk, a size limit)
    // as a success, and the truncated file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            file.cancelWriting();
            return false;
        }
        done += qsizetype(n);
    }
    return file.commit();
}
