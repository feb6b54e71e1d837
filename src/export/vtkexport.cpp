/*
 * Writes a document's frames one after another as raw pixel bytes. WriteVolumeFile chooses between
 * a fresh file and an append, and both go through WriteFrames and WriteAll, which take a
 * QFileDevice and so serve QSaveFile and QFile alike.
 */
#include "export/vtkexport.h"

#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "export/rawfiles.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"

#include <QFile>
#include <QSaveFile>

QString VolumeFileName(const QString& chosenPath)
{
    return GetFolderPart(chosenPath) + ExportStem(chosenPath) + QStringLiteral(".bin");
}

namespace {

bool WriteAll(QFileDevice& file, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // write may take part of the bytes, so the loop goes on from done; a result of 0 ends it
        // as a failure instead of repeating forever.
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += qsizetype(n);
    }
    return true;
}

bool WriteFrames(CVarloDICOMDoc& doc, QFileDevice& file)
{
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    for (uint32_t i = 0; i < count; ++i) {
        const MCImage* image = doc.m_ImageSet.GetFrameImageAt(i);
        if (!image)
            continue;
        if (!WriteAll(file, FramePixelBytes(*image)))
            return false;
        // Comes after the write, since the frame's bytes are read until then.
        ReleaseExportedFrame(doc, i);
    }
    return true;
}

}  // namespace

bool WriteVolumeFile(CVarloDICOMDoc& doc, const QString& path, bool append)
{
    if (!append || !QFile::exists(path)) {
        QSaveFile file(path);
        // Unbuffered, so that a short write (a full disk) is seen before the commit.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        if (!WriteFrames(doc, file)) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }
    QFile file(path);
    // ReadWrite keeps the old content; WriteOnly alone would truncate the file on opening.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const qint64 old = file.size();
    if (file.seek(old) && WriteFrames(doc, file) && file.flush())
        return true;
    file.resize(old);
    return false;
}
