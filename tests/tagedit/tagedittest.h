#pragma once
// Fixtures of the tag-list tests: a small data set written by pydicom (and re-encoded by dcmconv
// where a test asks), read back the way the editors read files.
#include "dicom/dicomfile.h"
#include "support/testsupport.h"

#include <QFile>

#include <memory>

namespace vltagtest {

// The start of every fixture script: a CT image's file meta and identity, explicit VR little
// endian, ISO_IR 100; the script's own lines follow and it is saved to argv[1].
inline constexpr const char* kFixturePrelude = R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
meta.MediaStorageSOPInstanceUID = "1.2.3.4"
meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
meta.ImplementationClassUID = "1.2.3.9"
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SpecificCharacterSet = "ISO_IR 100"
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
ds.SOPInstanceUID = "1.2.3.4"
)PY";

// Runs the prelude, body and the save; false (with a failure) when pydicom fails.
inline bool MakePydicomFixture(const char* body, const QString& path)
{
    const QString script = QString::fromLatin1(kFixturePrelude) + QString::fromUtf8(body) +
                           QStringLiteral("\nds.save_as(sys.argv[1], write_like_original=False)\n");
    const vltest::ToolResult made = vltest::RunPython(script, {path});
    if (made.exitCode != 0)
        ADD_FAILURE() << "pydicom fixture: " << made.err.toStdString();
    return made.exitCode == 0;
}

// The topic elements of every tab, a private group, an empty Patient ID, LT values of 8191 and
// 8192 characters, a sequence of one item, native pixels.
inline constexpr const char* kListFixtureScript = R"PY(
ds.ImageType = ["ORIGINAL", "PRIMARY"]
ds.StudyDate = "20240101"
ds.SeriesDate = "20240102"
ds.AccessionNumber = "A123"
ds.Modality = "CT"
ds.ReferringPhysicianName = "Ref^Doc"
ds.StudyDescription = "Head"
ds.OperatorsName = "Op"
item = Dataset()
item.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
item.ReferencedSOPInstanceUID = "1.2.3.5"
ds.ReferencedImageSequence = Sequence([item])
ds.add_new(0x00090010, "LO", "ACME")
ds.add_new(0x00091001, "LO", "secret")
ds.PatientName = "Doe^Jane"
ds.PatientID = ""
ds.PatientSex = "F"
ds.add_new(0x00104000, "LT", "B" * 8192)
ds.StudyInstanceUID = "1.2.3.6"
ds.SeriesInstanceUID = "1.2.3.7"
ds.InstanceNumber = "1"
ds.add_new(0x00204000, "LT", "A" * 8191)
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.Rows = 2
ds.Columns = 2
ds.BitsAllocated = 16
ds.BitsStored = 16
ds.HighBit = 15
ds.PixelRepresentation = 0
ds.PixelData = bytes(range(8))
)PY";

// Writes the list fixture to path; with groupLengths, dcmconv +g -e adds every group length and
// keeps the sequence and its item of undefined length.
inline bool MakeListFixture(const QString& path, bool groupLengths)
{
    const QString plain = groupLengths ? path + ".plain" : path;
    if (!MakePydicomFixture(kListFixtureScript, plain))
        return false;
    if (!groupLengths)
        return true;
    const vltest::ToolResult conv = vltest::RunTool("dcmconv", {"+g", "-e", plain, path});
    if (conv.exitCode != 0)
        ADD_FAILURE() << "dcmconv: " << conv.err.toStdString();
    QFile::remove(plain);
    return conv.exitCode == 0;
}

inline std::unique_ptr<CDicomFile> ReadFixture(const QString& path)
{
    auto file = std::make_unique<CDicomFile>();
    if (!file->OpenAndDecode(path, false)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return nullptr;
    }
    return file;
}

}  // namespace vltagtest

#define VL_REQUIRE_TAGLIST_TOOLS() \
    do {                           \
        VL_REQUIRE_PYDICOM();      \
        VL_REQUIRE_TOOL("dcmconv"); \
        VL_REQUIRE_TOOL("dcmdump"); \
    } while (0)
