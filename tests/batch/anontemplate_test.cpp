// Anonymizing templates: read from dcmconv's bare implicit VR data sets, applied to files made
// by pydicom, the results read back by pydicom.
#include "batch/anontemplate.h"

#include "anontest.h"
#include "batch/anonoptions.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"

namespace {

// Shared by all tests of the program and made at the first call; the tests read these files and
// write their results elsewhere.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_template_fixtures.py");
    return f;
}

// The loop makes the macro behave as one statement. Its assertion returns from the enclosing
// function, so it belongs in a test body and not in a helper that returns a value.
#define REQUIRE_FIXTURES()              \
    do {                                \
        VL_REQUIRE_PYDICOM();           \
        VL_REQUIRE_TOOL("dcmconv");     \
        ASSERT_TRUE(Fixtures().made()); \
    } while (0)

// Sets every switch directly, so the outcome does not depend on what a profile holds.
MCAnonSwitches AllOn()
{
    MCAnonSwitches s;
    s.values.fill(1);
    return s;
}

// Reads a fixture, applies the template and writes the result; pydicom then prints what the
// check expression gives.
QByteArray ApplyAndRead(const MCAnonTemplate& tmpl, const char* fixture, uint32_t number, bool additional,
                        const QString& output, const char* expression)
{
    // The function returns a value, which rules out the ASSERT macros. A failed step is recorded
    // and the rest still runs, so the first failure reported is the one to look at.
    CDicomFile file;
    EXPECT_TRUE(file.Read(Fixtures().file(fixture)));
    EXPECT_TRUE(tmpl.ApplyTemplate(file, number, additional));
    EXPECT_TRUE(file.SaveAs(output));
    // The expression takes the place of %1 inside print(), so several values separated by commas
    // come back on one line with single blanks between them. trimmed() removes the final line
    // break.
    const vltest::ToolResult r = vltest::RunPython(
        QStringLiteral("import sys, pydicom\nd = pydicom.dcmread(sys.argv[1])\nprint(%1)\n")
            .arg(QLatin1String(expression)),
        {output});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out.trimmed();
}

TEST(AnonTemplate, CopiesOnlyElementsTheFileHasAndNumbersTheInstanceUID)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    MCAnonTemplate tmpl;
    ASSERT_EQ(tmpl.Load(Fixtures().file("name.vat"), AllOn()), MCAnonTemplate::LoadResult::Loaded);
    const QString out = scope.dir.file(QStringLiteral("out.dcm"));
    EXPECT_EQ(ApplyAndRead(tmpl, "a.dcm", 0, false, out,
                           "str(d.PatientName), d.PatientID, d.SOPInstanceUID, "
                           "d.file_meta.MediaStorageSOPInstanceUID, d.InstitutionName"),
              QByteArray("Tmpl^Name PID-a 1.2.3.1 1.2.3.1 General Hospital"));
    VL_REQUIRE_TOOL("dciodvfy");
    // Only errors that the source file does not already have count against the result.
    EXPECT_EQ(vltest::NewDciodvfyErrors(out, Fixtures().file("a.dcm")), QStringList());
    // The template adds no element: b has no Patient's Name and gets none.
    EXPECT_EQ(ApplyAndRead(tmpl, "b.dcm", 2, false, out, "'PatientName' in d, d.SOPInstanceUID"),
              QByteArray("False 1.2.3.3"));
}

TEST(AnonTemplate, ExtendedCopyEmptiesTheSwitchedOnElementsOnly)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString out = scope.dir.file(QStringLiteral("out.dcm"));
    MCAnonSwitches switches = AllOn();
    MCAnonTemplate tmpl;
    ASSERT_EQ(tmpl.Load(Fixtures().file("name.vat"), switches), MCAnonTemplate::LoadResult::Loaded);
    // With the additional tags on, Patient ID and Institution Name become empty, while the name
    // given by the template still wins over emptying.
    EXPECT_EQ(ApplyAndRead(tmpl, "a.dcm", 0, true, out, "repr(d.PatientID), repr(d.InstitutionName), str(d.PatientName)"),
              QByteArray("'' '' Tmpl^Name"));
    // Without the additional tags the template as read applies.
    EXPECT_EQ(ApplyAndRead(tmpl, "a.dcm", 0, false, out, "d.PatientID"), QByteArray("PID-a"));

    // The switch of Patient ID is found by its tag and turned off. The template is then loaded
    // again, since Load is where the switches are handed over.
    switches.values[size_t(vlanon::FindElementSwitch(0x0010, 0x0020))] = 0;
    ASSERT_EQ(tmpl.Load(Fixtures().file("name.vat"), switches), MCAnonTemplate::LoadResult::Loaded);
    EXPECT_EQ(ApplyAndRead(tmpl, "a.dcm", 0, true, out, "d.PatientID, repr(d.InstitutionName)"),
              QByteArray("PID-a ''"));
}

TEST(AnonTemplate, InstanceUIDOverSixtyFourCharactersFailsTheFileUnchanged)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    MCAnonTemplate tmpl;
    ASSERT_EQ(tmpl.Load(Fixtures().file("longuid.vat"), AllOn()), MCAnonTemplate::LoadResult::Loaded);
    CDicomFile file;
    ASSERT_TRUE(file.Read(Fixtures().file("a.dcm")));
    QString reason;
    // Number 0 appends ".1". The result has 64 characters, the longest UID that DICOM allows, so
    // the template's own UID has 62.
    EXPECT_TRUE(tmpl.ApplyTemplate(file, 0, true, &reason));   // 64 characters
    EXPECT_EQ(file.FindTag(0x0008, 0x0018)->GetValueText().trimmed().size(), 64);

    // A freshly read file is needed, because the successful call above has already changed the
    // first one.
    CDicomFile again;
    ASSERT_TRUE(again.Read(Fixtures().file("a.dcm")));
    EXPECT_FALSE(tmpl.ApplyTemplate(again, 9, true, &reason));  // ".10" makes 65
    EXPECT_TRUE(reason.contains(QStringLiteral("64"))) << reason.toStdString();
    // With the additional tags on, a successful call would have emptied this ID. Finding it intact
    // shows that the length is checked before any element is changed.
    EXPECT_EQ(again.GetPatientID(), QStringLiteral("PID-a"));
    EXPECT_EQ(again.FindTag(0x0008, 0x0018)->GetValueText().trimmed(), QStringLiteral("1.9.1.1.1"));
}

TEST(AnonTemplate, TemplatePixelDataNeverReachesAFile)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    MCAnonTemplate tmpl;
    ASSERT_EQ(tmpl.Load(Fixtures().file("pixels.vat"), AllOn()), MCAnonTemplate::LoadResult::Loaded);
    // The extended copy is examined directly here. The call below passes false for the additional
    // tags and so covers the template as read.
    EXPECT_EQ(tmpl.Extended()->FindTag(0x7FE0, 0x0010), nullptr);
    // The first four pixels must be the image file's own values, although the name did come from
    // the template.
    EXPECT_EQ(ApplyAndRead(tmpl, "a.dcm", 0, false, scope.dir.file(QStringLiteral("out.dcm")),
                           "str(d.PatientName), list(d.pixel_array.ravel()[:4])"),
              QByteArray("Tmpl^Name [0, 10, 20, 30]"));
}

TEST(AnonTemplate, UnreadableTemplateLeavesNoneLoaded)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    MCAnonTemplate tmpl;
    // A good template is loaded first, so that the failing loads below have something to discard.
    ASSERT_EQ(tmpl.Load(Fixtures().file("name.vat"), AllOn()), MCAnonTemplate::LoadResult::Loaded);
    for (const char* name : {"broken.vat", "missing.vat"}) {
        // A damaged file and a missing one give the same result. The previous template must not
        // stay in force, or files would be anonymized by a template other than the one chosen.
        EXPECT_EQ(tmpl.Load(Fixtures().file(name), AllOn()), MCAnonTemplate::LoadResult::ReadError) << name;
        EXPECT_FALSE(tmpl.IsLoaded());
        EXPECT_TRUE(tmpl.Path().isEmpty());
    }
    CDicomFile file;
    ASSERT_TRUE(file.Read(Fixtures().file("a.dcm")));
    // Without a loaded template the call reports failure instead of passing the file through as
    // done.
    EXPECT_FALSE(tmpl.ApplyTemplate(file, 0, false));
}

}  // namespace
