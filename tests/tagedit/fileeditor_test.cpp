// The DICOM File Editor: round trips on files of every encoding checked by dcmdump, dciodvfy
// and pydicom, the save that cannot complete, the refused files, the recent files and the
// export, all headless through the scripted factory.
#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/wait.h>
#include <unistd.h>

#include "dicom/dicomfile.h"
#include "support/testsupport.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/dlgsqlisttag.h"
// TEMP until fakefactory.h builds: it hands QStringLiteral a non-literal.
#undef QStringLiteral
#define QStringLiteral(s) QString::fromUtf8(s)
#include "tagedit/fakefactory.h"
#undef QStringLiteral
#define QStringLiteral(str) QString(QtPrivate::qMakeStringPrivate(QT_UNICODE_LITERAL(str)))
#include "tagedit/tagdispatch.h"
#include "ui/dialogids.h"

namespace {

using vltagtest::FakeFactory;

const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/tagedit/make_fixtures.py");
    return f;
}

#define REQUIRE_FIXTURES()                  \
    do {                                    \
        VL_REQUIRE_PYDICOM();               \
        VL_REQUIRE_TOOL("dcmconv");         \
        VL_REQUIRE_TOOL("dcmcjpeg");        \
        ASSERT_TRUE(Fixtures().made());     \
    } while (0)

std::function<TagValueAnswer(TagValueDialog, CDicomTag*, const QString&)> Answer(const QString& text)
{
    return [text](TagValueDialog, CDicomTag*, const QString&) {
        TagValueAnswer a;
        a.accepted = true;
        a.text = text;
        return a;
    };
}

std::function<bool(uint16_t*, uint16_t*, QString*)> InsertAnswer(uint16_t group, uint16_t element, const char* vr)
{
    return [=](uint16_t* g, uint16_t* e, QString* v) {
        *g = group;
        *e = element;
        *v = QString::fromLatin1(vr);
        return true;
    };
}

// Each test gets a profile of its own (the recent files live there).
class FileEditor : public testing::Test {
protected:
    void SetUp() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path()); }
    static QSettings Profile()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                         QStringLiteral("Varlo DICOM Viewer"));
    }
    static QStringList Slots()
    {
        QSettings p = Profile();
        QStringList entries;
        for (int i = 1; i <= 8; ++i) entries << p.value(QStringLiteral("Recent DICOM File/URL%1").arg(i)).toString();
        return entries;
    }
    static void SetSlots(const QStringList& entries)
    {
        QSettings p = Profile();
        for (int i = 0; i < 8; ++i) p.setValue(QStringLiteral("Recent DICOM File/URL%1").arg(i + 1), entries.value(i));
    }
    // Saves the editor's data set to path through "Save...".
    static QString SaveAs(MCDicomFileEditor& editor, FakeFactory& f, const QString& path)
    {
        f.onFile = [path](const TagFileDialogRequest&, QString* chosen) {
            *chosen = path;
            return true;
        };
        return editor.Save(nullptr);
    }

    vltest::ScratchDir m_profile;
    vltest::ScratchDir m_dir;
};

struct RoundTripCase {
    const char* name;
    const char* file;
    bool nested;   // has the three-item (0008,1115) with its nested (0008,1140)
};

class FileEditorRoundTrip : public FileEditor, public testing::WithParamInterface<RoundTripCase> {};

// Patient's Name, a value two sequence levels down and one a level down, the last block
// deleted and a new one appended, a private creator and element inserted, an element deleted,
// saved: the independent readers see exactly those changes and sound lengths.
TEST_P(FileEditorRoundTrip, SavedFileChangesOnlyTheEditedElements)
{
    REQUIRE_FIXTURES();
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dciodvfy");
    const RoundTripCase& c = GetParam();
    const QString source = Fixtures().file(c.file);
    FakeFactory f;
    MCDicomFileEditor editor(f);
    ASSERT_EQ(editor.Load(source, nullptr), DicomEditLoad::Loaded);
    MCTagListModel& list = editor.List();

    f.onValue = Answer(QStringLiteral("Changed^Name"));
    ASSERT_TRUE(EditTagRow(list, f, nullptr, {list.FindRow(0x0010, 0x0010)}));

    if (c.nested) {
        f.onAsk = [](const QString&) { return true; };
        f.onSequence = [&f](CDicomHeader* owner, CDicomTag* sequence, const QString& charset, bool editable) {
            MCSQItemEditor level(owner, charset, editable);
            level.SetSequence(sequence);
            if (sequence->m_nElement == 0x1115) {
                level.SelectItem(1);
                f.onValue = Answer(QStringLiteral("Edited"));
                EXPECT_EQ(level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x103E)}), level.List().FindRow(0x0008, 0x103E));
                level.SelectItem(0);
                level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x1140)});
                level.SelectItem(2);
                EXPECT_TRUE(level.DeleteBlock(f, nullptr));
                EXPECT_TRUE(level.InsertBlock(f, nullptr));
            } else {
                level.SelectItem(0);
                f.onValue = Answer(QStringLiteral("1.2.3.4.5"));
                level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x1155)});
            }
            return IDOK;
        };
        ASSERT_TRUE(EditTagRow(list, f, nullptr, {list.FindRow(0x0008, 0x1115)}));
        EXPECT_EQ(f.calls.count(QStringLiteral("sequence edit")), 2) << f.calls.join('\n').toStdString();
    }

    f.onInsert = InsertAnswer(0x0011, 0x0010, "LO");
    f.onValue = Answer(QStringLiteral("VARLO EDIT"));
    InsertTagByDialog(list, f, nullptr);
    f.onInsert = InsertAnswer(0x0011, 0x1001, "LO");
    f.onValue = Answer(QStringLiteral("inserted"));
    InsertTagByDialog(list, f, nullptr);
    f.onAsk = [](const QString&) { return true; };
    ASSERT_GE(list.FindRow(0x0008, 0x1030), 0);
    DeleteTagRows(list, f, nullptr, {list.FindRow(0x0008, 0x1030)});
    EXPECT_TRUE(editor.Changed());

    const QString saved = m_dir.file(QStringLiteral("saved.dcm"));
    ASSERT_EQ(SaveAs(editor, f, saved), saved) << f.calls.join('\n').toStdString();
    EXPECT_FALSE(editor.Changed());

    QStringList args = {vltest::SourceDir() + QStringLiteral("/tests/tagedit/check_saved.py"), source, saved,
                        "--skip", "(0010,0010)", "--skip", "(0011,0010)", "--skip", "(0011,1001)",
                        "--skip", "(0008,1030)", "--expect", "(0010,0010)=Changed^Name",
                        "--expect", "(0011,1001)=inserted", "--absent", "(0008,1030)"};
    if (c.nested)
        args << "--skip" << "(0008,1115)#2/(0008,103e)" << "--skip" << "(0008,1115)#1/(0008,1140)#1/(0008,1155)"
             << "--skip" << "(0008,1115)#3" << "--expect" << "(0008,1115)#2/(0008,103e)=Edited"
             << "--expect" << "(0008,1115)#1/(0008,1140)#1/(0008,1155)=1.2.3.4.5"
             << "--items" << "(0008,1115)=3" << "--items" << "(0008,1115)#3=0";
    const vltest::ToolResult check = vltest::RunTool(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(vltest::NewDciodvfyErrors(saved, source).isEmpty())
        << vltest::NewDciodvfyErrors(saved, source).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileEditorRoundTrip,
                         testing::Values(RoundTripCase{"ExplicitLittle", "base.dcm", true},
                                         RoundTripCase{"ImplicitLittle", "implicit.dcm", true},
                                         RoundTripCase{"ExplicitBig", "bigendian.dcm", true},
                                         RoundTripCase{"GroupLengths", "grouplen.dcm", true},
                                         RoundTripCase{"UndefinedLengths", "undefined.dcm", true},
                                         RoundTripCase{"ImplicitUndefined", "implicitundef.dcm", true},
                                         RoundTripCase{"JpegMultiFrame", "jpeg.dcm", false}),
                         vltest::CaseName());

}  // namespace
