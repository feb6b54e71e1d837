// Every editable VR confirmed unchanged through its editor and the result
// function, written, and read back by pydicom with the same value bytes; also
// under a German locale, whose decimal comma must not reach the values.
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "valueedit/dlgtagnumber.h"
#include "valuetest.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

using vlvaluetest::ClickOK;
using vlvaluetest::Drive;

namespace {

// A Python script builds a DICOM file with many kinds of value, each value that has an editor is
// opened and confirmed with OK, and the header with the replaced tags is written to a second file.
// Another script then dumps both files as raw value bytes, and the two outputs must be equal as
// text. The whole run is one helper, called once as it is and once under German locale settings.
// This script takes the target path as its argument.
const char kMakeFile[] = R"(
import sys, struct
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = '1.2.3.4'
ds.add_new(0x00080005, 'CS', ['', 'ISO 2022 IR 87'])
ds.add_new(0x00080016, 'UI', '1.2.840.10008.5.1.4.1.1.7')
ds.add_new(0x00080020, 'DA', '19930822')
ds.add_new(0x00080030, 'TM', '101010.5')
ds.add_new(0x0008002A, 'DT', '19930822101010')
ds.add_new(0x00080054, 'AE', 'STORESCP')
ds.add_new(0x00080060, 'CS', 'OT')
ds.add_new(0x00081030, 'LO', ['ABC', 'DEF'])
ds.add_new(0x00081010, 'SH', 'STATION')
ds.add_new(0x00101010, 'AS', '018M')
ds.add_new(0x00180050, 'DS', '1.25')
ds.add_new(0x00200013, 'IS', '12')
ds.add_new(0x00204000, 'LT', '   leading spaces kept')
ds.add_new(0x00181030, 'ST', 'short text')
ds.add_new(0x00209165, 'AT', [0x00100010])
ds.add_new(0x00280010, 'US', 40000)
ds.add_new(0x00186011, 'SQ', [])
ds.add_new(0x00189219, 'SS', -2)
ds.add_new(0x00189087, 'FD', 1e-7)
ds.add_new(0x00189089, 'FL', 0.5)
ds.add_new(0x00280101, 'US', 12)
ds.add_new(0x00189327, 'UL', 0xFFFFFFFF)
ds.add_new(0x00186020, 'SL', -5)
ds.add_new(0x00400280, 'ST', 'x')
ds.add_new(0x00420010, 'ST', 'y')
ds.add_new(0x00400275, 'SQ', [])
ds.add_new(0x00081080, 'LO', 'one')
ds.add_new(0x00189004, 'CS', 'RESEARCH')
ds.add_new(0x0040A160, 'UT', '  unlimited')
from pydicom.dataelem import RawDataElement
pn = b'Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B'
ds[0x00100010] = RawDataElement(0x00100010, 'PN', len(pn), pn, 0, False, True)
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
)";

// One line for each element gives tag, VR and value in hexadecimal, so a failed comparison shows
// which element changed. Sequences are left out. The file meta group is not part of the data set
// that dcmread returns, so it is not compared either.
const char kDumpFile[] = R"(
import sys
from pydicom import dcmread
ds = dcmread(sys.argv[1])
# The elements as read, before pydicom converts them: the raw value bytes.
for tag in ds.keys():
    raw = ds._dict[tag]
    if raw.VR == 'SQ':
        continue
    value = raw.value if isinstance(raw.value, (bytes, bytearray)) or raw.value is None else None
    print('%08X %s %s' % (int(tag), raw.VR, bytes(value or b'').hex() if value is not None else repr(raw.value)))
)";

// The number VRs share one dialog and are sorted out first by their width. The text VRs and PN
// also need the character set, to turn bytes into text and back. The returned dialog belongs to
// the caller.
std::unique_ptr<MCDlgTagBase> OpenEditor(CDicomTag* tag, const QString& charset)
{
    const QString vr = tag->GetVR();
    if (NumberWidth(vr) > 0)
        return std::make_unique<MCDlgTagNumber>(tag);
// The macro makes both the VR text and the class name from one token: AE gives the comparison with
// "AE" and the class MCDlgTagAE. It relies on the local names vr and tag, so it works only inside
// this function.
#define VL_PLAIN(V) if (vr == QLatin1String(#V)) return std::make_unique<MCDlgTag##V>(tag);
#define VL_CHARSET(V) if (vr == QLatin1String(#V)) return std::make_unique<MCDlgTag##V>(tag, charset);
    VL_PLAIN(AE) VL_PLAIN(AS) VL_PLAIN(AT) VL_PLAIN(CS) VL_PLAIN(DA) VL_PLAIN(DS) VL_PLAIN(DT) VL_PLAIN(IS)
    VL_PLAIN(TM) VL_PLAIN(UI) VL_CHARSET(LO) VL_CHARSET(LT) VL_CHARSET(SH) VL_CHARSET(ST) VL_CHARSET(UT)
#undef VL_PLAIN
#undef VL_CHARSET
    if (vr == QLatin1String("PN"))
        return std::make_unique<MCDlgTagPN>(tag, charset);
    // Null tells the caller to leave the element alone, as happens for SQ.
    return nullptr;
}

// It returns void because the ASSERT macros need that. When one fails it leaves just this helper,
// and the calling test goes on.
void ConfirmEveryValueUnchanged()
{
    vltest::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.dcm"));
    const QString saved = dir.file(QStringLiteral("saved.dcm"));
    const vltest::ToolResult made = vltest::RunPython(QString::fromLatin1(kMakeFile), {source});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    CDicomHeader header;
    ASSERT_TRUE(header.ReadWholeFile(source));
    const QString charset = header.GetSpecificCharacterSet();
    int edited = 0;
    std::vector<std::pair<uint16_t, uint16_t>> tags;
    // The numbers are collected first and each tag is looked up again later, because the next loop
    // replaces tags in the same header. File meta elements (group 0002) and group lengths (element
    // 0000) are not edited.
    for (CDicomTag* tag : header.GetTagList())
        if (tag->GetGroup() != 0x0002 && tag->GetElement() != 0)
            tags.emplace_back(tag->GetGroup(), tag->GetElement());
    for (auto [g, e] : tags) {
        CDicomTag* tag = header.FindTag(g, e);
        std::unique_ptr<MCDlgTagBase> dialog = OpenEditor(tag, charset);
        if (!dialog)
            continue;
        // The OK click has to run inside the dialog's own loop, so Drive schedules it before
        // DoModal blocks. Any other result means that an editor refused a value it had loaded
        // itself.
        ASSERT_EQ(Drive(*dialog, [&] { return dialog->DoModal(); }, [&] { ClickOK(*dialog); }), IDOK)
            << tag->GetVR().toStdString() << QString::number(e, 16).toStdString();
        std::unique_ptr<CDicomTag> replacement = MakeEditedTag(*dialog, charset);
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(header.InsertTagCopy(replacement.get()));
        ++edited;
    }
    // Elements without an editor are skipped silently, so this lower limit keeps the test from
    // passing with hardly anything edited.
    EXPECT_GE(edited, 20);
    ASSERT_TRUE(header.Write(saved));

    const vltest::ToolResult before = vltest::RunPython(QString::fromLatin1(kDumpFile), {source});
    const vltest::ToolResult after = vltest::RunPython(QString::fromLatin1(kDumpFile), {saved});
    ASSERT_EQ(before.exitCode, 0) << before.err.constData();
    ASSERT_EQ(after.exitCode, 0) << after.err.constData();
    // Text that was padded, trimmed or encoded differently on the way would show up here as other
    // bytes.
    EXPECT_EQ(after.out.toStdString(), before.out.toStdString());
}

}  // namespace

TEST(ValueEditorRoundTrip, PydicomReadsTheSameValueBytesAfterUnchangedEdits)
{
    VL_REQUIRE_PYDICOM();
    ConfirmEveryValueUnchanged();
}

TEST(ValueEditorRoundTrip, TheSameUnderAGermanLocale)
{
    VL_REQUIRE_PYDICOM();
    const QLocale saved;
    // Qt and the C library keep separate locales. This one affects conversions through a default
    // QLocale, the setlocale call below affects functions such as printf and strtod.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The text behind the returned pointer may be overwritten by the next setlocale call, so it is
    // copied into a string.
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    ConfirmEveryValueUnchanged();
    // Reached even after a failed ASSERT in the helper, so later tests do not inherit the German
    // settings.
    std::setlocale(LC_ALL, oldC.c_str());
    QLocale::setDefault(saved);
}
