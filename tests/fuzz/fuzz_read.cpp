// The input read in every read mode; each data set read is written back and
// the written file must read again in the same mode. A failed write must leave
// neither the target nor a temporary file behind.
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "fuzzsupport.h"
#include <QFile>
#include <filesystem>

namespace {

enum class Mode { Read, HeaderOnly, FirstFrame, WholeFile, RawDataset, Memory };
constexpr Mode kModes[] = {Mode::Read, Mode::HeaderOnly, Mode::FirstFrame,
                           Mode::WholeFile, Mode::RawDataset, Mode::Memory};
constexpr const char* kModeNames[] = {"Read", "ReadHeaderOnly", "ReadFirstFrame",
                                      "ReadWholeFile", "ReadRawDataset", "ReadFromMemory"};

bool ReadIn(CDicomHeader& header, Mode mode, const QString& path, const uint8_t* data, size_t size)
{
    switch (mode) {
    case Mode::Read: return header.Read(path);
    case Mode::HeaderOnly: return header.ReadHeaderOnly(path);
    case Mode::FirstFrame: return header.ReadFirstFrame(path);
    case Mode::WholeFile: return header.ReadWholeFile(path);
    case Mode::RawDataset: return header.ReadRawDataset(path);
    case Mode::Memory: return header.ReadFromMemory(data, size);
    }
    return false;
}

// The writer still puts elements of the command group and of the illegal
// groups 0001/0003/0005/0007 ahead of the file meta group, which no reader
// takes back. This exemption goes once the writer leaves those groups out.
bool HoldsGroupsTheWriterCannotPlace(const CDicomHeader& header)
{
    for (const CDicomTag* tag : header.GetTagList()) {
        const uint16_t g = tag->GetGroup();
        if (g == 0x0000 || g == 0x0001 || g == 0x0003 || g == 0x0005 || g == 0x0007)
            return true;
    }
    return false;
}

// A data set with no element besides the meta group and group lengths is
// written as a meta group alone or as an empty file, and no read mode takes
// either back (the regressions under read/ hold both). The skip goes once the
// writer refuses such a data set or the reader accepts it.
bool HoldsNoDatasetElement(const CDicomHeader& header)
{
    for (const CDicomTag* tag : header.GetTagList())
        if (tag->GetGroup() != 0x0002 && tag->GetElement() != 0x0000)
            return false;
    return true;
}

// A meta group of a lone (0002,0000) is dropped by the writer, which then
// writes the "DICM" prefix and no meta group; the reader refuses that file
// (regression read/meta-group-length-alone.dcm). The skip goes with the fault.
bool HoldsMetaGroupLengthAlone(const CDicomHeader& header)
{
    if (!header.m_bHasMeta)
        return false;
    for (const CDicomTag* tag : header.GetTagList())
        if (tag->GetGroup() == 0x0002 && tag->GetElement() != 0x0000)
            return false;
    return true;
}

bool LeftoversIn(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(".out.dcm.tmp", 0) == 0)
            return true;
    return false;
}

void RoundTrip(CDicomHeader& header, Mode mode)
{
    const QString out = vlfuzz::ScratchPath("out.dcm");
    QFile::remove(out);
    // Asked before the write, which may change the elements (group lengths).
    const bool exempt = HoldsGroupsTheWriterCannotPlace(header) || HoldsNoDatasetElement(header)
                     || HoldsMetaGroupLengthAlone(header);
    const bool written = header.Write(out);
    if (LeftoversIn(vlfuzz::ScratchFolder()))
        vlfuzz::Fail("the writer left a temporary file");
    if (!written) {
        if (QFile::exists(out))
            vlfuzz::Fail("a failed write left the target file");
        return;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        vlfuzz::Fail("the written file cannot be opened");
    const QByteArray bytes = file.readAll();
    CDicomHeader back;
    if (!ReadIn(back, mode, out, reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()))
        && !exempt) {
        std::fprintf(stderr, "vlfuzz: read mode %s\n", kModeNames[int(mode)]);
        vlfuzz::Fail("a written data set does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = vlfuzz::PutInput(data, size, "in.dcm");
    for (Mode mode : kModes) {
        CDicomHeader header;
        if (ReadIn(header, mode, path, data, size))
            RoundTrip(header, mode);
    }
    return 0;
}
