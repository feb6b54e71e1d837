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

// The SOP classes whose Frame Increment Pointer is required only with more than one frame: the
// multi-frame Secondary Captures.
bool PointerOnlyForSeveralFrames(const CDicomHeader& header)
{
    const CDicomTag* sopClass = header.FindTag(0x0008, 0x0016);
    if (!sopClass)
        return false;
    const QByteArray uid = sopClass->GetValueByteArray().replace('\0', "").trimmed();
    return uid == "1.2.840.10008.5.1.4.1.1.7.1" || uid == "1.2.840.10008.5.1.4.1.1.7.2"
        || uid == "1.2.840.10008.5.1.4.1.1.7.3" || uid == "1.2.840.10008.5.1.4.1.1.7.4";
}

// The bytes of one binary value of a VR, 0 for a text VR.
int BinaryValueSize(const QString& vr)
{
    if (vr == QLatin1String("US") || vr == QLatin1String("SS"))
        return 2;
    if (vr == QLatin1String("UL") || vr == QLatin1String("SL") || vr == QLatin1String("FL") || vr == QLatin1String("AT"))
        return 4;
    if (vr == QLatin1String("FD"))
        return 8;
    return 0;
}

// A vector of one value per frame keeps the value of frame index; another value stays.
void KeepFrameValue(CDicomTag& vector, uint32_t frames, uint32_t index)
{
    const QByteArray bytes = vector.GetValueByteArray();
    if (const int size = BinaryValueSize(vector.GetVR())) {
        if (uint64_t(bytes.size()) == uint64_t(frames) * uint64_t(size))
            vector.SetValue(uint32_t(size), bytes.constData() + qsizetype(index) * size);
        return;
    }
    const QList<QByteArray> values = bytes.split('\\');
    if (uint32_t(values.size()) == frames) {
        const QByteArray value = values[qsizetype(index)].trimmed();
        if (!value.isEmpty())
            vector.SetValue(uint32_t(value.size()), value.constData());
    }
}

// An element's sequence with only its item index left (when it has that many).
void KeepOneItem(CDicomFile& copy, uint16_t group, uint16_t element, size_t index)
{
    const CDicomTag* sequence = copy.FindTag(group, element);
    if (!sequence || sequence->m_Items.size() <= index)
        return;
    CDicomTag one(*sequence);
    for (size_t i = one.m_Items.size(); i-- > 0;) {
        if (i == index)
            continue;
        delete one.m_Items[i];
        one.m_Items.erase(one.m_Items.begin() + qsizetype(i));
    }
    copy.InsertTag(&one);
}

// An NM index vector (Energy Window, Detector, Phase, Rotation, R-R Interval, Time Slot, Slice,
// Time Slice) is followed by its count and its information sequence: the one frame's index
// becomes 1 of a count of 1, its item the only one.
void RenumberIndexVector(CDicomFile& copy, const CDicomTag& vector)
{
    const uint16_t e = vector.m_nElement;
    const CDicomTag* count = copy.FindTag(0x0054, uint16_t(e + 1));
    if (vector.m_nGroup != 0x0054 || !count || vector.GetVR() != QLatin1String("US") || vector.GetLength() != 2)
        return;
    const uint16_t index = uint16_t(vector.GetUnsignedValue());
    if (index == 0)
        return;
    const uint16_t one = 1;
    for (uint16_t element : {e, uint16_t(e + 1)}) {
        CDicomTag value(*copy.FindTag(0x0054, element));
        value.SetValue(2, &one);
        copy.InsertTag(&value);
    }
    KeepOneItem(copy, 0x0054, uint16_t(e + 2), size_t(index - 1));
}

// The tags the Frame Increment Pointer names.
QList<std::pair<uint16_t, uint16_t>> PointedTags(const CDicomTag& pointer)
{
    QList<std::pair<uint16_t, uint16_t>> tags;
    const QByteArray bytes = pointer.GetValueByteArray();
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        tags.append({uint16_t(b[i] | (b[i + 1] << 8)), uint16_t(b[i + 2] | (b[i + 3] << 8))});
    return tags;
}

// What a single frame cannot have of the multi-frame elements: where the class needs the Frame
// Increment Pointer only for several frames, the pointer and what it names go; elsewhere each
// vector it names keeps the frame's value. The Per-frame Functional Groups keep the frame's item.
void MakeSingleFrame(CDicomFile& copy, uint32_t frames, uint32_t index)
{
    if (const CDicomTag* pointer = copy.FindTag(0x0028, 0x0009)) {
        const auto tags = PointedTags(*pointer);
        const bool drop = PointerOnlyForSeveralFrames(copy);
        for (const auto& [group, element] : tags) {
            if (drop) {
                copy.DeleteTag(group, element);
            } else if (const CDicomTag* vector = copy.FindTag(group, element)) {
                CDicomTag trimmed(*vector);
                KeepFrameValue(trimmed, frames, index);
                copy.InsertTag(&trimmed);
                RenumberIndexVector(copy, trimmed);
            }
        }
        if (drop)
            copy.DeleteTag(0x0028, 0x0009);
    }
    if (const CDicomTag* perFrame = copy.FindTag(0x5200, 0x9230); perFrame && perFrame->m_Items.size() == frames)
        KeepOneItem(copy, 0x5200, 0x9230, index);
}

bool SaveFrame(const CDicomFile& source, MCImage* image, int number, const QString& output)
{
    if (!image)
        return false;
    CDicomFile copy(&source);
    MakeSingleFrame(copy, source.m_nFrames, uint32_t(number - 1));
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
