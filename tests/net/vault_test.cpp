// Filing of received objects: the vault layout for objects pydicom wrote, refusals, hostile
// names and UIDs that must never reach outside the vault, and the numbering of a series folder.
#include "dicom/dicomfile.h"
#include "net/transfervault.h"
#include "support/pythonsuite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>

namespace {

// One PS3.10 file per object, named by the first argument of make().
const char kScript[] = R"(
import os, sys
from pydicom import config
from pydicom.dataset import Dataset, FileMetaDataset
config.settings.writing_validation_mode = config.IGNORE
out = sys.argv[1]
def make(name, patient='DOE^JOHN', pid='123', study='1.2.3', series='1.2.3.4', sop='1.2.3.4.1', desc='HEAD', charset=None):
    ds = Dataset()
    if charset:
        ds.SpecificCharacterSet = charset
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.SOPInstanceUID = sop
    ds.Modality = 'OT'
    ds.PatientName = patient
    ds.PatientID = pid
    ds.StudyInstanceUID = study
    if series is not None:
        ds.SeriesInstanceUID = series
    ds.StudyDescription = desc
    ds.SeriesDescription = 'AXIAL'
    ds.SeriesNumber = '7'
    ds.Rows = 2; ds.Columns = 2; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.PixelData = bytes([1, 2, 3, 4])
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
    ds.file_meta.MediaStorageSOPInstanceUID = sop
    ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(os.path.join(out, name), write_like_original=False)
make('doe1')
make('doe2', sop='1.2.3.4.2')
make('doe3', sop='1.2.3.4.3')
make('doe2again', sop='1.2.3.4.2', desc='AGAIN')
make('earlier', sop='1.2.3.4.99')
make('slash', patient='A/B:C')
make('carets', patient='^^^')
make('noseries', series=None)
make('study_dotdot', study='..')
make('series_path', series='1.2/../x')
make('study_slash', study='1.2/3')
make('series_slash', series='1.2.3/4')
make('id_path', pid='../../x')
make('name_nul', patient='AB\x00CD')
make('name_long', patient='N' * 300, pid='I' * 300)
make('name_cut', patient='N' * 63 + '\U0001F600Z', pid='\u00e9' * 63, charset='ISO_IR 192')
make('name_dot', patient='.hidden')
make('symlinked', patient='LINK', pid='1', study='1.2.9')
)";

// Everything one FileObject call hands back, so that a test can check a filing and a refusal in
// the same way.
struct Filing {
    bool ok = false;
    // Stays empty when the object is refused.
    QString path;
    QString error;
    // Empty after a clean filing; after a refusal it holds lines ending in "\r\n".
    QString log;
    MCNetTransfer transfer;
    uint16_t status = 0;   // the C-STORE status of a refusal
};

// Every entry below folder as "<type> <relative path>" (find's %y: f file, d folder, l symlink).
QStringList TreeBelow(const QString& folder)
{
    // find lists hidden entries such as .incoming and reports a symlink as "l" instead of
    // following it, which the checks on planted links depend on. The depth limit leaves out the
    // folder itself.
    const vltest::ToolResult r = vltest::RunTool("find", {folder, "-mindepth", "1", "-printf", "%y %P\\n"});
    QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // find returns entries in directory order, which is not fixed; sorting lets two listings be
    // compared directly.
    lines.sort();
    return lines;
}

}  // namespace

// The fixture files sit in the static s_dir and are shared by the tests, so they are copied and
// never filed directly. The vault lives in a scratch folder that is a member, and since gtest
// builds a new fixture object for each test, each one starts with an empty vault.
class Vault : public vltest::PythonFixtureSuite<Vault> {
public:
    static const char* Script() { return kScript; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // A plain return from SetUp does not stop the test body, which is why each test repeats
        // this check first.
        if (FixturesMissing())
            return;
        // Only the path is chosen here; the folder itself is not created. Root and outside are
        // siblings, so a name that climbs out of the vault would still land in the scratch folder,
        // where a listing shows it.
        root = scratch.file("vault");
        outside = scratch.file("outside");
        ASSERT_TRUE(QDir().mkpath(outside));
        // A file with known content gives the outside folder something that a stray write or
        // removal would disturb.
        ASSERT_TRUE(vltest::WriteFileBytes(outside + "/keep", "keep"));
    }

    static QString Fixture(const char* name) { return s_dir->file(QString::fromLatin1(name)); }

    // Receives the fixture as the responder does (a file in the incoming folder, read header-only)
    // and files it.
    Filing File(MCTransferVault& vault, const char* fixture)
    {
        Filing f;
        // The returned path ends in a slash, since the file name is appended to it directly.
        const QString incoming = vault.IncomingFolder();
        EXPECT_FALSE(incoming.isEmpty());
        const QString temp = incoming + "object.tmp";
        // QFile::copy does not overwrite, so a leftover from a previous call would make the copy
        // fail.
        QFile::remove(temp);
        EXPECT_TRUE(QFile::copy(Fixture(fixture), temp));
        CDicomFile dataSet;
        // EXPECT and not ASSERT: the fatal checks of gtest only work in functions that return
        // void.
        EXPECT_TRUE(dataSet.ReadHeaderOnly(temp)) << fixture;
        // This field belongs to the caller. It is set to a marker first, to show that FileObject
        // fills in the others without touching it.
        f.transfer.Set(MCNetTransfer::TransferDate, "caller's date");
        f.ok = vault.FileObject(dataSet, dataSet.GetSOPInstanceUID(), temp, f.path, f.transfer, f.error, f.log, &f.status);
        EXPECT_EQ(f.transfer.Get(MCNetTransfer::TransferDate), "caller's date");
        // A refused object stays its owner's; a filed one has moved.
        EXPECT_EQ(QFile::exists(temp), !f.ok) << fixture;
        // Clears what a refusal left behind, so later listings of the vault show only what the
        // vault itself made.
        QFile::remove(temp);
        return f;
    }

    vltest::ScratchDir scratch;
    QString root;
    QString outside;
};

TEST_F(Vault, FilesTheReceivedFileUnderPatientStudyAndSeries)
{
    if (FixturesMissing()) return;
    MCTransferVault vault(root);
    const Filing f = File(vault, "doe1");
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    // The folder is built from name and ID, then study UID, then series UID. DOE^JOHN with ID 123
    // gives "DOE JOHN (123)", and the first file of a series gets number 00001.
    EXPECT_EQ(f.path, root + "/DOE JOHN (123)/1.2.3/1.2.3.4/00001");
    // The received bytes are kept exactly; nothing is written anew from the parsed header.
    EXPECT_EQ(vltest::ReadFileBytes(f.path), vltest::ReadFileBytes(Fixture("doe1")));
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::PatientName), "DOE JOHN");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::PatientID), "123");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::StudyDescription), "HEAD");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::SeriesDescription), "AXIAL");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::SeriesNumber), "7");
    // The folder carries a trailing slash and no file name.
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::Folder), root + "/DOE JOHN (123)/1.2.3/1.2.3.4/");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::StudyUID), "1.2.3");
    EXPECT_EQ(f.transfer.Get(MCNetTransfer::SeriesUID), "1.2.3.4");

    // The return ends the test here, so the numbering checks further down also run only when
    // dcmdump is present.
    if (!vltest::HaveTool("dcmdump")) {
        VL_SKIP_OR_FAIL(vltest::MissingTool("dcmdump"));
        return;
    }
    // An independent reader confirms the instance UID of the file header and the patient name. The
    // name still holds its '^' in the file, as only the folder name is altered.
    const vltest::ToolResult dump = vltest::RunTool("dcmdump", {"-q", "+P", "0002,0003", "+P", "0010,0010", f.path});
    EXPECT_TRUE(dump.out.contains("[1.2.3.4.1]") && dump.out.contains("[DOE^JOHN]")) << dump.out.constData();

    // A new instance UID in the same series takes the next number.
    EXPECT_EQ(File(vault, "doe2").path, root + "/DOE JOHN (123)/1.2.3/1.2.3.4/00002");
    EXPECT_EQ(File(vault, "doe3").path, root + "/DOE JOHN (123)/1.2.3/1.2.3.4/00003");
    const Filing slash = File(vault, "slash");
    ASSERT_TRUE(slash.ok) << slash.error.toStdString();
    // Same study and series UIDs but another patient, so this is a different folder and its
    // numbering starts at 00001 again.
    EXPECT_EQ(slash.path, root + "/A B C (123)/1.2.3/1.2.3.4/00001");
}

TEST_F(Vault, RefusesWithoutANameOrASeriesAndMakesNoFolder)
{
    if (FixturesMissing()) return;
    const struct {
        const char* fixture;
        const char* error;
    } cases[] = {
        {"carets", "Files do not contain Patient Name    "},
        {"noseries", "Series Instance UID is null"},
        {"study_dotdot", "Study Instance UID is not a valid UID"},
        {"series_path", "Series Instance UID is not a valid UID"},
        // Read, the '/' becomes '0': "1.203" would be a valid UID, but not the one received.
        {"study_slash", "Study Instance UID is not a valid UID"},
        {"series_slash", "Series Instance UID is not a valid UID"},
    };
    // One vault serves all the cases, so a refusal must not change how the next object is treated.
    MCTransferVault vault(root);
    for (const auto& c : cases) {
        const Filing f = File(vault, c.fixture);
        EXPECT_FALSE(f.ok) << c.fixture;
        EXPECT_EQ(f.error, c.error) << c.fixture;
        // The log opens with the same text as the error, closed by a line end.
        EXPECT_TRUE(f.log.startsWith(QString(c.error) + "\r\n")) << f.log.toStdString();
        EXPECT_TRUE(f.path.isEmpty());
        // The content is the cause, not the disk.
        EXPECT_EQ(f.status, 0xA900) << c.fixture;
    }
    QString path, error, log;
    MCNetTransfer transfer;
    uint16_t status = 0;
    // Called directly because File() needs a fixture to copy: here the data set is empty and the
    // temporary file does not exist. This counts as a failed reception, hence another text and
    // 0xA700 in place of 0xA900.
    EXPECT_FALSE(vault.FileObject(CDicomFile(), "1.2", vault.IncomingFolder() + "missing", path, transfer, error, log,
                                  &status));
    EXPECT_EQ(error, "The data were not received correctly");
    EXPECT_EQ(status, 0xA700);
    // After seven refusals only the incoming folder exists: no patient, study or series folder and
    // no temporary file.
    EXPECT_EQ(TreeBelow(root), QStringList{"d .incoming"});
}

TEST_F(Vault, HostileNamesStayInsideTheVault)
{
    if (FixturesMissing()) return;
    // A study folder that points outside, planted before the object arrives.
    ASSERT_TRUE(QDir().mkpath(root + "/LINK (1)"));
    // The link has exactly the path the vault derives from the symlinked fixture: patient LINK, ID
    // 1, study 1.2.9. Following it would put the object in the outside folder.
    ASSERT_TRUE(QFile::link(outside, root + "/LINK (1)/1.2.9"));
    const QStringList outsideBefore = TreeBelow(outside);

    const struct {
        const char* fixture;
        const char* patientFolder;  // null: refused
    } cases[] = {
        {"id_path", "DOE JOHN (x)"},
        {"name_nul", nullptr},  // filed under whatever name is left, but without the NUL
        {"name_long", nullptr},
        {"name_cut", nullptr},
        {"name_dot", "hidden (123)"},
        {"symlinked", nullptr},
    };
    MCTransferVault vault(root);
    for (const auto& c : cases) {
        const Filing f = File(vault, c.fixture);
        if (std::strcmp(c.fixture, "symlinked") == 0) {
            EXPECT_FALSE(f.ok);
            // A failure to create a folder logs a summary of its own, unlike the refusals over
            // content, where the log starts with the error text.
            EXPECT_EQ(f.log, "Cannot create study's folder    \r\nA local folder could not be created\r\n");
            // Only the start is compared, because the reason after it comes from the system.
            EXPECT_TRUE(f.error.startsWith("The folder " + root + "/LINK (1)/1.2.9\r\ncould not be created, error: "))
                << f.error.toStdString();
            continue;
        }
        ASSERT_TRUE(f.ok) << c.fixture << ": " << f.error.toStdString();
        // Cutting off root and its slash leaves patient, study, series and number. A separator
        // surviving in a name, or a level missing, would change the count of four.
        const QStringList parts = f.path.mid(root.size() + 1).split('/');
        ASSERT_EQ(parts.size(), 4) << f.path.toStdString();
        EXPECT_FALSE(parts[0].startsWith('.'));
        EXPECT_FALSE(parts[0].contains(QChar(0)));
        // Common Linux file systems limit a name to 255 bytes, not characters, so the encoded form
        // is measured.
        EXPECT_LE(QFile::encodeName(parts[0]).size(), 255);
        // With a null entry the exact folder name is left open, and the object only has to meet
        // the general checks above.
        if (c.patientFolder) {
            EXPECT_EQ(parts[0], c.patientFolder);
        }
        // The canonical path has links and ".." resolved, so this compares real locations. The
        // added slash keeps a sibling such as "vault2" from matching the prefix.
        EXPECT_TRUE(QFileInfo(f.path).canonicalFilePath().startsWith(QFileInfo(root).canonicalFilePath() + "/"));
    }
    // For name_cut, 63 letters plus a surrogate pair put the pair on units 64 and 65; a cut at 64
    // would halve it, so the whole pair goes and 63 letters remain. The ID has 63 characters of
    // two bytes each, 126 in all, and 120 bytes keep 60 of them.
    const QStringList tree = TreeBelow(root);
    // Cut at 64 units without splitting the pair, and at 120 UTF-8 bytes.
    EXPECT_TRUE(tree.contains("d " + QString(63, 'N') + " (" + QString(60, QChar(0xE9)) + ")"))
        << tree.join('\n').toStdString();
    // The planted link is still a link; it was neither followed nor replaced by a real folder.
    EXPECT_TRUE(tree.contains("l LINK (1)/1.2.9"));
    // Six cases less the refused one give five files, which also shows that no temporary file is
    // left.
    EXPECT_EQ(tree.filter(QRegularExpression("^f ")).size(), 5) << tree.join('\n').toStdString();
    EXPECT_EQ(TreeBelow(outside), outsideBefore);
    // The pattern accepts any entry type and any path beginning with "outside", so a stray sibling
    // with a longer name would show up too.
    EXPECT_EQ(TreeBelow(scratch.path()).filter(QRegularExpression("^. outside")), QStringList({"d outside", "f outside/keep"}));
}

TEST_F(Vault, NumbersFreeNamesAndReplacesOnlyTheSameObject)
{
    if (FixturesMissing()) return;
    const QString series = root + "/DOE JOHN (123)/1.2.3/1.2.3.4/";
    // A file of an earlier connection holds 00001 with an object of its own.
    ASSERT_TRUE(QDir().mkpath(series));
    // The planted object ends in .99, a UID none of the later fixtures has, so it may not be
    // replaced. It is in place before any vault is constructed.
    ASSERT_TRUE(QFile::copy(Fixture("earlier"), series + "00001"));
    {
        // The inner scope destroys this vault, so the one built later cannot draw on its memory.
        MCTransferVault vault(root);
        for (const char* fixture : {"doe1", "doe2", "doe3"})
            ASSERT_TRUE(File(vault, fixture).ok) << fixture;
    }
    // With 00001 taken, the three objects move up by one: doe1 lands in 00002, doe2 in 00003 and
    // doe3 in 00004.
    for (const auto& [name, fixture] : {std::pair{"00001", "earlier"}, {"00002", "doe1"}, {"00003", "doe2"}, {"00004", "doe3"}})
        EXPECT_EQ(vltest::ReadFileBytes(series + name), vltest::ReadFileBytes(Fixture(fixture))) << name;

    // A new vault over the same folders still knows which file holds which object.
    MCTransferVault vault(root);
    // doe2again has the instance UID of doe2 but another study description, so comparing bytes
    // shows whether the old file was really replaced.
    const Filing again = File(vault, "doe2again");
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.path, series + "00003");
    EXPECT_EQ(vltest::ReadFileBytes(series + "00003"), vltest::ReadFileBytes(Fixture("doe2again")));
    EXPECT_EQ(vltest::ReadFileBytes(series + "00002"), vltest::ReadFileBytes(Fixture("doe1")));
    EXPECT_EQ(vltest::ReadFileBytes(series + "00001"), vltest::ReadFileBytes(Fixture("earlier")));
    // The exact list shows that the replacement neither used a fifth number nor left an extra
    // file.
    EXPECT_EQ(QDir(series).entryList(QDir::Files), QStringList({"00001", "00002", "00003", "00004"}));

    // Sending an identical object again also reuses its own number.
    const Filing fresh = File(vault, "doe1");
    EXPECT_EQ(fresh.path, series + "00002");
    EXPECT_EQ(QDir(series).entryList(QDir::Files).size(), 4);

    // Another program put a different object where the index expects this one: it is left alone.
    ASSERT_TRUE(QFile::remove(series + "00003"));
    ASSERT_TRUE(QFile::copy(Fixture("earlier"), series + "00003"));
    // The vault connects doe2 with 00003, but that file now holds the UID ending in .99. It is
    // therefore not overwritten, and doe2 takes 00005, the first number after 00004.
    EXPECT_EQ(File(vault, "doe2").path, series + "00005");
    EXPECT_EQ(vltest::ReadFileBytes(series + "00003"), vltest::ReadFileBytes(Fixture("earlier")));
}

TEST(MakeFolderName, BlanksTheTenCharactersAndTrims)
{
    // Each of the ten characters becomes one blank, so eleven letters stay apart; the blanks and
    // the tab at the ends are trimmed.
    EXPECT_EQ(MakeFolderName("  a^b\\c/d:e<f>g*h\"i?j|k \t"), "a b c d e f g h i j k");
    // Three blanks trim down to nothing. A patient name like this one, in the carets fixture, is
    // refused as missing.
    EXPECT_EQ(MakeFolderName("^^^"), "");
    EXPECT_EQ(MakeFolderName("A/B:C"), "A B C");
}
