// The series information bar: its text from headers written by pydicom, its slider, and the
// command it sends to its host; and the small cine options dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "app/base/cineoptionsdlg.h"
#include "app/base/commandregistry.h"
#include "app/base/infobar.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomheader.h"
#include "support/testsupport.h"

namespace {

// A document reduced to plain fields: tests set the frame count, position, hidden frame and header
// directly, then read back what the bar did to them.
class SeriesDoc : public MCDocument {
public:
    bool IsDicomDocument() const override { return true; }
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrameIndex() override { return current; }
    void SetCurrentPosition(int p) override { current = p; }
    bool IsFrameVisible(int p) const override { return p != hidden; }
    // Only one frame can be hidden, so the first visible one is 0, or 1 when 0 itself is hidden.
    void SelectFirstVisibleFrame() override { current = hidden == 0 ? 1 : 0; }
    void OnCurrentFrameChanged() override { ++changes; }
    const CDicomHeader* GetSeriesHeader() const override { return header.get(); }
    // Null until a test supplies one, which makes GetSeriesHeader() return null. The document owns
    // it, and assigning a new header deletes the previous one.
    std::unique_ptr<CDicomHeader> header;
    int frames = 1;
    int current = 0;
    // The index of the one hidden frame; -1 matches no frame, so all are visible.
    int hidden = -1;
    int changes = 0;
};

// Records the command ids it receives, in order, and claims to handle each of them.
class Host : public IVLCommandTarget {
public:
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        return true;
    }
    bool OnUpdateCommand(MCCmdUI&) override { return false; }
    bool HasCommandHandler(int) const override { return true; }
    std::vector<int> commands;
};

// A header written by pydicom with the given patient and study fields.
std::unique_ptr<CDicomHeader> MakeHeader(const vltest::ScratchDir& dir, const QString& name, const QString& id,
                                         const QString& birth, const QString& sex, const QString& study,
                                         const QString& date)
{
    // The name is fixed, so a second call with the same folder overwrites the file of the first.
    const QString path = dir.file("h.dcm");
    // The path is argv[1], and the six fields follow as argv[2] to argv[7] in the order in which
    // the script assigns them.
    const auto r = vltest::RunPython(QStringLiteral(R"(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
m = FileMetaDataset()
m.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
m.MediaStorageSOPInstanceUID = generate_uid()
m.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = m
ds.SOPClassUID = m.MediaStorageSOPClassUID
ds.SOPInstanceUID = m.MediaStorageSOPInstanceUID
ds.PatientName, ds.PatientID, ds.PatientBirthDate, ds.PatientSex, ds.StudyID, ds.StudyDate = sys.argv[2:8]
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
)"),
                                    {path, name, id, birth, sex, study, date});
    // Null stands both for a failed script and for a header that can't be read, so callers must
    // check the result.
    if (r.exitCode != 0) return nullptr;
    auto header = std::make_unique<CDicomHeader>();
    if (!header->ReadHeaderOnly(path)) return nullptr;
    return header;
}

TEST(InfoBar, TextFromTheSeriesHeader)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    MCInfoBar bar;
    EXPECT_EQ(bar.GetText(), "no series loaded");
    EXPECT_EQ(MCInfoBar::FormatSeriesInfo(nullptr), "no series loaded");
    SeriesDoc doc;
    EXPECT_EQ(MCInfoBar::FormatSeriesInfo(&doc), "no series loaded");   // no header yet

    struct Row {
        QStringList fields;   // name, id, birth, sex, study, date
        QString text;
    };
    // Each ^ in a name becomes one space, so the empty part in Roe^Jane^^Dr leaves two. An empty
    // sex, birth date or study date is dropped along with its comma, while an empty name becomes
    // Anonymous and empty ids become --.
    const Row rows[] = {
        {{"Doe^John", "12345", "19700101", "M", "77", "20240102"},
         "Doe John, M, 19700101, ID: 12345   Study ID: 77, 20240102, Frames: 4"},
        {{"", "", "", "", "", ""}, "Anonymous, ID: --   Study ID: --, Frames: 4"},
        {{"Roe^Jane^^Dr", "X1", "", "F", "", "20200202"}, "Roe Jane  Dr, F, ID: X1   Study ID: --, 20200202, Frames: 4"},
    };
    doc.frames = 4;
    for (const Row& row : rows) {
        const QStringList& f = row.fields;
        doc.header = MakeHeader(dir, f[0], f[1], f[2], f[3], f[4], f[5]);
        ASSERT_TRUE(doc.header);
        EXPECT_EQ(MCInfoBar::FormatSeriesInfo(&doc), row.text);
    }
    // The document still holds the header of the last row, hence the comparison with rows[2].
    bar.SetDocument(&doc);
    EXPECT_EQ(bar.GetText(), rows[2].text);
}

TEST(InfoBar, SliderRangeAndSameTextNoRepaint)
{
    MCInfoBar bar;
    SeriesDoc doc;
    doc.frames = 1;
    bar.SetDocument(&doc);
    // With one frame there is nothing to choose, so the slider is disabled. Its range is still 0
    // to 1 rather than empty.
    EXPECT_FALSE(bar.Slider()->isEnabled());
    EXPECT_EQ(bar.Slider()->minimum(), 0);
    EXPECT_EQ(bar.Slider()->maximum(), 1);
    EXPECT_EQ(bar.Slider()->value(), 0);
    doc.frames = 5;
    doc.current = 0;
    doc.hidden = 0;   // the current frame is hidden: the first visible one becomes current
    bar.SetDocument(&doc);
    EXPECT_TRUE(bar.Slider()->isEnabled());
    EXPECT_EQ(bar.Slider()->maximum(), 4);
    // Setting the document moved it from hidden frame 0 to frame 1, and the slider follows.
    EXPECT_EQ(bar.Slider()->value(), 1);
    // The count is taken after the document is set, so only the two SetText() calls below affect
    // it: the same text adds nothing, a new one adds exactly one.
    const int repaints = bar.RepaintRequests();
    bar.SetText(bar.GetText());
    EXPECT_EQ(bar.RepaintRequests(), repaints);
    bar.SetText("other");
    EXPECT_EQ(bar.RepaintRequests(), repaints + 1);
}

TEST(InfoBar, MovingTheSliderChangesTheFrameAndTellsTheHost)
{
    MCInfoBar bar;
    Host host;
    bar.SetCommandHost(&host);
    bar.resize(600, 30);
    bar.show();
    QApplication::processEvents();
    SeriesDoc doc;
    doc.frames = 10;
    bar.SetDocument(&doc);
    EXPECT_TRUE(host.commands.empty());   // setting the document sends nothing
    // Ten frames give positions 0 to 9. A changed slider value sets the document's position, calls
    // its change hook once and sends one command.
    bar.Slider()->setValue(6);
    EXPECT_EQ(doc.current, 6);
    EXPECT_EQ(doc.changes, 1);
    EXPECT_EQ(host.commands, std::vector<int>{vlshell::kCmdInfoBarSliderMoved});
    // Display positions shrank since the range was set: the last existing one is taken.
    doc.frames = 4;
    // The slider still has its old range up to 9, but the document now has only positions 0 to 3,
    // so the bar has to limit the value to 3 itself.
    bar.Slider()->setValue(9);
    EXPECT_EQ(doc.current, 3);
    EXPECT_EQ(host.commands.size(), 2u);
    // The slider sits at the right edge, 150 wide, below the top border.
    EXPECT_EQ(bar.Slider()->geometry(), QRect(450, 4, 150, 26));
}

TEST(InfoBar, DocumentWithoutFramesKeepsItsPosition)
{
    MCInfoBar bar;
    Host host;
    bar.SetCommandHost(&host);
    SeriesDoc doc;
    doc.frames = 0;
    bar.SetDocument(&doc);
    // Position 1 doesn't exist in a document with no frames, so the current one is left alone, yet
    // the change hook and the command still go out once.
    bar.Slider()->setValue(1);
    EXPECT_EQ(doc.current, 0);
    EXPECT_EQ(doc.changes, 1);
    EXPECT_EQ(host.commands.size(), 1u);
}

TEST(CineOptionsSmall, ImageWithoutPixelsGivesZeroSizes)
{
    // A null image gives a size of 0 by 0, so keeping proportions must not divide by the width.
    MCDlgCineOptionsSmall dlg(nullptr, 0.5);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_nActualWidth, 0);
    EXPECT_EQ(dlg.m_nScaledWidth, 0);
    dlg.m_spinWidth->setValue(10);
    EXPECT_EQ(dlg.m_spinHeight->value(), 0);
    dlg.m_comboSizeMode->setCurrentIndex(1);
    EXPECT_EQ(dlg.m_nWidth, 0);
}

TEST(CineOptionsSmall, ScaledSizeAndResampling)
{
    // 512 x 0.5 gives 256, or 50 percent. Choosing entry 1 copies this scaled size into the result
    // and locks the size fields.
    MCDlgCineOptionsSmall half(512, 512, 0.5);
    half.OnInitDialog();
    EXPECT_EQ(half.m_nScaledWidth, 256);
    EXPECT_EQ(half.m_nScaledHeightPercent, 50);
    half.m_comboSizeMode->setCurrentIndex(1);
    EXPECT_EQ(half.m_nWidth, 256);
    EXPECT_EQ(half.m_nHeight, 256);
    EXPECT_EQ(half.m_spinWidthPercent->value(), 50);
    // Resampling is offered because 256 differs from the real 512. At a scale of 1.0, below, the
    // sizes are equal and the choice is disabled.
    EXPECT_TRUE(half.m_comboResample->isEnabled());
    EXPECT_FALSE(half.m_spinWidth->isEnabled());

    MCDlgCineOptionsSmall actual(512, 400, 1.0);
    actual.OnInitDialog();
    actual.m_comboSizeMode->setCurrentIndex(1);
    EXPECT_EQ(actual.m_nWidth, 512);
    EXPECT_EQ(actual.m_nHeight, 400);
    EXPECT_FALSE(actual.m_comboResample->isEnabled());
    actual.m_comboSizeMode->setCurrentIndex(0);
    // Entry 0 leaves no size to edit, so keeping proportions has no use there either.
    EXPECT_FALSE(actual.m_checkConstrain->isEnabled());
    EXPECT_FALSE(actual.m_comboResample->isEnabled());
}

TEST(CineOptionsSmall, UserSizeKeepsProportionsAndNeverGoesNegative)
{
    MCDlgCineOptionsSmall dlg(300, 201, 1.0);
    dlg.OnInitDialog();
    // The dialog starts on entry 2, the one that allows a size of the user's own; the edits below
    // rely on it.
    ASSERT_EQ(dlg.m_comboSizeMode->currentIndex(), 2);
    dlg.m_spinWidthPercent->setValue(50);
    EXPECT_EQ(dlg.m_spinHeightPercent->value(), 50);
    EXPECT_EQ(dlg.m_spinHeight->value(), 100);   // 50 x 201 / 100, rounded down
    EXPECT_EQ(dlg.m_spinWidth->value(), 150);
    dlg.m_spinHeight->setValue(0);
    // A step down from 0 has to stay at 0.
    dlg.m_spinHeight->stepDown();
    EXPECT_EQ(dlg.m_spinHeight->value(), 0);
}

TEST(CineOptionsSmall, FrameTimeAndFramesPerSecond)
{
    MCDlgCineOptionsSmall dlg(64, 64, 1.0);
    // The frame time is in milliseconds and must be set before OnInitDialog(), which fills the
    // fields from it: 1000 / 40 = 25.00 frames per second.
    dlg.m_dFrameTime = 40;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_editFps->text(), "25.00");
    EXPECT_FALSE(dlg.m_editFps->isEnabled());
    // The mode decides which of the two fields can be edited; the other one shows the derived
    // value.
    dlg.m_comboTimeMode->setCurrentIndex(1);
    EXPECT_TRUE(dlg.m_editFps->isEnabled());
    EXPECT_FALSE(dlg.m_editFrameTime->isEnabled());
    dlg.m_editFps->setText("30");
    // setText() doesn't emit the signals of a user's edit, textEdited and editingFinished, so the
    // handler is called directly. 1000 / 30 gives 33.33.
    dlg.OnFramesPerSecondChanged();
    EXPECT_EQ(dlg.m_editFrameTime->text(), "33.33");

    MCDlgCineOptionsSmall initial(64, 64, 1.0);
    initial.m_dFrameTime = 100;
    initial.m_dInitialFrameTime = 100;
    initial.OnInitDialog();
    // The button restores the initial frame time, so it is enabled only while the current value
    // differs from it: off at 100, on at 50, and off again after the click.
    EXPECT_FALSE(initial.m_btnInitial->isEnabled());
    initial.m_editFrameTime->setText("50");
    initial.OnFrameTimeChanged();
    EXPECT_TRUE(initial.m_btnInitial->isEnabled());
    initial.m_btnInitial->click();
    EXPECT_EQ(initial.m_editFrameTime->text(), "100.00");
    EXPECT_FALSE(initial.m_btnInitial->isEnabled());
}

}  // namespace
