// The storage responder as Orthanc's storage destination: objects uploaded to Orthanc over its
// REST API and sent to us with /modalities/<name>/store arrive and are filed.
#include "net/scp_fixture.h"

using namespace scptest;

namespace {

// argv: http port, files. Uploads each file, sends all of them to the modality "vlviewer" and
// prints Orthanc's answer.
const char kSendThroughOrthanc[] = R"(
import json, sys, time, urllib.error, urllib.request
base = 'http://127.0.0.1:%s' % sys.argv[1]
ids = []
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    # Orthanc's HTTP side may still be starting (or resets a connection) on a loaded machine.
    for attempt in range(40):
        try:
            request = urllib.request.Request(base + '/instances', data=data, method='POST')
            ids.append(json.load(urllib.request.urlopen(request, timeout=20))['ID'])
            break
        except (ConnectionError, urllib.error.URLError):
            if attempt == 39:
                raise
            time.sleep(0.25)
request = urllib.request.Request(base + '/modalities/vlviewer/store', data=json.dumps(ids).encode(), method='POST')
print(urllib.request.urlopen(request, timeout=30).read().decode())
)";

// argv: target folder. Writes mr1.dcm and mr2.dcm, two instances of one study and series whose
// instance UIDs end in .1 and .2. The 256 pixel bytes of each hold 1 and 2 respectively, so the
// objects differ in identity and content but share the patient name that the test reads back.
const char kMakeObjects[] = R"(
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, MRImageStorage
for i in range(2):
    uid = '1.2.826.0.1.3680043.9.7433.6.%d' % (i + 1)
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = MRImageStorage
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = MRImageStorage
    ds.SOPInstanceUID = uid
    ds.PatientName = 'ROE^JANE'
    ds.PatientID = '456'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.9.7433.6'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.9.7433.6.0'
    ds.Modality = 'MR'
    ds.Rows = 16
    ds.Columns = 16
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.PixelRepresentation = 0
    ds.PixelData = np.full((16, 16), i + 1, dtype=np.uint8).tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as('%s/mr%d.dcm' % (sys.argv[1], i + 1), write_like_original=False)
)";

}  // namespace

TEST_F(ResponderTest, OrthancStoresToUs)
{
    VL_REQUIRE_TOOL("Orthanc");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir work;
    const vltest::ToolResult made = vltest::RunPython(kMakeObjects, {work.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The responder has to listen before Orthanc is set up, because its port goes into the
    // modality entry that the script's store request uses.
    ASSERT_TRUE(Start());
    int httpPort = 0;
    // httpPort goes in as 0 and is read afterwards as the script's first argument, so this call
    // has to come before the upload. The returned object also keeps Orthanc's output for the
    // failure message below.
    const auto orthanc = nettest::StartOrthancSending(QStringLiteral("ORTHANC"), httpPort, QStringLiteral("VLVIEWER"), port);
    // The script's last request waits while Orthanc sends to the responder, and the responder runs
    // in this process. Events must therefore be handled during the wait, or the store could not be
    // answered.
    const vltest::ToolResult r = nettest::RunToolPumping(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(kSendThroughOrthanc), QString::number(httpPort), work.file("mr1.dcm"),
         work.file("mr2.dcm")},
        40000);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString() << orthanc->Output().toStdString();
    Settle();
    ASSERT_EQ(Seen::filed.size(), 2) << Seen::ResponderLogs().toStdString();
    EXPECT_TRUE(Seen::ResponderLogs().contains(QLatin1String("# A-ASSOCIATE-RQ was received from AE Title \"ORTHANC\"")));
    // Both objects carry the same patient name, so the check does not depend on the order in which
    // they were filed. Reading the header back shows that each path in the list names a readable
    // DICOM file.
    for (const QString& path : Seen::filed) {
        CDicomFile file;
        ASSERT_TRUE(file.ReadHeaderOnly(path)) << path.toStdString();
        EXPECT_EQ(file.GetPatientName(), QStringLiteral("ROE^JANE"));
    }
    // Two objects were filed, so nothing may be left behind among the incoming files.
    EXPECT_TRUE(IncomingFiles().isEmpty());
}
