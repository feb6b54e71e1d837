// The header read that leaves large values on disk: texts around them are read, the large
// values (at the top level and inside items) hold no bytes but say where they are in the file.
#include "dicom/dicomheader.h"
#include "dicom/largevalues.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

TEST(LargeValues, HeaderReadLeavesValuesAboveTheBoundOnDisk)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString path = dir.path() + "/blob.dcm";
    const vltest::ToolResult made = vltest::RunPython(R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.74.2'
ds.PatientName = 'BLOB^ONE'; ds.PatientID = 'B1'
ds.add_new(0x00091010, 'LO', 'MAKER')
ds.add_new(0x00091011, 'OB', bytes(range(256)) * 8192)
item = Dataset(); item.add_new(0x00091011, 'OB', b'\x07' * (3 << 20)); item.add_new(0x00091012, 'LO', 'INNER')
ds.add_new(0x00091020, 'SQ', Sequence([item]))
ds.add_new(0x00091030, 'OB', b'\x05' * 1024)
ds.StudyDescription = 'AFTER'
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                      {path});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    CDicomHeader whole;
    ASSERT_TRUE(whole.ReadHeaderOnly(path));
    ASSERT_TRUE(whole.FindTag(0x0009, 0x1011) && whole.FindTag(0x0009, 0x1011)->GetData());
    EXPECT_EQ(whole.FindTag(0x0009, 0x1011)->GetLength(), 2u << 20);

    CDicomHeader header;
    ASSERT_TRUE(ReadHeaderLeavingLargeValues(header, path));
    EXPECT_EQ(header.GetPatientName(), "BLOB^ONE");
    EXPECT_EQ(header.GetStudyDescription(), "AFTER");
    const CDicomTag* blob = header.FindTag(0x0009, 0x1011);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->GetData(), nullptr);
    EXPECT_EQ(blob->GetFileValueLength(), 2u << 20);
    const QByteArray bytes = vltest::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), qsizetype(blob->GetValueOffset() + 256));
    QByteArray pattern;
    for (int i = 0; i < 256; ++i) pattern += char(i);
    EXPECT_EQ(bytes.mid(qsizetype(blob->GetValueOffset()), 256), pattern);
    const CDicomTag* sequence = header.FindTag(0x0009, 0x1020);
    ASSERT_TRUE(sequence);
    const CDicomTag* inner = FindTagInItem(sequence, 0, 0x0009, 0x1011);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetData(), nullptr);
    EXPECT_EQ(inner->GetFileValueLength(), 3u << 20);
    const CDicomTag* innerText = FindTagInItem(sequence, 0, 0x0009, 0x1012);
    ASSERT_TRUE(innerText && innerText->GetData());
    // A value within the bound is read as ever.
    const CDicomTag* small = header.FindTag(0x0009, 0x1030);
    ASSERT_TRUE(small && small->GetData());
    EXPECT_EQ(small->GetLength(), 1024u);

    // A bound below the read window leaves a value the window holds on disk as well.
    CDicomHeader tight;
    ASSERT_TRUE(ReadHeaderLeavingLargeValues(tight, path, 1000));
    ASSERT_TRUE(tight.FindTag(0x0009, 0x1030));
    EXPECT_EQ(tight.FindTag(0x0009, 0x1030)->GetData(), nullptr);
    EXPECT_EQ(tight.GetStudyDescription(), "AFTER");

    // The bound holds for that read only.
    CDicomHeader again;
    ASSERT_TRUE(again.ReadHeaderOnly(path));
    EXPECT_TRUE(again.FindTag(0x0009, 0x1011)->GetData());
}
