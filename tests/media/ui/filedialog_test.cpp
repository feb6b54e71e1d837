// The file dialogs offscreen: the preview pane over files made by pydicom and PIL, the
// memory estimate against the decoded-size formula worked out in Python, the favourites
// on a scratch profile, and screenshots of both dialogs.
#include "app/base/favorites.h"
#include "app/base/filedialog.h"

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "app/base/shelldialogs.h"
#include "dicom/dicomfile.h"
#include "platform/pathparts.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Drives the file dialogs and the favourites functions without a user and reads the results back
// from labels, accessors, the profile and screenshots. Two fixtures share the pattern:
// FileDialogTest works over files that a Python script writes together with their expected figures
// in expected.json, while FavoritesTest needs nothing but empty scratch folders. Both put a
// scratch profile into AppShell() and remember the current folder before a test, then undo both
// afterwards, because dialogs and favourites reach these through free functions that outlive a
// single test. In the preview tests a typed file name sets off the preview, and the label texts
// are then compared character by character.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

using namespace vltest;

namespace {

// Each file's decoded-size estimate in bytes by the rule the dialogs show (frames x (rows x
// columns x bytes per sample x samples + rows x columns x 3) + file length), its length, and
// the local date of its modification time.
const char* const kFixtures = R"PY(
import sys, os, json, time, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
from PIL import Image
out = sys.argv[1]
def dicom(name, rows, cols, frames, bits, photometric, samples, modality, patient, study_id, date):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.PatientName = patient
    ds.PatientID = 'P1'
    if date: ds.StudyDate = date
    if study_id: ds.StudyID = study_id
    ds.Modality = modality
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
    ds.Rows, ds.Columns = rows, cols
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = photometric
    if samples > 1: ds.PlanarConfiguration = 0
    ds.BitsAllocated = bits; ds.BitsStored = bits; ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    if frames > 1: ds.NumberOfFrames = frames
    dtype = np.uint16 if bits == 16 else np.uint8
    shape = (frames, rows, cols, samples)
    px = (np.arange(np.prod(shape)) % 200).astype(dtype).reshape(shape)
    px[:, : rows // 2] = 0
    ds.PixelData = px.tobytes()
    path = os.path.join(out, name)
    ds.save_as(path, write_like_original=False)
    f = 3 if photometric == 'RGB' else 1
    return frames * (rows * cols * (bits // 8) * f + rows * cols * 3) + os.path.getsize(path)
est = {}
est['one.dcm'] = dicom('one.dcm', 64, 48, 1, 16, 'MONOCHROME2', 1, 'CT', 'M\xfcller^Anna', 'S77', '20210305')
est['two.dcm'] = dicom('two.dcm', 32, 40, 3, 8, 'RGB', 3, 'US', 'DOE^JOHN', '', '')
Image.fromarray((np.arange(40 * 60) % 255).astype(np.uint8).reshape(40, 60)).save(os.path.join(out, 'plain.png'))
grey = Image.fromarray(np.tile(np.arange(32, dtype=np.uint8) * 8, (24, 1)))
grey.save(os.path.join(out, 'a.b.jp2'), format='JPEG2000')
grey.save(os.path.join(out, 'X.J2K'), format='JPEG2000', no_jp2=True)
with open(os.path.join(out, 'junk.bin'), 'wb') as f: f.write(os.urandom(3000))
stamp = time.mktime((2019, 11, 23, 12, 0, 0, 0, 0, -1))
info = {'estimates': est, 'sizes': {}, 'dates': {}}
for name in os.listdir(out):
    p = os.path.join(out, name)
    os.utime(p, (stamp, stamp))
    info['sizes'][name] = os.path.getsize(p)
    info['dates'][name] = time.strftime('%d/%m/%y', time.localtime(os.path.getmtime(p)))
with open(os.path.join(out, 'expected.json'), 'w') as f: json.dump(info, f)
)PY";

// Installs itself as the UI shell for as long as it lives, so a message lands in a list instead of
// opening a box that would wait for a user. The destructor leaves no shell installed rather than
// the previous one, so two of these should not overlap.
struct RecordingShell : MCUiShell {
    RecordingShell() { SetUiShell(this); }
    ~RecordingShell() override { SetUiShell(nullptr); }
    void ShowInformation(QWidget*, const QString& text) override { messages << text; }
    QStringList messages;
};

// QImage equality needs equal formats as well as equal pixels. Bringing both sides to one 32-bit
// format without alpha makes the comparison depend on size and colour alone.
QImage ImageOf(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); }

class FileDialogTest : public PythonFixtureSuite<FileDialogTest> {
public:
    static const char* Script() { return kFixtures; }

protected:
    // The base goes first because it provides s_dir and the answer of FixturesMissing(). A plain
    // return from here does not skip the test body, so the tests make the same check again
    // themselves.
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        // Installed before a dialog exists, so that settings such as the icons box are read from
        // and written to a file of this test alone. GoogleTest builds a new fixture object for
        // each test, and m_profile with it.
        AppShell().UseProfile(std::make_unique<MCProfile>(m_profile.file("profile.ini")));
        QFile json(s_dir->file("expected.json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        m_expected = QJsonDocument::fromJson(json.readAll()).object();
        m_savedFolder = GetCurrentFolderPath();
    }
    // Runs before the members are destroyed, so the profile object is released while its scratch
    // directory still exists.
    void TearDown() override
    {
        // Passing nullptr takes out a memory source a test may have set. It is done for tests that
        // set none too, so an early exit from a test cannot leave its figure to the next one.
        MCAppShell::SetAvailableMemoryMBForTest(nullptr);
        SetCurrentFolderPath(m_savedFolder);
        AppShell().UseProfile(nullptr);
    }

    // The script adds up bytes and this turns them into MB. For one.dcm that is 1 x (64 x 48 x 2 +
    // 64 x 48 x 3) = 15360 bytes plus the file length. The script stores estimates for the two
    // DICOM files alone; another name would give 0, since a missing JSON value converts to 0.
    double EstimateMB(const char* name) const
    {
        return m_expected["estimates"].toObject()[name].toDouble() / 1048576.0;
    }
    // Whole KB with the remainder dropped, as the Size line shows it: 3000 bytes give 2, not 3.
    qint64 SizeKB(const char* name) const
    {
        return qint64(m_expected["sizes"].toObject()[name].toDouble()) / 1024;
    }
    // Day, month and two-digit year of the modification time. The script stamps the files with
    // noon on 23 November 2019 local time, which gives 23/11/19. It applies to pictures; a DICOM
    // file shows its study date as stored.
    QString Date(const char* name) const { return m_expected["dates"].toObject()[name].toString(); }

    // An open dialog over the fixture folder with the file name box holding text.
    std::unique_ptr<MCFileDialog> Open(const QString& text = QString(), bool icons = true)
    {
        auto dialog = std::make_unique<MCFileDialog>(true, QString(), QString(),
                                                     MCFileDialog::kHideReadOnly | MCFileDialog::kAllowMultiSelect,
                                                     "All Files (*.*)|*.*||");
        // The folder is a plain member that Prepare() takes no argument for, so it has to be
        // filled in before that call.
        dialog->m_strInitialDir = s_dir->path();
        dialog->Prepare();
        // Set before the name is typed, so that the first preview already obeys the box. With
        // icons off this also stores the setting in the scratch profile.
        dialog->EnableIcons()->setChecked(icons);
        if (!text.isEmpty()) TypeIntoFileDialog(dialog.get(), text);
        return dialog;
    }
    // Labels are found by their numeric object names. A missing one yields a text such as <no
    // 1750>, so the comparison fails and names the label instead of crashing on a null pointer.
    static QString Text(const MCFileDialog& d, const char* id)
    {
        auto* label = d.findChild<QLabel*>(QString::fromLatin1(id));
        return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(id));
    }
    // Judges by the pixels on the button, not by a flag, so it notices a thumbnail that was drawn
    // or left behind wrongly.
    static bool ShowsPlaceholder(const MCFileDialog& d)
    {
        return ImageOf(d.PreviewButton()->GetBitmap()) == ImageOf(MCFileDialog::PlaceholderBitmap());
    }

    ScratchDir m_profile;
    // Holds three objects, estimates, sizes and dates, keyed by file name.
    QJsonObject m_expected;
    QString m_savedFolder;
};

TEST_F(FileDialogTest, OneDicomFileShowsItsHeaderAndItsOwnEstimate)
{
    if (FixturesMissing()) return;
    auto d = Open("\"one.dcm\"");   // a single quoted name loses its quotes
    EXPECT_EQ(d->SelectedNames(), QStringList{"one.dcm"});
    // The value texts as stored, pydicom's padding to even length included.
    EXPECT_EQ(Text(*d, "1750"), QString::fromUtf8("M\xc3\xbcller^Anna "));   // decoded by its character set
    // S77 has three characters and so carries one padding space, as does the name above with its
    // eleven. CT and the eight-digit date are even already and end without one.
    EXPECT_EQ(Text(*d, "1751"), "Study ID : S77 ");
    EXPECT_EQ(Text(*d, "1752"), "Date : 20210305");
    EXPECT_EQ(Text(*d, "1022"), "Modality : CT");
    EXPECT_EQ(Text(*d, "1030"), "Frames : 1");
    EXPECT_EQ(Text(*d, "1433"), QStringLiteral("Size : %1KB").arg(SizeKB("one.dcm")));
    EXPECT_EQ(Text(*d, "1635"), QString::asprintf("%.2fMB", EstimateMB("one.dcm")));
    // The label has two decimals, and at a few hundredths of a MB many wrong sums would round to
    // the same text. The unrounded figure is therefore compared as well.
    EXPECT_NEAR(d->RequiredMB(), EstimateMB("one.dcm"), 1e-9);
    EXPECT_FALSE(ShowsPlaceholder(*d));
    ASSERT_NE(d->KeptHeader(), nullptr);
    EXPECT_EQ(d->KeptFileName(), s_dir->file("one.dcm"));
    EXPECT_FALSE(d->ViewHeaderButton()->isEnabled());   // no header view installed
    EXPECT_FALSE(d->Memory().IsBlinking());
}

// "View Header..." shows the kept header of the previewed file, with the dialog as parent.
TEST_F(FileDialogTest, ViewHeaderShowsThePreviewedFilesHeader)
{
    if (FixturesMissing()) return;
    // VLShellDialogs() returns the shared hooks by reference. The whole set is copied so that the
    // last line can put it back, because the lambda below refers to local variables of this test.
    const MCShellDialogs saved = VLShellDialogs();
    const CDicomHeader* shown = nullptr;
    QString caption;
    QWidget* parent = nullptr;
    VLShellDialogs().viewFileHeader = [&](CDicomHeader& dataSet, const QString& c, QWidget* owner) {
        shown = &dataSet;
        caption = c;
        parent = owner;
    };
    // Opened with the hook already in place. For the same file without a hook the button stays
    // disabled, as the test above shows.
    auto d = Open("one.dcm");
    ASSERT_TRUE(d->ViewHeaderButton()->isEnabled());
    QTest::mouseClick(d->ViewHeaderButton(), Qt::LeftButton);
    // Compares addresses: the view gets the very header object the preview kept, not a second
    // reading of the file.
    EXPECT_EQ(shown, d->KeptHeader());
    EXPECT_EQ(caption, s_dir->file("one.dcm"));
    EXPECT_EQ(parent, d.get());
    // The hook is still installed, so it is the lack of a header in the new selection that
    // disables the button.
    TypeIntoFileDialog(d.get(), "junk.bin");
    EXPECT_FALSE(d->ViewHeaderButton()->isEnabled());
    VLShellDialogs() = saved;
}

// The first name decides what the pane shows. If it is DICOM, the estimates of the selected DICOM
// files are added and the picture among them adds nothing; if it is a picture, no sum is shown
// even though a DICOM file follows.
TEST_F(FileDialogTest, SeveralFilesSumTheirEstimatesOnlyWhenTheFirstIsDicom)
{
    if (FixturesMissing()) return;
    auto d = Open("\"two.dcm\" \"one.dcm\" \"plain.png\"");
    // The names keep the order they were typed in. That matters because the header lines come from
    // the first one, here two.dcm.
    EXPECT_EQ(d->SelectedNames(), (QStringList{"two.dcm", "one.dcm", "plain.png"}));
    const double sum = EstimateMB("one.dcm") + EstimateMB("two.dcm");
    EXPECT_EQ(Text(*d, "1635"), QString::asprintf("%.2fMB", sum));
    EXPECT_NEAR(d->RequiredMB(), sum, 1e-9);
    // The first file decides the header lines: no study ID or date in two.dcm.
    EXPECT_EQ(Text(*d, "1030"), "Frames : 3");
    EXPECT_EQ(Text(*d, "1022"), "Modality : US");
    // A line without a value ends at its colon, with no space after it. The exact comparison tells
    // this from a line that had an empty value appended.
    EXPECT_EQ(Text(*d, "1751"), "Study ID :");
    EXPECT_EQ(Text(*d, "1752"), "Date :");

    // A picture first: its size and date, no memory figure.
    TypeIntoFileDialog(d.get(), "\"plain.png\" \"one.dcm\"");
    // The same dialog is used again, so these checks also prove that the figures of the DICOM
    // selection were cleared and not just left unset.
    EXPECT_EQ(Text(*d, "1635"), "");
    EXPECT_EQ(Text(*d, "1433"), QStringLiteral("Size : %1KB").arg(SizeKB("plain.png")));
    EXPECT_EQ(Text(*d, "1752"), "Date : " + Date("plain.png"));
    EXPECT_EQ(Text(*d, "1750"), "Patient Name");
    EXPECT_EQ(Text(*d, "1030"), "Frames : ");
    EXPECT_FALSE(ShowsPlaceholder(*d));
    EXPECT_FALSE(d->Memory().IsBlinking());
}

// The figure blinks when the required memory is equal to or above the available memory. The three
// rows cover equality, half of what is needed, and slightly more than is needed.
TEST_F(FileDialogTest, RequiredMemoryEqualToTheAvailableBlinks)
{
    if (FixturesMissing()) return;
    // Dividing by 1048576, a power of two, loses no bits, so the first row can meet the dialog's
    // own figure exactly and really test equality.
    const double need = EstimateMB("one.dcm");
    struct Row { double available; bool blinks; };
    for (const Row r : {Row{need, true}, Row{need / 2, true}, Row{need + 0.01, false}}) {
        // The lambda holds a copy of the row. It is installed before the dialog opens so that
        // label 1634 and the comparison both use the invented figure.
        MCAppShell::SetAvailableMemoryMBForTest([r] { return r.available; });
        auto d = Open("one.dcm");
        EXPECT_EQ(Text(*d, "1634"), QString::asprintf("%.2fMB", r.available));
        EXPECT_EQ(d->Memory().IsBlinking(), r.blinks) << r.available;
        // Checked for the row that does not blink as well, so the interval has to be set whether
        // or not the timer runs.
        EXPECT_EQ(d->Memory().Timer().interval(), 330);
        if (!r.blinks) continue;
        const QString shown = QString::asprintf("%.2fMB", need);
        // Calling the handler directly steps the blink without waiting for the real timer: the
        // first call blanks the text, the second brings it back.
        d->OnTimer();
        EXPECT_EQ(Text(*d, "1635"), "");
        d->OnTimer();
        EXPECT_EQ(Text(*d, "1635"), shown);
        // A new selection stops it, and so does closing.
        TypeIntoFileDialog(d.get(), "plain.png");
        EXPECT_FALSE(d->Memory().IsBlinking());
        TypeIntoFileDialog(d.get(), "one.dcm");
        EXPECT_TRUE(d->Memory().IsBlinking());
        d->reject();
        EXPECT_FALSE(d->Memory().IsBlinking());
    }
}

// Switching the icons off saves the decoding of pixels but not the reading of the file's details:
// size, patient name and memory estimate still appear.
TEST_F(FileDialogTest, WithoutIconsNothingIsDecodedButTheHeaderStillShows)
{
    if (FixturesMissing()) return;
    for (const char* name : {"one.dcm", "plain.png", "a.b.jp2", "X.J2K"}) {
        auto d = Open(QString::fromLatin1(name), false);
        EXPECT_TRUE(ShowsPlaceholder(*d)) << name;
        EXPECT_TRUE(Text(*d, "1433").startsWith("Size : ")) << name;
        // The bare caption is what a reset pane shows, so the two checks together demand that a
        // value follows it.
        EXPECT_NE(Text(*d, "1433"), "Size :") << name;
        // Ticking the box draws the thumbnail at once; unticking brings the placeholder back.
        d->EnableIcons()->click();
        EXPECT_FALSE(ShowsPlaceholder(*d)) << name;
        d->EnableIcons()->click();
        EXPECT_TRUE(ShowsPlaceholder(*d)) << name;
    }
    auto d = Open("one.dcm", false);
    EXPECT_EQ(Text(*d, "1750"), QString::fromUtf8("M\xc3\xbcller^Anna "));
    EXPECT_EQ(Text(*d, "1635"), QString::asprintf("%.2fMB", EstimateMB("one.dcm")));
}

// One name has two dots and the other an upper-case extension. The second file is also a bare
// codestream without the JP2 container, so both forms have to decode.
TEST_F(FileDialogTest, JpegTwoThousandByItsLastExtensionInAnyCase)
{
    if (FixturesMissing()) return;
    for (const char* name : {"a.b.jp2", "X.J2K"}) {
        auto d = Open(QString::fromLatin1(name));
        EXPECT_EQ(Text(*d, "1433"), QStringLiteral("Size : %1KB").arg(SizeKB(name))) << name;
        EXPECT_EQ(Text(*d, "1752"), "Date : " + Date(name)) << name;
        EXPECT_EQ(Text(*d, "1635"), "") << name;
        EXPECT_EQ(Text(*d, "1750"), "Patient Name") << name;
        // The thumbnail shows the grey ramp: dark on the left, light on the right.
        const QImage thumb = ImageOf(d->PreviewButton()->GetBitmap());
        // Fatal on failure, because the pixel positions read next are valid only in an image of
        // this size.
        ASSERT_EQ(thumb.size(), QSize(128, 128)) << name;
        // The source is 32 pixels wide and rises by 8 a column. Spread over 128 pixels, x 8 falls
        // in column 2 with grey 16 and x 119 in column 29 with grey 232. Comparing the order alone
        // leaves room for smoothing and compression loss.
        EXPECT_LT(qGray(thumb.pixel(8, 64)), qGray(thumb.pixel(119, 64))) << name;
        EXPECT_EQ(d->KeptHeader(), nullptr) << name;
    }
}

TEST_F(FileDialogTest, WhatIsNeitherPictureNorDicomLeavesThePaneReset)
{
    if (FixturesMissing()) return;
    // Starts from a filled pane; on a fresh dialog the checks below would pass even if nothing
    // were ever reset.
    auto d = Open("one.dcm");
    ASSERT_NE(Text(*d, "1635"), "");
    // The first exists but holds random bytes, the second has a DICOM extension but no file behind
    // it. Neither may leave details of one.dcm on show.
    for (const char* name : {"junk.bin", "missing.dcm"}) {
        TypeIntoFileDialog(d.get(), QString::fromLatin1(name));
        EXPECT_EQ(Text(*d, "1433"), "Size :") << name;
        EXPECT_EQ(Text(*d, "1635"), "") << name;
        EXPECT_EQ(d->RequiredMB(), 0.0) << name;
        EXPECT_TRUE(ShowsPlaceholder(*d)) << name;
        EXPECT_FALSE(d->ViewHeaderButton()->isEnabled()) << name;
    }
    TypeIntoFileDialog(d.get(), "");
    EXPECT_TRUE(d->SelectedNames().isEmpty());
}

TEST_F(FileDialogTest, EnableIconsIsKeptInTheProfile)
{
    if (FixturesMissing()) return;
    EXPECT_TRUE(Open()->EnableIcons()->isChecked());   // default on
    {
        // The inner block destroys the dialog before the profile is read, so the test does not
        // care whether the value is written at the toggle or on closing.
        auto d = Open();
        d->EnableIcons()->setChecked(false);
    }
    // The default of -1 tells a stored 0 from a key that was not written.
    EXPECT_EQ(AppShell().GetProfile().GetProfileInt("Settings", "ShowPreview", -1), 0);
    // Made without Open(), which would set the box itself and hide what the constructor read from
    // the profile.
    auto d = std::make_unique<MCFileDialog>(true);
    EXPECT_FALSE(d->EnableIcons()->isChecked());
}

// ---------------------------------------------------------------- favourites

class FavoritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(m_profile.file("profile.ini")));
        m_savedFolder = GetCurrentFolderPath();
    }
    void TearDown() override
    {
        SetCurrentFolderPath(m_savedFolder);
        AppShell().UseProfile(nullptr);
    }
    // Creates the folder and returns its path with forward slashes and one at the end. Favourites
    // are compared as exact strings, so the tests need the same spelling the dialogs store.
    QString Folder(const QString& name)
    {
        QDir().mkpath(m_dirs.file(name));
        return QDir::cleanPath(m_dirs.file(name)) + '/';
    }
    // Entries count from 1, matching the keys 0001, 0002 and so on in the profile.
    static QStringList Stored()
    {
        QStringList out;
        for (int i = 1; i <= GetFavoriteCount(); ++i) out << GetFavoriteDirectory(i);
        return out;
    }
    // Leaves out separators, so positions are fixed: 0 adds, 1 removes, and favourite n stands at
    // n + 1.
    static QList<QAction*> Commands(QMenu& menu)
    {
        QList<QAction*> out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) out << a;
        return out;
    }

    ScratchDir m_profile, m_dirs;
    QString m_savedFolder;
};

TEST_F(FavoritesTest, AddingKeepsOneEntryPerExactSpelling)
{
    // Neither prepared nor shown: the add and remove commands need just the dialog's current
    // directory.
    MCFileDialogSimple dialog(true);
    const QString a = Folder("Alpha"), b = Folder("Beta");
    dialog.setDirectory(a);
    RunFavoritesCommand(&dialog, ID_ADD_FAVORITE);
    RunFavoritesCommand(&dialog, ID_ADD_FAVORITE);   // a duplicate writes nothing
    EXPECT_EQ(Stored(), QStringList{a});
    EXPECT_FALSE(AddFavoriteDirectory(a));
    QString other = a;
    other.replace("Alpha", "ALPHA");                 // another spelling is another entry
    EXPECT_TRUE(AddFavoriteDirectory(other));
    dialog.setDirectory(b);
    RunFavoritesCommand(&dialog, ID_ADD_FAVORITE);
    EXPECT_EQ(Stored(), (QStringList{a, other, b}));
    EXPECT_EQ(AppShell().GetProfile().GetProfileString("Favorite Directories", "0003"), b);

    // Removing moves the later ones down; the freed key goes.
    dialog.setDirectory(a);
    // Of the list a, other, b the first goes, so other moves to 0001, b to 0002, and 0003 is
    // deleted.
    RunFavoritesCommand(&dialog, ID_REMOVE_FAVORITE);
    EXPECT_EQ(Stored(), (QStringList{other, b}));
    // The default comes back only if the key is absent; a key left behind with an empty value
    // would fail here.
    EXPECT_TRUE(AppShell().GetProfile().GetProfileString("Favorite Directories", "0003", "gone") == "gone");
    RemoveFavoriteDirectory("/not/stored/");
    EXPECT_EQ(Stored(), (QStringList{other, b}));
}

TEST_F(FavoritesTest, MenuListsAtMost998AndEnablesRemoveOnAFavourite)
{
    MCProfile& p = AppShell().GetProfile();
    const QString here = Folder("Here");
    // Written straight into the profile to get a count one above what the menu lists.
    p.WriteProfileInt("Favorite Directories", "Number", 999);
    for (int i = 1; i <= 999; ++i)
        p.WriteProfileString("Favorite Directories", QString::asprintf("%04d", i), QStringLiteral("/f/%1/").arg(i));
    // The parts add up to 6 + 50 + 1 + 23 + 1 = 81 characters. The menu shortens this one, keeping
    // the last folder whole after the dots.
    const QString long81 = "/data/" + QString(50, 'p') + "/" + QString(23, 'x') + "/";
    p.WriteProfileString("Favorite Directories", "0002", long81);
    p.WriteProfileString("Favorite Directories", "0003", "/a&b/");
    p.WriteProfileString("Favorite Directories", "0004", "");

    // The menu has no parent here, so the unique_ptr owns it.
    std::unique_ptr<QMenu> menu(BuildFavoritesMenu(nullptr, here));
    QList<QAction*> items = Commands(*menu);
    ASSERT_EQ(items.size(), 2 + 998);
    EXPECT_EQ(items[0]->text(), "&Add Favorite");
    EXPECT_EQ(items[0]->data().toInt(), ID_ADD_FAVORITE);
    EXPECT_EQ(items[1]->text(), "&Remove Favorite");
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_EQ(items[2]->text(), "/f/1/");
    // The command of favourite n is 31106 + n, which lets the chosen action be turned back into an
    // entry number.
    EXPECT_EQ(items[2]->data().toInt(), 31107);
    EXPECT_TRUE(items[3]->text().endsWith(".../" + QString(23, 'x') + "/"));
    EXPECT_EQ(items[4]->text(), "/a&&b/");    // shown with its '&'
    EXPECT_EQ(items[5]->text(), "");          // an empty entry keeps its place
    EXPECT_EQ(items.back()->text(), "/f/998/");
    EXPECT_EQ(items.back()->data().toInt(), 31106 + 998);

    // Overwrites one entry in the middle with the current folder. The menu is built anew
    // afterwards, since the earlier one reflects the profile as it was.
    p.WriteProfileString("Favorite Directories", "0500", here);
    menu.reset(BuildFavoritesMenu(nullptr, here));
    EXPECT_TRUE(Commands(*menu)[1]->isEnabled());

    // The numbered keys are still there, so this shows that the count alone decides how many are
    // listed.
    p.WriteProfileInt("Favorite Directories", "Number", 0);
    menu.reset(BuildFavoritesMenu(nullptr, here));
    EXPECT_EQ(menu->actions().size(), 2);   // no separator either
}

TEST_F(FavoritesTest, ChoosingAFavouriteMovesTheDialogAndAMissingOneIsDropped)
{
    // Declared before the dialog and so destroyed after it, which keeps the message list valid for
    // as long as the dialog can report something.
    RecordingShell shell;
    const QString a = Folder("Alpha"), b = Folder("Beta");
    const QString gone = Folder("Gone");
    for (const QString& f : {a, gone, b}) AddFavoriteDirectory(f);
    // Deleted after it was stored, which leaves a favourite that points nowhere between two good
    // ones.
    QDir(gone).removeRecursively();

    MCFileDialog dialog(true);
    dialog.m_strInitialDir = a;
    dialog.Prepare();
    RunFavoritesCommand(&dialog, ID_FAVORITE_FIRST + 2);   // the third: b
    EXPECT_EQ(FavoritesCurrentFolder(&dialog), b);
    EXPECT_EQ(GetCurrentFolderPath(), b);
    EXPECT_TRUE(shell.messages.isEmpty());

    // Choosing it reports the folder, drops the entry and leaves the dialog where it was. After
    // that b is the second favourite, no longer the third.
    RunFavoritesCommand(&dialog, ID_FAVORITE_FIRST + 1);   // the second no longer exists
    EXPECT_EQ(shell.messages, QStringList{"Folder " + gone + " was not found.    "});
    EXPECT_EQ(Stored(), (QStringList{a, b}));
    EXPECT_EQ(FavoritesCurrentFolder(&dialog), b);

    // Asks for the sixth entry while two are stored. The message count below proves that this is
    // ignored silently and not treated as a missing folder.
    RunFavoritesCommand(&dialog, ID_FAVORITE_FIRST + 5);   // past "Number": nothing
    EXPECT_EQ(FavoritesCurrentFolder(&dialog), b);
    EXPECT_EQ(shell.messages.size(), 1);
}

TEST_F(FavoritesTest, TheFavoritesButtonPopsUpTheMenuAndRunsTheChoice)
{
    const QString a = Folder("Alpha");
    MCFileDialogSimple dialog(true);
    dialog.m_strInitialDir = a;
    dialog.Prepare();
    dialog.show();
    auto* button = dialog.findChild<QToolButton*>("favoritesButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Favorites");
    EXPECT_TRUE(button->isCheckable());
    bool wasChecked = false;
    // Scheduled before the click because click() does not return while the menu is open; the timer
    // fires inside the menu's own event loop and makes the choice there.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        wasChecked = button->isChecked();
        for (QAction* action : menu->actions())
            if (action->data().toInt() == ID_ADD_FAVORITE) menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Returns once the menu has closed. The button is pressed in for just that time, hence one
    // reading inside the timer and one after.
    button->click();
    EXPECT_TRUE(wasChecked);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(Stored(), QStringList{a});
}

TEST_F(FavoritesTest, SimpleDialogTakesItsOwnOkCaption)
{
    MCFileDialogSimple dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kAllowMultiSelect,
                              "All Files (*.*)|*.*||");
    EXPECT_TRUE(dialog.m_strOkCaption.isEmpty());
    dialog.m_strOkCaption = "Delete";
    dialog.m_strTitle = "Remove custom mask(s)";
    dialog.Prepare();
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Delete");
    EXPECT_EQ(dialog.windowTitle(), "Remove custom mask(s)");
    // The preview pane belongs to the other dialog class; this one shares the flags and the
    // caption members but has no pane.
    EXPECT_EQ(dialog.findChild<QWidget*>("previewPane"), nullptr);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
}

TEST_F(FileDialogTest, Screenshots)
{
    if (FixturesMissing()) return;
    auto d = Open("one.dcm");
    d->resize(d->sizeHint().expandedTo(QSize(940, 480)));
    d->show();
    QApplication::processEvents();
    // Relative to the working directory, and needed before the first save because saving an image
    // does not create folders.
    QDir().mkpath("screenshots");
    EXPECT_TRUE(d->grab().save("screenshots/filedialog_preview.png"));
    // Every line of the pane fits its width.
    for (QLabel* label : d->findChild<QWidget*>("previewPane")->findChildren<QLabel*>())
        EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
    MCFileDialogSimple s(false, "txt", "report.txt", MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                         "Text Files (*.txt)|*.txt||");
    s.m_strInitialDir = s_dir->path();
    s.Prepare();
    s.show();
    QApplication::processEvents();
    EXPECT_TRUE(s.grab().save("screenshots/filedialog_simple.png"));

    // The same spelling is passed to the menu below as the current folder, so the picture shows
    // Remove enabled. The second favourite is long enough to be shortened.
    AddFavoriteDirectory(s_dir->path() + "/");
    AddFavoriteDirectory("/data/" + QString(50, 'p') + "/" + QString(23, 'x') + "/");
    std::unique_ptr<QMenu> menu(BuildFavoritesMenu(&s, s_dir->path() + "/"));
    // The menu is not popped up, so it has to be given its full size before it is drawn into a
    // picture.
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save("screenshots/filedialog_favorites_menu.png"));
}

}  // namespace
