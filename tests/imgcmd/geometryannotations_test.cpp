// Annotations and measurements over the geometry commands, on files pydicom writes whose every
// pixel holds its own value (x + 100 y, and x + 10 y + 1000 k on frame k): a point placed on a
// pixel is, after the command, on the pixel that holds the same value; Edit>Undo puts every
// object back where it was and Redo moves it again. Objects the new image cannot hold are
// removed with a message and come back with Undo.
#include "imgcmd/geometrycommands.h"
#include "imgcmd/imgcmd.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgcmdfixtures.h"
#include "ui/uishell.h"

#include <QStringList>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace vlshell;

namespace {

class RecordingShell : public MCUiShell {
public:
    void ShowInformation(QWidget*, const QString& text) override { messages << text; }
    QStringList messages;
};

class GeometryAnnotations : public ImgCmdFixtureSuite<GeometryAnnotations> {
protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        VLRegisterImageCommands();
        SetUiShell(&shell);
    }
    void TearDown() override { SetUiShell(nullptr); }

    std::unique_ptr<CVarloDICOMDoc> Open(const char* name)
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(File(name))) << name;
        return doc;
    }

    RecordingShell shell;
};

int32_t ValueAt(MCEditableFrame& frame, QPoint p)
{
    const MCImage* image = frame.GetImage();
    int32_t value = -1;
    uint8_t r = 0, g = 0, b = 0;
    if (!image || p.x() < 0 || p.y() < 0 || uint32_t(p.x()) >= image->GetWidth() ||
        uint32_t(p.y()) >= image->GetHeight())
        return -1;
    MCImage::GetPixelValue(image->GetBlock(), p.x(), p.y(), value, r, g, b);
    return value;
}

// Every point of every object, in list order (arrows and distances with their offset).
std::vector<QPoint> PointsOf(const MCEditableFrame& frame)
{
    std::vector<QPoint> points;
    for (int32_t i = 0; i < frame.m_Annotations.GetCount(); ++i) {
        const MCAnnotationObject* o = frame.m_Annotations.GetAt(i);
        const bool shifted = o->m_nType == kAnnotationArrow || o->m_nType == kAnnotationDistance;
        for (const QPoint& p : o->m_Points)
            points.push_back(shifted ? p + QPoint(o->m_nOffsetX, o->m_nOffsetY) : p);
    }
    return points;
}

std::vector<int32_t> ValuesUnder(MCEditableFrame& frame)
{
    std::vector<int32_t> values;
    for (const QPoint& p : PointsOf(frame))
        values.push_back(ValueAt(frame, p));
    return values;
}

// An arrow, a distance and an angle, each on pixels of their own, near the edges and inside.
void Annotate(MCEditableFrame& frame, int32_t w, int32_t h)
{
    frame.m_Annotations.AddArrow(QPoint(1, 2), QPoint(w / 2, h - 2));
    frame.m_Annotations.AddDistance(QPoint(3, h - 4), QPoint(w - 2, 5));
    frame.m_Annotations.AddAngle(QPoint(w - 5, h - 3), QPoint(2, 1), QPoint(w / 3, h / 2 + 1));
}

// A text whose label, 5 x 3 pixels as the tool would measure it, is centred on pixel (x, y).
MCAnnotationObject* AddLabel(MCEditableFrame& frame, QPoint centre)
{
    MCAnnotationObject* text = frame.m_Annotations.AddText(QStringLiteral("T"));
    text->m_rcText = {0, 0, 5, 3};
    text->m_nOffsetX = centre.x() - 2;
    text->m_nOffsetY = centre.y() - 1;
    return text;
}

QPoint LabelCentre(const MCAnnotationObject& text)
{
    return {text.m_nOffsetX + (text.m_rcText.right - text.m_rcText.left) / 2,
            text.m_nOffsetY + (text.m_rcText.bottom - text.m_rcText.top) / 2};
}

void Command(CVarloDICOMDoc& doc, int id) { ASSERT_TRUE(doc.Commands().OnCommand(id)) << id; }

}  // namespace

TEST_F(GeometryAnnotations, ObjectsFollowTheTurnOrFlipAndUndoPutsThemBack)
{
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"90 left", kCmdRotateLeft},       {"90 right", kCmdRotateRight},
        {"180", kCmdRotate180},            {"flip horizontal", kCmdFlipHorizontal},
        {"flip vertical", kCmdFlipVertical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open("ct.dcm");
        MCEditableFrame* frame = doc->GetCurrentFrame();
        ASSERT_TRUE(frame);
        Annotate(*frame, 40, 30);
        const QPoint label(9, 22);
        const int32_t labelled = ValueAt(*frame, label);
        AddLabel(*frame, label);
        const std::vector<QPoint> placed = PointsOf(*frame);
        const std::vector<int32_t> marked = ValuesUnder(*frame);
        const QString length = frame->m_Annotations.GetAt(1)->m_strText, angle = frame->m_Annotations.GetAt(2)->m_strText;
        ASSERT_EQ(marked.size(), 7u);
        Command(*doc, c.id);
        frame = doc->GetCurrentFrame();
        ASSERT_EQ(frame->m_Annotations.GetCount(), 4);
        EXPECT_EQ(ValuesUnder(*frame), marked);
        EXPECT_EQ(ValueAt(*frame, LabelCentre(*frame->m_Annotations.GetAt(3))), labelled);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(frame->m_Annotations.GetAt(i)->m_nImageWidth, int32_t(frame->GetImage()->GetWidth()));
        // The distance's length and the angle's value are those of the same anatomy.
        EXPECT_EQ(frame->m_Annotations.GetAt(1)->m_strText, length);
        EXPECT_EQ(frame->m_Annotations.GetAt(2)->m_strText, angle);
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join(' ').toStdString();

        Command(*doc, kCmdEditUndo);
        frame = doc->GetCurrentFrame();
        EXPECT_EQ(PointsOf(*frame), placed);
        EXPECT_EQ(ValuesUnder(*frame), marked);
        EXPECT_EQ(LabelCentre(*frame->m_Annotations.GetAt(3)), label);
        Command(*doc, kCmdEditRedo);
        EXPECT_EQ(ValuesUnder(*doc->GetCurrentFrame()), marked);
    }
}

TEST_F(GeometryAnnotations, TheAnnotationHistoryFollowsAsWellAndAnEditAfterTheTurnGoesBackWithUndo)
{
    auto doc = Open("ct.dcm");
    MCEditableFrame* frame = doc->GetCurrentFrame();
    Annotate(*frame, 40, 30);
    const std::vector<int32_t> marked = ValuesUnder(*frame);
    Command(*doc, kCmdRotateRight);
    // Stepping back in the annotation history shows the earlier objects on their pixels too.
    frame->m_Annotations.UndoState();
    ASSERT_EQ(frame->m_Annotations.GetCount(), 2);
    EXPECT_EQ(ValuesUnder(*frame), std::vector<int32_t>(marked.begin(), marked.begin() + 4));
    frame->m_Annotations.RedoState();
    // A distance measured on the turned image stays on its pixels through Undo.
    const QPoint a(25, 3), b(4, 37);
    const int32_t va = ValueAt(*frame, a), vb = ValueAt(*frame, b);
    frame->m_Annotations.AddDistance(a, b);
    Command(*doc, kCmdEditUndo);
    ASSERT_EQ(frame->GetImage()->GetWidth(), 40u);
    ASSERT_EQ(frame->m_Annotations.GetCount(), 4);
    std::vector<int32_t> now = ValuesUnder(*frame);
    EXPECT_EQ(std::vector<int32_t>(now.begin(), now.begin() + 7), marked);
    EXPECT_EQ(now[7], va);
    EXPECT_EQ(now[8], vb);
}

TEST_F(GeometryAnnotations, EveryFrameOfALongerDocumentKeepsItsObjectsOnTheirPixels)
{
    auto doc = Open("mf3.dcm");
    ASSERT_EQ(doc->m_ImageSet.m_nFrameCount, 3u);
    std::vector<std::vector<int32_t>> marked;
    std::vector<std::vector<QPoint>> placed;
    for (uint32_t k = 0; k < 3; ++k) {
        MCEditableFrame* f = doc->GetFrameAt(k);
        Annotate(*f, 8, 6);
        marked.push_back(ValuesUnder(*f));
        placed.push_back(PointsOf(*f));
    }
    for (int id : {kCmdRotateLeft, kCmdFlipVertical}) {
        Command(*doc, id);
        for (uint32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(ValuesUnder(*doc->GetFrameAt(k)), marked[k]);
        }
    }
    Command(*doc, kCmdEditUndo);
    Command(*doc, kCmdEditUndo);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(PointsOf(*doc->GetFrameAt(k)), placed[k]) << k;
    // A crop that cuts each frame's distance away says so once for all of them.
    doc->CropFrames(0, 0, 4, 4);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(doc->GetFrameAt(k)->m_Annotations.GetCount(), 2) << k;
    EXPECT_EQ(shell.messages,
              QStringList{QStringLiteral("3 annotations and measurements that lay outside the new image were removed.")});
}

TEST_F(GeometryAnnotations, ResamplingChangesFollowTheSameMapAsThePixels)
{
    // The pixel under a point after the change is the marked one or its neighbour: the turn by
    // an angle and the resize sample the pixels by the same map, rounded.
    const struct {
        const char* name;
        std::function<void(CVarloDICOMDoc&)> run;
    } cases[] = {
        {"custom 30 right", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFramesByAngle(d, 30, 0, 0); }},
        {"custom 65 left", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFramesByAngle(d, 65, 1, 0); }},
        {"custom 90 right", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFramesByAngle(d, 90, 0, 0); }},
        {"image size", [](CVarloDICOMDoc& d) { vlimgcmd::ResizeFrames(d, 100, 45, 0); }},
        {"canvas", [](CVarloDICOMDoc& d) { vlimgcmd::ResizeFrameCanvas(d, 50, 36, 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open("ct.dcm");
        MCEditableFrame* frame = doc->GetCurrentFrame();
        Annotate(*frame, 40, 30);
        const std::vector<QPoint> placed = PointsOf(*frame);
        c.run(*doc);
        ASSERT_EQ(frame->m_Annotations.GetCount(), 3);
        const std::vector<int32_t> values = ValuesUnder(*frame);
        for (size_t i = 0; i < placed.size(); ++i) {
            const int32_t v = values[i];
            EXPECT_LE(std::abs(v % 100 - placed[i].x()), 1) << i << " " << v;
            EXPECT_LE(std::abs(v / 100 - placed[i].y()), 1) << i << " " << v;
        }
        Command(*doc, kCmdEditUndo);
        EXPECT_EQ(PointsOf(*frame), placed);
    }
}

TEST_F(GeometryAnnotations, ACropRemovesWhatItCutsAwayWithAMessageAndUndoBringsItBack)
{
    auto doc = Open("ct.dcm");
    MCEditableFrame* frame = doc->GetCurrentFrame();
    frame->m_Annotations.AddDistance(QPoint(6, 5), QPoint(20, 12));   // inside the crop
    frame->m_Annotations.AddArrow(QPoint(1, 1), QPoint(10, 10));      // its tip is cut away
    const std::vector<QPoint> placed = PointsOf(*frame);
    const int32_t v0 = ValueAt(*frame, placed[0]), v1 = ValueAt(*frame, placed[1]);
    doc->CropFrames(5, 4, 24, 13);
    ASSERT_EQ(frame->m_Annotations.GetCount(), 1);
    EXPECT_EQ(ValuesUnder(*frame), (std::vector<int32_t>{v0, v1}));
    EXPECT_EQ(shell.messages,
              QStringList{QStringLiteral("An annotation or measurement that lay outside the new image was removed.")});
    // A later flip and its undo leave the way back to the uncut objects open.
    Command(*doc, kCmdFlipHorizontal);
    Command(*doc, kCmdEditUndo);
    Command(*doc, kCmdEditUndo);
    EXPECT_EQ(frame->GetImage()->GetWidth(), 40u);
    EXPECT_EQ(PointsOf(*frame), placed);
}

TEST_F(GeometryAnnotations, SelectionsDoNotStayOverOtherPixels)
{
    auto doc = Open("ct.dcm");
    MCEditableFrame* frame = doc->GetCurrentFrame();
    frame->SelectEllipse(2, 2, 6, 4);
    frame->SeparateSelection();
    ASSERT_EQ(frame->GetKeptSelectionCount(), 1);
    ASSERT_GT(frame->m_Selection.pixelCount, 0);
    Command(*doc, kCmdFlipHorizontal);
    EXPECT_EQ(frame->GetKeptSelectionCount(), 0);
    EXPECT_EQ(frame->m_Selection.pixelCount, 0);
}
