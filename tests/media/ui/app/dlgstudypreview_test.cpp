// Series Preview offscreen over pydicom-made files: a three-image series, a one-file
// multi-frame series, the caption rules, the picture placement, the CT window centre of the
// corner texts, the tag list against pydicom's element list, double-clicks on elements and
// the three sources.
#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/profile.h"
#include "app/base/shelldialogs.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "media/ui/dlgstudypreview.h"
#include "media/ui/mediadialogs.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "ui/taglist.h"
#include "view/varlodicomview.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlgtagnumber.h"
#include "support/testprofile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <memory>

// Checks the preview dialog for its sources: a scanned series, a data set and a document. A Python
// script writes the files with known grey values, so a test can tell from the drawn centre pixel
// which image or frame is shown. Most tests build the dialog, call OnInitDialog and then work the
// toolbar, combo box, tabs or tag list directly, without showing it. Modal paths run under a
// ModalDriver that reads the opened dialog and closes it. Message boxes and the sequence viewer
// are replaced by global handlers, which have to be put back afterwards.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

using namespace vltest;

namespace {

// The script's files are reached through s_dir, while m_dir is the scratch folder of the test
// profile. A test that removes files therefore uses folders that no other test here reads.
class StudyPreview : public PythonFixtureSuite<StudyPreview> {
public:
    // argv[1]: the folder. series3/: three 8-bit images of grey 50, 150, 250; multi/: one
    // file of three frames 30, 130, 230; nodesc/ and studyonly/: two images each without a
    // series description (and without a study description in nodesc/); ct.dcm: a 100 x 50
    // CT whose window (-984 HU, intercept -1024) is stored value 40, with an empty sequence,
    // an OB and a US value (ct512.dcm: the same at 512 x 512 for the screenshot); ct.txt: pydicom's top-level elements of ct.dcm.
    static const char* Script()
    {
        // Study and series UIDs are kept per folder, so the files of one folder form one series.
        // In ct.dcm column k has the stored value 10 * k in each row, and in ct512.dcm the value
        // is the distance from the middle. The listing is taken from raw elements, so its lengths
        // are those in the file, with FFFFFFFF for an undefined length.
        return R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
import pydicom
root = sys.argv[1]
series_uid = {}
def new_dataset(sop_class):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = sop_class
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    return ds
def image(path, values, patient='DOE^JOHN', study='HEAD', series='AXIAL', instance=1, rows=4, cols=8):
    ds = new_dataset('1.2.840.10008.5.1.4.1.1.7')
    folder = os.path.dirname(path)
    ds.StudyInstanceUID = series_uid.setdefault(folder + 'st', generate_uid())
    ds.SeriesInstanceUID = series_uid.setdefault(folder + 'se', generate_uid())
    ds.PatientName = patient; ds.PatientID = 'P1'; ds.Modality = 'OT'
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.StudyID = '7'; ds.SeriesNumber = '1'
    if study: ds.StudyDescription = study
    if series: ds.SeriesDescription = series
    ds.InstanceNumber = instance
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = rows; ds.Columns = cols
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    if len(values) > 1: ds.NumberOfFrames = len(values)
    ds.PixelData = np.concatenate([np.full(rows * cols, v, dtype=np.uint8) for v in values]).tobytes()
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    ds.save_as(os.path.join(root, path), write_like_original=False)
for k, v in enumerate([50, 150, 250]):
    image('series3/IM%d' % (k + 1), [v], instance=k + 1)
image('multi/MULTI.DCM', [30, 130, 230])
for k in range(2):
    image('nodesc/IM%d' % (k + 1), [60], patient='DOE^JANE', study='', series='', instance=k + 1)
    image('studyonly/IM%d' % (k + 1), [60], patient='DOE^JANE', study='KNEE', series='', instance=k + 1)
image('broken/IM1', [40], instance=1)
image('broken/IM2', [80], instance=2)
image('single/IM1', [90], instance=1)

def ct(name, pixels, study=''):
    ds = new_dataset('1.2.840.10008.5.1.4.1.1.2')
    ds.PatientName = 'CT^PATIENT'; ds.PatientID = 'P2'; ds.Modality = 'CT'
    if study: ds.StudyDescription = study; ds.StudyDate = '20240102'; ds.InstanceNumber = 4
    ds.ReferencedImageSequence = Sequence([])
    source = Dataset(); source.ReferencedSOPInstanceUID = '1.2.826.0.1.3680043.10.1.7'
    ds.SourceImageSequence = Sequence([source])
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = pixels.shape
    ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
    ds.WindowCenter = '-984'; ds.WindowWidth = '400'
    ds.RescaleIntercept = '-1024'; ds.RescaleSlope = '1'
    ds.add_new(0x00420011, 'OB', bytes(range(1, 11)))
    ds.PixelData = pixels.astype(np.uint16).tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)
ct('ct.dcm', np.tile(np.arange(100) * 10, (50, 1)))
yy, xx = np.mgrid[0:512, 0:512]
ct('ct512.dcm', np.hypot(yy - 256, xx - 256), 'ABDOMEN')
back = pydicom.dcmread(os.path.join(root, 'ct.dcm'))
with open(os.path.join(root, 'ct.txt'), 'w') as out:
    for tag in sorted(back.keys()):
        raw = back.get_item(tag)   # still raw: as read from the file
        length = raw.length if raw.length != 0xFFFFFFFF else 'FFFFFFFF'
        out.write('%04X, %04X|%s|%s\n' % (tag.group, tag.element, raw.VR, length))
)PY";
    }

protected:
    void SetUp() override
    {
        // The base set-up comes first because it decides whether the fixtures exist. Without them
        // the profile and the message handler are not installed, and each test returns at its own
        // check.
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        vltest::UseTestProfile(m_dir);
        // Collects messages instead of showing a box that would wait for a click. The handler
        // captures this, so it must not outlive the test object.
        VLSetMessageHandler([this](const QString& text, MCMessageIcon icon) {
            m_messages.append(text);
            m_icons.push_back(icon);
        });
    }
    void TearDown() override
    {
        // Runs even when SetUp returned early, so both resets have to be harmless without a
        // matching installation.
        VLSetMessageHandler({});
        vltest::DropTestProfile();
    }
    // The first series of a scanned folder of the fixtures.
    CDicomDirSeries* Series(const char* folder)
    {
        // The fixture owns the model and each call replaces it, so a series from an earlier call
        // dangles afterwards. A dialog on the old series has to be gone before Series() is called
        // again.
        m_model = std::make_unique<CDicomDir>();
        m_model->ScanFolder(s_dir->file(folder), false, QString(), false);
        return m_model->GetSeriesAt(0);
    }
    static QStringList ComboItems(const MCDlgStudyPreview& dlg)
    {
        QStringList items;
        for (int i = 0; i < dlg.m_pFrameCombo->count(); ++i) items << dlg.m_pFrameCombo->itemText(i);
        return items;
    }
    static QString Enabled(const MCDlgStudyPreview& dlg)
    {
        QString s;
        for (int id : {MCDlgStudyPreview::kViewFirst, MCDlgStudyPreview::kViewPrevious, MCDlgStudyPreview::kViewNext,
                       MCDlgStudyPreview::kViewLast}) {
            // The toolbar actions are named by their decimal id. The digits stand for first,
            // previous, next and last: "0011" is the first of several images, "1100" the last. A
            // missing action reads as 0.
            QAction* action = dlg.m_pToolBar->findChild<QAction*>(QString::number(id));
            s += action && action->isEnabled() ? '1' : '0';
        }
        return s;
    }
    static void Trigger(MCDlgStudyPreview& dlg, int id)
    {
        // QAction::trigger() does nothing on a disabled action, so a step that should be possible
        // but is disabled shows up as an unchanged index. The id must exist, since the result of
        // findChild is used unchecked.
        dlg.m_pToolBar->findChild<QAction*>(QString::number(id))->trigger();
    }
    // The default size leaves a one-pixel frame around 400 x 200. The 100 x 50 CT fills that at a
    // scale of 4 and the 8 x 4 images at a scale of 50, so both have the same proportions.
    static QImage Picture(MCDlgStudyPreview& dlg, QSize size = QSize(402, 202))
    {
        QImage image(size, QImage::Format_RGB32);
        // Starts in red, a colour the grey pictures and the black frame do not contain, so an area
        // that DrawPicture leaves out would be noticed.
        image.fill(Qt::red);
        QPainter painter(&image);
        dlg.DrawPicture(painter, size);
        return image;
    }
    static int CentreGrey(MCDlgStudyPreview& dlg)
    {
        const QImage image = Picture(dlg);
        // The middle of the default 402 x 202 size. The images of the series are uniformly grey,
        // so one pixel identifies the image or frame.
        return qGray(image.pixel(201, 101));
    }
    static void SelectTag(MCDlgStudyPreview& dlg, const QString& tag)
    {
        // Tags are matched by the text of column 0, such as "0028, 0011". A tag that is not listed
        // leaves the selection empty, and a following double-click then has no row to act on.
        dlg.m_listTags->clearSelection();
        for (int r = 0; r < dlg.m_listTags->GetItemCount(); ++r)
            if (dlg.m_listTags->GetItemText(r, 0) == tag) dlg.m_listTags->topLevelItem(r)->setSelected(true);
    }

    ScratchDir m_dir;
    std::unique_ptr<CDicomDir> m_model;
    QStringList m_messages;
    std::vector<MCMessageIcon> m_icons;
};

TEST_F(StudyPreview, ThreeImagesStepWithTheComboAndTheirEnabling)
{
    if (FixturesMissing()) return;
    CDicomDirSeries* series = Series("series3");
    ASSERT_TRUE(series);
    ASSERT_EQ(series->GetImageCount(), 3u);
    MCDlgStudyPreview dlg(series);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), "DOE^JOHN - AXIAL");
    EXPECT_EQ(ComboItems(dlg), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(dlg.m_pFrameCombo->currentIndex(), 0);
    EXPECT_EQ(dlg.m_pSeries, series);
    // At index 0 there is nothing before the image, so only next and last are on; the middle image
    // has all four.
    EXPECT_EQ(Enabled(dlg), "0011");
    EXPECT_NEAR(CentreGrey(dlg), 50, 2);
    EXPECT_FALSE(dlg.m_btnOpen->isVisible());

    Trigger(dlg, MCDlgStudyPreview::kViewNext);
    EXPECT_EQ(dlg.m_nIndex, 1);
    EXPECT_EQ(dlg.m_pFrameCombo->currentIndex(), 1);
    EXPECT_EQ(Enabled(dlg), "1111");
    EXPECT_NEAR(CentreGrey(dlg), 150, 2);
    Trigger(dlg, MCDlgStudyPreview::kViewLast);
    EXPECT_EQ(dlg.m_nIndex, 2);
    EXPECT_EQ(dlg.m_pFrameCombo->currentIndex(), 2);
    EXPECT_EQ(Enabled(dlg), "1100");
    EXPECT_NEAR(CentreGrey(dlg), 250, 2);
    // The tag list follows the image: its Instance Number.
    SelectTag(dlg, "0020, 0013");
    ASSERT_EQ(dlg.m_listTags->selectedItems().size(), 1);
    // Column 4 holds the value as text and may be padded, hence the trim. Instance 3 is the third
    // file, so the list was filled again by the step.
    EXPECT_EQ(dlg.m_listTags->selectedItems().first()->text(4).trimmed(), "3");
    Trigger(dlg, MCDlgStudyPreview::kViewPrevious);
    EXPECT_EQ(dlg.m_nIndex, 1);
    Trigger(dlg, MCDlgStudyPreview::kViewFirst);
    EXPECT_EQ(dlg.m_nIndex, 0);
    EXPECT_EQ(Enabled(dlg), "0011");

    // QComboBox emits activated only for a choice made by the user, so after setting the index
    // from code the handler is called by hand.
    dlg.m_pFrameCombo->setCurrentIndex(2);
    dlg.OnFrameComboSelected(2);
    EXPECT_EQ(dlg.m_nIndex, 2);
    EXPECT_NEAR(CentreGrey(dlg), 250, 2);
}

// A series of a single file is shown as a data set instead: the series pointer is null, the dialog
// loads and owns the header, and the caption is the file name. The combo box then counts frames,
// not files.
TEST_F(StudyPreview, OneMultiFrameFileStepsItsFramesUnderItsName)
{
    if (FixturesMissing()) return;
    CDicomDirSeries* series = Series("multi");
    ASSERT_TRUE(series);
    MCDlgStudyPreview dlg(series);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), "MULTI.DCM");
    EXPECT_EQ(dlg.m_pSeries, nullptr);
    ASSERT_TRUE(dlg.m_pHeader);
    EXPECT_TRUE(dlg.m_bOwnsHeader);
    EXPECT_EQ(ComboItems(dlg), (QStringList{"1", "2", "3"}));
    // The three frames are 30, 130 and 230, so each step has to change the centre pixel by 100.
    EXPECT_NEAR(CentreGrey(dlg), 30, 2);
    Trigger(dlg, MCDlgStudyPreview::kViewNext);
    EXPECT_NEAR(CentreGrey(dlg), 130, 2);
    Trigger(dlg, MCDlgStudyPreview::kViewNext);
    EXPECT_NEAR(CentreGrey(dlg), 230, 2);
    EXPECT_EQ(Enabled(dlg), "1100");
}

TEST_F(StudyPreview, CaptionFallsBackToTheStudyThenThePatient)
{
    if (FixturesMissing()) return;
    // Pairs a fixture folder with its caption. Without any description the patient name stands
    // alone, with no dash after it; with only a study description that takes the place of the
    // series text.
    struct Case {
        const char* folder;
        const char* caption;
    };
    for (const Case& c : {Case{"nodesc", "DOE^JANE"}, Case{"studyonly", "DOE^JANE - KNEE"}}) {
        CDicomDirSeries* series = Series(c.folder);
        ASSERT_TRUE(series) << c.folder;
        // Lives for one pass of the loop, so it is destroyed before the next Series() call
        // replaces the model its series belongs to.
        MCDlgStudyPreview dlg(series);
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(dlg.windowTitle(), c.caption);
    }
}

TEST_F(StudyPreview, UnreadableImagesLeaveNoPictureOrEndTheDialog)
{
    if (FixturesMissing()) return;
    // The second file of two goes after the scan: stepping there keeps the first's rows.
    CDicomDirSeries* series = Series("broken");
    ASSERT_TRUE(series);
    // Removed after the scan, so the model still lists two images and stepping to the second one
    // is possible.
    ASSERT_TRUE(QFile::remove(s_dir->file("broken/IM2")));
    {
        // The block ends this dialog before Series("single") below replaces the model that holds
        // its series.
        MCDlgStudyPreview dlg(series);
        ASSERT_TRUE(dlg.OnInitDialog());
        const int rows = dlg.m_listTags->GetItemCount();
        ASSERT_GT(rows, 0);
        Trigger(dlg, MCDlgStudyPreview::kViewNext);
        // The index moves although the file cannot be read, so stepping on or back still works
        // from the right position.
        EXPECT_EQ(dlg.m_nIndex, 1);
        EXPECT_EQ(dlg.m_pBitmap, nullptr);
        EXPECT_EQ(dlg.m_listTags->GetItemCount(), rows);
        // The helper starts from red, so equality with a black image shows that the whole area is
        // painted when there is no bitmap.
        EXPECT_EQ(Picture(dlg), [] {
            QImage black(402, 202, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }());
        // Going back has to load the first image again, as the failed step has dropped the bitmap.
        Trigger(dlg, MCDlgStudyPreview::kViewFirst);
        EXPECT_NEAR(CentreGrey(dlg), 40, 2);
    }
    // A one-image series whose file is gone ends at once; so does a dialog without a source.
    CDicomDirSeries* single = Series("single");
    ASSERT_TRUE(single);
    ASSERT_TRUE(QFile::remove(s_dir->file("single/IM1")));
    MCDlgStudyPreview gone(single);
    // With its only image unreadable the dialog ends by itself with -1, so no driver is needed to
    // close it.
    EXPECT_EQ(gone.DoModal(), -1);
    // The cast picks the series constructor; a bare nullptr would fit the other pointer overloads
    // as well.
    MCDlgStudyPreview none(static_cast<CDicomDirSeries*>(nullptr));
    EXPECT_EQ(none.DoModal(), -1);
}

TEST_F(StudyPreview, CTPictureFillsTheControlWithTheCentreInModalityUnits)
{
    if (FixturesMissing()) return;
    CDicomFile ct;
    ASSERT_TRUE(ct.OpenAndDecode(s_dir->file("ct.dcm"), true));
    // Stored value plus intercept gives the modality value: 40 + (-1024) = -984. The file keeps
    // the centre as modality value, the decoded window keeps it as stored value.
    ASSERT_EQ(ct.m_Window.nCenter, 40);   // -984 HU as a stored value
    MCDlgStudyPreview dlg(&ct);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), "ct.dcm");
    EXPECT_EQ(ComboItems(dlg), QStringList{"1"});
    // A single image leaves nothing to step to, so all four actions are off.
    EXPECT_EQ(Enabled(dlg), "0000");
    // Rounded to nearest: 40 - 1024 is -984 (adding one half and truncating gave -983).
    EXPECT_EQ(dlg.OverlayWindowCenter(), -984);

    // 100 x 50 drawn 400 x 200 at (1, 1): a black frame of one pixel, the picture inside.
    const QImage image = Picture(dlg);
    // qRgb gives an opaque colour, and a pixel read from an RGB32 image is opaque too, so the two
    // values can be compared directly.
    auto black = [&](int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); };
    // The sample points stay away from the corners, where overlay texts could be drawn over the
    // picture.
    for (int y : {60, 101, 140}) {
        EXPECT_TRUE(black(0, y)) << y;
        // x = 1 is column 0 with the stored value 0. The window of 400 around 40 starts at -160,
        // so 0 lies about 40 percent up the grey scale and can be told from the black frame.
        EXPECT_FALSE(black(1, y)) << y;
        EXPECT_FALSE(black(400, y)) << y;
        EXPECT_TRUE(black(401, y)) << y;
    }
    // The same check from top to bottom: the picture covers y 1 to 200. These columns hold stored
    // values of 370 and more, above the window's upper end of 240, so they are bright against the
    // frame.
    for (int x : {150, 201, 250}) {
        EXPECT_TRUE(black(x, 0)) << x;
        EXPECT_FALSE(black(x, 1)) << x;
        EXPECT_FALSE(black(x, 200)) << x;
        EXPECT_TRUE(black(x, 201)) << x;
    }
    // Nearest-neighbour columns four pixels wide: column 10 (stored 100, inside the window)
    // is x 41..44, between the greys of columns 9 and 11.
    EXPECT_EQ(image.pixel(41, 101), image.pixel(44, 101));
    // x = 40 is the last pixel of column 9 (stored 90) and x = 41 the first of column 10 (stored
    // 100). Ten stored values out of 400 make about six grey levels, enough for a strict
    // comparison.
    EXPECT_LT(qGray(image.pixel(40, 101)), qGray(image.pixel(41, 101)));
    EXPECT_LT(qGray(image.pixel(44, 101)), qGray(image.pixel(45, 101)));
    // The given data set stays the caller's.
    EXPECT_FALSE(dlg.m_bOwnsHeader);
}

// Compares tag, VR and length of the top-level elements with the script's listing, including their
// ascending order. The parts are joined with '|' in the same way as the script writes them.
TEST_F(StudyPreview, TagListRowsArePydicomsElements)
{
    if (FixturesMissing()) return;
    CDicomFile ct;
    ASSERT_TRUE(ct.OpenAndDecode(s_dir->file("ct.dcm"), true));
    MCDlgStudyPreview dlg(&ct);
    ASSERT_TRUE(dlg.OnInitDialog());
    QFile listing(s_dir->file("ct.txt"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const QByteArray& line : listing.readAll().split('\n'))
        // The decoded data set has let its pixel data go.
        if (!line.isEmpty() && !line.startsWith("7FE0")) expected << QString::fromLatin1(line);
    QStringList shown;
    for (int r = 0; r < dlg.m_listTags->GetItemCount(); ++r) {
        if (dlg.m_listTags->GetItemText(r, 0).startsWith("0002")) continue;   // pydicom keeps the meta apart
        // Columns 0, 2 and 3 are tag, VR and length. Column 1 is the description, which the
        // listing does not have.
        shown << dlg.m_listTags->GetItemText(r, 0) + '|' + dlg.m_listTags->GetItemText(r, 2) + '|' +
                     dlg.m_listTags->GetItemText(r, 3);
    }
    // Both lists are joined into one text each, so a missing, extra or misplaced row is reported
    // as a line difference.
    EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(dlg.m_listTags->headerItem()->text(1), "Tag Description");

    // The Header tab shows the list in the picture's place.
    dlg.m_tabs->setCurrentIndex(1);
    // The dialog is not shown in this test, so isVisible() would be false for both widgets.
    // isVisibleTo(&dlg) tells whether they would appear if it were.
    EXPECT_TRUE(dlg.m_listTags->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.m_wndPicture->isVisibleTo(&dlg));
    dlg.m_tabs->setCurrentIndex(0);
    EXPECT_FALSE(dlg.m_listTags->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.m_wndPicture->isVisibleTo(&dlg));
}

// Goes through the cases by VR: a number, binary data, a sequence with items, an empty sequence
// and a person name. Each row is selected by its tag first, because the handler works on the
// selected row.
TEST_F(StudyPreview, DoubleClicksOpenTheViewerOfTheElement)
{
    if (FixturesMissing()) return;
    CDicomFile ct;
    ASSERT_TRUE(ct.OpenAndDecode(s_dir->file("ct.dcm"), true));
    MCDlgStudyPreview dlg(&ct);
    ASSERT_TRUE(dlg.OnInitDialog());

    // US: the list of its values.
    QStringList values;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* numbers = qobject_cast<MCDlgTagNumberSmall*>(w);
            if (numbers)
                for (int i = 0; i < numbers->m_list->count(); ++i) values << numbers->m_list->item(i)->text();
            // Closes whatever dialog has opened, also one of the wrong type. The test then fails
            // on the empty values instead of waiting for ever.
            w->close();
        }});
        SelectTag(dlg, "0028, 0011");
        dlg.OnDblClkList();
        EXPECT_TRUE(driver.Done());
    }
    // 0028, 0011 is Columns, and the CT is 100 wide.
    EXPECT_EQ(values, QStringList{"100"});

    // OB: the HEX Editor in tag mode over a copy of the ten bytes, the name on top.
    QByteArray bytes;
    QString caption;
    bool tagMode = false;
    {
        ModalDriver driver({[&](QWidget* w) {
            if (auto* hex = qobject_cast<MCDlgHexEditor*>(w)) {
                // Both flags count: the editor must be in tag mode and must not allow changes,
                // since a preview only reads the data set.
                tagMode = hex->m_bTagMode && !hex->m_bEditable;
                // Copies the bytes while the editor is open, because its buffer is not to be
                // relied on after close().
                bytes = QByteArray(reinterpret_cast<const char*>(hex->m_pBuffer), qsizetype(hex->m_nBufferLength));
                if (auto* label = hex->findChild<QLabel*>("33099")) caption = label->text();
            }
            w->close();
        }});
        SelectTag(dlg, "0042, 0011");
        dlg.OnDblClkList();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(tagMode);
    // This constructor stops at the first zero byte. The values 1 to 10 contain none, so all ten
    // bytes are compared.
    EXPECT_EQ(bytes, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"));
    EXPECT_EQ(caption, ct.FindTag(0x0042, 0x0011)->GetName());
    EXPECT_TRUE(m_messages.isEmpty());

    // A sequence with items: the read-only sequence view over this data set.
    {
        // The dialog hooks are global. They are saved whole and restored right after the
        // double-click, because the replacement refers to the local vector of this block.
        const MCShellDialogs saved = VLShellDialogs();
        std::vector<const CDicomTag*> viewed;
        VLShellDialogs().viewSequence = [&](CDicomHeader& owner, CDicomTag& sequence, QWidget* parent) {
            // Compares addresses: the viewer must get the caller's data set and its own tag, not
            // copies, with the preview as parent window.
            EXPECT_EQ(&owner, &ct);
            EXPECT_EQ(parent, &dlg);
            viewed.push_back(&sequence);
        };
        SelectTag(dlg, "0008, 2112");
        dlg.OnDblClkList();
        VLShellDialogs() = saved;
        // Exactly one call for one double-click; the size is asserted before the first entry is
        // read.
        ASSERT_EQ(viewed.size(), 1u);
        EXPECT_EQ(viewed[0], ct.FindTag(0x0008, 0x2112));
    }

    // The empty sequence: the plain message; PN: nothing at all.
    SelectTag(dlg, "0008, 1140");
    dlg.OnDblClkList();
    // The text is compared to the letter, with its four trailing spaces.
    ASSERT_EQ(m_messages, QStringList{"The sequence is empty.    "});
    EXPECT_EQ(m_icons.front(), MCMessageIcon::None);
    {
        // The driver is here to catch a dialog that should not appear. Its step is expected not to
        // run, so opened is checked in place of Done().
        bool opened = false;
        ModalDriver driver({[&](QWidget* w) {
            opened = true;
            w->close();
        }});
        SelectTag(dlg, "0010, 0010");
        dlg.OnDblClkList();
        QApplication::processEvents();
        EXPECT_FALSE(opened);
    }
    // Still the one message of the empty sequence, so the person name added none.
    EXPECT_EQ(m_messages.size(), 1);
}

// A document supplies pictures, positions and tag rows by itself, so the dialog keeps no header
// pointer. That is why a double-click on an element has nothing to open.
TEST_F(StudyPreview, DocumentShowsItsPositionsWithoutOwningAnything)
{
    if (FixturesMissing()) return;
    CVarloDICOMDoc doc;
    // The document is declared before the dialog, which only refers to it, so it outlives the
    // dialog.
    ASSERT_TRUE(doc.OnOpenDocument(s_dir->file("multi/MULTI.DCM")));
    MCDlgStudyPreview dlg(&doc);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), doc.GetTitle());
    EXPECT_EQ(ComboItems(dlg), (QStringList{"1", "2", "3"}));
    EXPECT_GT(dlg.m_listTags->GetItemCount(), 0);
    EXPECT_NEAR(CentreGrey(dlg), 30, 2);
    Trigger(dlg, MCDlgStudyPreview::kViewLast);
    EXPECT_NEAR(CentreGrey(dlg), 230, 2);
    EXPECT_EQ(dlg.m_pHeader, nullptr);
    // Without a data set of its own a double-click opens nothing.
    SelectTag(dlg, "0028, 0010");
    // No driver is set here, so a modal dialog opened by this call would hold up the test.
    dlg.OnDblClkList();
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(StudyPreview, TransferredSeriesRowOpensThePreviewModally)
{
    if (FixturesMissing()) return;
    CDicomDirSeries* series = Series("series3");
    ASSERT_TRUE(series);
    // Cleared first, so that the check after the registration proves that VLRegisterMediaDialogs
    // has set the hook and not an earlier test.
    VLPaneHooks().showSeriesPreview = {};
    VLRegisterMediaDialogs();
    ASSERT_TRUE(VLPaneHooks().showSeriesPreview);
    QString caption;
    int rows = 0;
    // The caption and the row count are read while the preview is open. The hook creates the
    // dialog itself, so the test has no other access to it.
    ModalDriver driver({[&](QWidget* w) {
        if (auto* preview = qobject_cast<MCDlgStudyPreview*>(w)) {
            caption = preview->windowTitle();
            rows = preview->m_listTags->GetItemCount();
        }
        w->close();
    }});
    VLPaneHooks().showSeriesPreview(nullptr, *series);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(caption, "DOE^JOHN - AXIAL");
    EXPECT_GT(rows, 0);
    // The hook is global, so it is emptied again for the tests that follow.
    VLPaneHooks().showSeriesPreview = {};
}

TEST_F(StudyPreview, WindowListPreviewsTheDocumentOfTheFrame)
{
    if (FixturesMissing()) return;
    // Document, ruler frame and view are created with new and handed to the child frame; the test
    // does not delete them itself.
    auto* doc = new CVarloDICOMDoc;
    ASSERT_TRUE(doc->OnOpenDocument(s_dir->file("multi/MULTI.DCM")));
    CChildFrame frame(doc, new MCRulerFrame, new CVarloDICOMView);
    CMainFrame main;
    QStringList items;
    ModalDriver driver({[&](QWidget* w) {
        // The items stay empty if another dialog opens, and the comparison below then fails.
        if (auto* preview = qobject_cast<MCDlgStudyPreview*>(w)) items = ComboItems(*preview);
        w->close();
    }});
    // Takes the frame as a parameter, so the child frame does not have to be added to this main
    // window.
    main.PreviewFrame(&frame, nullptr);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(items, (QStringList{"1", "2", "3"}));
}

TEST_F(StudyPreview, ScreenshotOfTheCTPreview)
{
    if (FixturesMissing()) return;
    // The dialog does not own a data set that is passed in, so ct is declared first and outlives
    // it.
    CDicomFile ct;
    ASSERT_TRUE(ct.OpenAndDecode(s_dir->file("ct512.dcm"), true));
    MCDlgStudyPreview dlg(&ct);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    // Lets the pending show and layout events run, since the positions below are only valid after
    // the layout.
    QApplication::processEvents();
    const QImage shot = dlg.grab().toImage();
    EXPECT_EQ(shot.size(), dlg.size());
    // Toolbar, tabs, picture and Done lie inside the dialog, one above the other.
    const QRect picture = dlg.m_wndPicture->geometry();
    // geometry() counts from the direct parent, so these checks are meaningful only while the
    // toolbar, tabs, picture and button are children of the dialog itself.
    EXPECT_TRUE(dlg.rect().contains(dlg.m_pToolBar->geometry()));
    // QRect::bottom() is the last row inside the rectangle, so for two widgets that touch it is
    // one less than the top of the next.
    EXPECT_LE(dlg.m_tabs->geometry().bottom(), picture.top());
    EXPECT_LE(picture.bottom(), dlg.m_btnDone->geometry().top());
    EXPECT_TRUE(dlg.rect().contains(dlg.m_btnDone->geometry()));
    const QString out = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    // The second shot needs the Header tab, so the tab is switched only when files are wanted; the
    // position checks above have already run on the Image tab.
    if (!out.isEmpty()) {
        shot.save(out + "/studypreview-image.png");
        dlg.m_tabs->setCurrentIndex(1);
        QApplication::processEvents();
        dlg.grab().toImage().save(out + "/studypreview-header.png");
    }
    dlg.hide();
}

}  // namespace
