// Rendering cases the exports rely on: corner texts alone, vertical and zero-length
// distances, the label units, and memory of an on-demand series rendered frame by frame.
#include "document/annotatedframe.h"

#include "app/base/appshell.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "support/testsupport.h"
#include "view/viewtest.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <memory>

namespace {

class AnnotatedFrameCases : public testing::Test {
protected:
    void SetUp() override { Toggles(true); }
    void TearDown() override { Toggles(true); }
    static void Toggles(bool on)
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    static QImage Render(CVarloDICOMDoc& doc, uint32_t n = 0)
    {
        std::unique_ptr<QImage> out(doc.RenderAnnotatedFrame(n));
        return out ? *out : QImage();
    }
    static std::unique_ptr<CVarloDICOMDoc> Flat()
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        doc->m_ImageSet.SetSingleImage(viewtest::MakeGrey8(160, 120, [](uint32_t, uint32_t) { return uint8_t(90); }));
        return doc;
    }
    static MCAnnotationObject* Green(MCAnnotationObject* o)
    {
        o->m_nColor = 0x00FF00;
        o->m_nFontSize = 12;
        if (o->m_pFont) o->m_pFont->m_strFaceName = QStringLiteral("DejaVu Sans");
        return o;
    }
    // The bounding box of the pixels of a colour.
    static QRect Box(const QImage& img, QRgb c)
    {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == c) r |= QRect(x, y, 1, 1);
        return r;
    }
    vltest::ScratchDir m_dir;
};

// Corner texts only: the picture changes near its corners, its middle stays the bitmap's.
TEST_F(AnnotatedFrameCases, CornerTextsAloneWithoutAnnotations)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    const QString path = m_dir.file("f.dcm");
    ASSERT_TRUE(viewtest::WriteMultiFrame(path, 1, 320, 240));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const QImage bitmap = doc.m_ImageSet.GetDisplayBitmap(0)->convertToFormat(QImage::Format_RGB888);
    const QImage img = Render(doc);
    ASSERT_EQ(img.size(), bitmap.size());
    EXPECT_NE(img, bitmap);
    EXPECT_EQ(img.copy(100, 80, 120, 80), bitmap.copy(100, 80, 120, 80));
    Toggles(false);
    EXPECT_EQ(Render(doc), bitmap);
}

// A vertical distance reads along the line either way (+90 up, -90 down): its label stays in a
// narrow band around the line; a distance of length 0 still has its square and its label.
TEST_F(AnnotatedFrameCases, VerticalAndZeroLengthDistances)
{
    const QRgb green = qRgb(0, 255, 0);
    for (const bool upward : {true, false}) {
        auto doc = Flat();
        const QPoint a(80, 110), b(80, 10);
        Green(doc->GetCurrentFrame()->m_Annotations.AddDistance(upward ? a : b, upward ? b : a));
        const QImage img = Render(*doc);
        const QRect box = Box(img, green);
        EXPECT_EQ(box.top(), 10 - 3);
        EXPECT_EQ(box.bottom(), 110 + 4);   // a 7 x 7 outline covers 8 pixels, as GDI+ draws it
        // Squares are 7 wide; the rotated label is about one text height wide.
        EXPECT_LE(box.width(), 24) << upward;
        EXPECT_GE(box.width(), 7) << upward;
        // The label sits in a hole in the line's middle.
        int lineRows = 0;
        for (int y = 20; y <= 100; ++y) lineRows += img.pixel(80, y) == green;
        EXPECT_LT(lineRows, 81 - 20) << upward;
    }
    auto doc = Flat();
    Green(doc->GetCurrentFrame()->m_Annotations.AddDistance(QPoint(40, 40), QPoint(40, 40)));
    const QImage img = Render(*doc);
    EXPECT_EQ(img.pixel(37, 37), green);
    EXPECT_EQ(img.pixel(44, 44), green);
    // The label (antialiased) lies half a text height below, centred on the point.
    QRect label;
    for (int y = 46; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != img.pixel(0, 0)) label |= QRect(x, y, 1, 1);
    EXPECT_FALSE(label.isEmpty());
    EXPECT_LT(label.left(), 30);
    EXPECT_GT(label.right(), 50);
    EXPECT_LT(label.bottom(), 70);
}

// Labels by the view's units: without a view millimetres; pixels and US units on an image
// that is not ultrasound give whole pixels.
TEST_F(AnnotatedFrameCases, DistanceLabelUnits)
{
    auto doc = Flat();
    MCAnnotationObject* d = Green(doc->GetCurrentFrame()->m_Annotations.AddDistance(QPoint(10, 10), QPoint(40, 50)));
    EXPECT_EQ(DistanceLabelText(*doc, 0, *d).main, QStringLiteral(" 50.00mm "));
    EXPECT_EQ(DistanceLabelText(*doc, 1, *d).main, QStringLiteral(" 5.00cm "));
    EXPECT_EQ(DistanceLabelText(*doc, 2, *d).main, QStringLiteral(" 50px "));
    EXPECT_EQ(DistanceLabelText(*doc, 3, *d).main, QStringLiteral(" 50px "));
    EXPECT_TRUE(DistanceLabelText(*doc, 3, *d).second.isEmpty());
}

// Position 5 rendered while 2 is current, in a shown view: 2 stays current and the view
// gets no paint.
TEST_F(AnnotatedFrameCases, OtherPositionRepaintsNoView)
{
    VL_REQUIRE_PYDICOM();
    const QString path = m_dir.file("six.dcm");
    ASSERT_TRUE(viewtest::WriteMultiFrame(path, 6, 64, 48));
    viewtest::DocView dv(path, 200, 150);
    ASSERT_TRUE(dv.Loaded());
    dv.doc->GoToFrame(2);
    dv.view->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            n += e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest;
            return QObject::eventFilter(o, e);
        }
    } paints;
    dv.view->installEventFilter(&paints);
    EXPECT_FALSE(Render(*dv.doc, 5).isNull());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(dv.doc->m_ImageSet.m_nCurrentPosition, 2);
    EXPECT_EQ(paints.n, 0);
    // The counter sees a paint that is asked for.
    dv.view->update();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_GT(paints.n, 0);
    dv.view->removeEventFilter(&paints);
}

class NoMemoryHost : public MCImageSetHost {
public:
    double AvailableMemoryMB() override { return 0.0; }
};

// An on-demand series: rendering every position in turn leaves only the current frame
// decoded, and the current position where it was.
TEST_F(AnnotatedFrameCases, OnDemandSeriesKeepsOnlyTheCurrentFrameDecoded)
{
    VL_REQUIRE_PYDICOM();
    const QString path = m_dir.file("six.dcm");
    ASSERT_TRUE(viewtest::WriteMultiFrame(path, 6, 64, 48));
    NoMemoryHost host;
    SetImageSetHost(&host);
    struct Restore {
        ~Restore() { SetImageSetHost(nullptr); }
    } restore;
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(doc.m_ImageSet.m_bLargeDataset);
    doc.SetCurrentFrameIndex(2);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(Render(doc, i).isNull()) << i;
    EXPECT_EQ(doc.m_ImageSet.m_nCurrentPosition, 2);
    for (uint32_t i = 0; i < 6; ++i) {
        const MCEditableFrame* f = doc.GetFrameAt(i);
        ASSERT_TRUE(f && f->m_pLayer);
        EXPECT_EQ(f->m_pLayer->PeekImage() != nullptr, i == 2) << i;
    }
}

}  // namespace
