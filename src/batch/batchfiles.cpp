#include "batch/batchfiles.h"

#include <memory>

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/tagdump.h"
#include "dicom/uidgen.h"
#include "ui/uishell.h"

QString BatchHeaderFileName(const QString& source) { return BatchOutputBeside(source, QStringLiteral("-Header.txt")); }

QString SplitFrameFileName(const QString& source, int frame)
{
    return BatchOutputBeside(source, QString::asprintf("-frame%03d.dcm", frame));
}

bool ReadBatchSource(const QString& path, CDicomFile& file)
{
    file.Clear();
    file.m_bDropPixelData = true;
    file.m_bOnDemand = false;
    file.m_bKeepPixelData = false;
    if (!file.Read(path))
        return false;
    file.DecodeAllFrames();
    file.DetectContentKind();
    return true;
}

MCBatchHeaderResult ExportBatchHeader(const QString& source, MCBatchJob& job)
{
    CDicomFile file;
    if (!ReadBatchSource(source, file))
        return MCBatchHeaderResult::Unreadable;
    const QString output = BatchHeaderFileName(source);
    if (!job.MayWrite(output))
        return MCBatchHeaderResult::Skipped;
    return DumpHeaderToTextFile(file, output) ? MCBatchHeaderResult::Written : MCBatchHeaderResult::Failed;
}

MCBatchJobFileOp BatchHeaderExportOp(QWidget* parent)
{
    return [parent](const QString& source, MCBatchJob& job) {
        const MCBatchHeaderResult r = ExportBatchHeader(source, job);
        if (r == MCBatchHeaderResult::Failed)
            UiShell().ShowError(parent, QStringLiteral("I cannot create file!    "));
        return r == MCBatchHeaderResult::Written;
    };
}

namespace {

void PutUID(CDicomFile& file, uint16_t group, uint16_t element, const QByteArray& uid)
{
    const CDicomTag tag(group, element, uid.constData());
    file.InsertTag(&tag);
}

bool SaveFrame(const CDicomFile& source, MCImage* image, int number, const QString& output)
{
    if (!image)
        return false;
    CDicomFile copy(&source);
    copy.SetSingleFrame();
    copy.SetInstanceNumber(number);
    const QByteArray uid = GenerateUIDString().toLatin1();
    PutUID(copy, 0x0008, 0x0018, uid);
    // A copy without meta group gets one built from (0008,0018) when it is written.
    if (copy.FindTag(0x0002, 0x0003))
        PutUID(copy, 0x0002, 0x0003, uid);
    MCImage* frames[1] = {image};
    return copy.EncodeFramesToPixelData(frames, 1) && copy.SaveAs(output);
}

}  // namespace

int SplitBatchFile(const QString& source, MCBatchJob& job)
{
    CDicomFile file;
    if (!ReadBatchSource(source, file))
        return -1;
    int written = 0;
    for (uint32_t k = 0; k < file.m_nFrames; ++k) {
        const QString output = SplitFrameFileName(source, int(k + 1));
        if (!job.MayWrite(output))
            continue;
        if (SaveFrame(file, file.GetDecodedFrame(k), int(k + 1), output))
            ++written;
    }
    return written;
}

MCBatchJobFileOp BatchSaveFramesOp()
{
    return [](const QString& source, MCBatchJob& job) { return SplitBatchFile(source, job) >= 0; };
}
