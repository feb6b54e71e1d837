// The input read in every read mode; each data set read is written back and
// the written file must read again in the same mode (for a raw read, see RoundTrip).
// A failed write must leave neither the target nor a temporary file behind.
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
    // A data set read raw (implicit VR from the first byte, as a template is) switches to
    // its label's encoding at the label; written, it is in that encoding from the first
    // byte, so a label naming explicit VR leaves it to a file read, as any bare data set.
    if (mode == Mode::RawDataset && header.m_bExplicitVR)
        mode = Mode::Read;
    CDicomHeader back;
    if (!ReadIn(back, mode, out, reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()))) {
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
