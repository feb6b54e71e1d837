/*
 * Keeps one zoom percentage in step between the slider, the view of the pane's document and the
 * main frame, and feeds the navigator its picture and geometry. The slider and both buttons end in
 * ApplyZoom, which shows the percentage, sets it on the view and reports it to the host. Zooms
 * that come in through ShowZoom or SetDocument go only to ShowPercent, so they move the slider
 * without touching the view. SetDocument wraps a DICOM document in a source that the navigator
 * uses through a plain pointer, so the pane must detach that source before freeing it.
 */
#include "app/dlgnavigation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "document/varlodicomdoc.h"
#include "ui/btnnavigator.h"
#include "view/varlodicomview.h"

namespace {
// Passes width and height instead of corners, because QRect counts its right and bottom edges as
// inside: left 0 and width 100 give right() 99.
QRect ToQRect(const MCRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// What the navigator asks of a DICOM document and its view. The pointer clears itself when the
// document goes, so the navigator never reaches a deleted one.
class MCDocNavigatorSource : public MCNavigatorSource {
public:
    explicit MCDocNavigatorSource(CVarloDICOMDoc* doc) : m_doc(doc) {}
    QRect GetCurrentTileSize() const override
    {
        MCRect r;
        if (m_doc) m_doc->GetCurrentTileSize(r);
        return ToQRect(r);
    }
    QRect GetCurrentImageDisplaySize() const override
    {
        MCRect r;
        if (m_doc) m_doc->GetCurrentImageDisplaySize(r);
        return ToQRect(r);
    }
    void GetCurrentTileScroll(QPoint* scroll, double* zoom) const override
    {
        QPoint s;
        // Without a document the answer is no scroll at zoom 1.0. Either output pointer may be
        // null.
        double z = 1.0;
        if (m_doc) m_doc->GetCurrentTileScroll(s, z);
        if (scroll) *scroll = s;
        if (zoom) *zoom = z;
    }
    QImage GetCurrentDisplayBitmap() const override
    {
        // A document without frames gives a null image before its frame index is cast to unsigned.
        if (!m_doc || m_doc->GetFrameCount() <= 0) return {};
        const QImage* bitmap = m_doc->m_ImageSet.GetDisplayBitmap(static_cast<uint32_t>(m_doc->GetCurrentFrameIndex()));
        return bitmap ? *bitmap : QImage();
    }
    bool HasView() const override { return m_doc && m_doc->GetDicomView(); }
    double GetViewZoom() const override
    {
        // 1.0 is returned for a missing view as well as for 100 %; HasView tells the two apart.
        CVarloDICOMView* view = m_doc ? m_doc->GetDicomView() : nullptr;
        return view ? view->GetZoom() : 1.0;
    }
    void ScrollCurrentTile(int dx, int dy) override
    {
        if (CVarloDICOMView* view = m_doc ? m_doc->GetDicomView() : nullptr) view->ScrollCurrentTile(dx, dy);
    }

private:
    QPointer<CVarloDICOMDoc> m_doc;
};

int Percent(double factor)
{
    // NaN would pass through the clamp below, so it and the infinities become 100 here. The clamp
    // keeps the rounded result inside an int; 0.678 gives 68.
    if (!std::isfinite(factor)) return 100;
    return static_cast<int>(std::lround(std::clamp(factor * 100.0, -1e9, 1e9)));
}
}  // namespace

MCDlgNavigation::MCDlgNavigation(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("662"));
    m_minus = new QPushButton(QStringLiteral("-"), this);
    m_minus->setObjectName(QStringLiteral("1083"));
    m_plus = new QPushButton(QStringLiteral("+"), this);
    m_plus->setObjectName(QStringLiteral("1084"));
    for (QPushButton* b : {m_minus, m_plus}) {
        b->setFixedSize(22, 22);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("1085"));
    // The range starts at 0, below kMinZoom. OnSliderScroll raises a position such as 10 to 25,
    // and ShowPercent then moves the thumb there.
    m_slider->setRange(0, kMaxZoom);
    m_slider->setSliderPosition(0);
    m_navigator = new MCBtnNavigator(this);
    m_navigator->setObjectName(QStringLiteral("1059"));
    m_navigator->setMinimumSize(1, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_minus);
    row->addWidget(m_slider, 1);
    row->addWidget(m_plus);
    auto* top = new QWidget(this);
    top->setLayout(row);
    top->setGeometry(kMargin, kMargin, 196, 24);
    // PlaceNavigator finds the row by this name, so it has to be set before the call that ends
    // this constructor.
    top->setObjectName(QStringLiteral("sliderRow"));

    // Every scroll action and the release of the thumb, never a position set by ShowZoom.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is left out because sliderMoved already reports a drag, which would otherwise
        // be applied twice.
        if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove) OnSliderScroll();
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int) { OnSliderScroll(); });
    connect(m_slider, &QSlider::sliderReleased, this, &MCDlgNavigation::OnSliderScroll);
    connect(m_minus, &QPushButton::clicked, this, &MCDlgNavigation::OnMinus);
    connect(m_plus, &QPushButton::clicked, this, &MCDlgNavigation::OnPlus);

    ShowPercent(100);
    PlaceNavigator();
}

MCDlgNavigation::~MCDlgNavigation()
{
    // m_pSource is destroyed before the base class deletes the child navigator, so the navigator
    // has to drop its pointer first.
    m_navigator->SetDocument(nullptr);
}

void MCDlgNavigation::ShowPercent(int percent)
{
    // m_nZoom keeps the real percentage while the slider stops at its ends: 1200 is stored as 1200
    // but shown at 800, and OnMinus then goes to 790.
    m_nZoom = percent;
    // Without the block, moving the thumb during a drag would send sliderMoved and enter ApplyZoom
    // again.
    const QSignalBlocker block(m_slider);
    m_slider->setSliderPosition(std::clamp(percent, m_slider->minimum(), m_slider->maximum()));
}

void MCDlgNavigation::ApplyZoom(int percent)
{
    ShowPercent(percent);
    const double factor = percent / 100.0;
    if (MCView* view = m_pDocument ? m_pDocument->GetView() : nullptr) view->SetZoom(factor, true);
    if (m_pHost) {
        m_pHost->ShowZoom(factor);
        m_pHost->setFocus();
    }
}

// Reads sliderPosition and not value, because actionTriggered is sent before the new position has
// become the value.
void MCDlgNavigation::OnSliderScroll() { ApplyZoom(std::clamp(m_slider->sliderPosition(), kMinZoom, kMaxZoom)); }
// Steps stop at the limits: 30 goes down to 25, not 20.
void MCDlgNavigation::OnMinus() { ApplyZoom(std::max(m_slider->sliderPosition() - kStep, kMinZoom)); }
void MCDlgNavigation::OnPlus() { ApplyZoom(std::min(m_slider->sliderPosition() + kStep, kMaxZoom)); }

void MCDlgNavigation::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    // Other kinds of document, and null, give the navigator no source, but the zoom below is still
    // taken from their view if there is one.
    auto* doc = qobject_cast<CVarloDICOMDoc*>(document);
    // The navigator lets go of the old source before it is deleted.
    std::unique_ptr<MCNavigatorSource> source(doc ? new MCDocNavigatorSource(doc) : nullptr);
    m_navigator->SetDocument(source.get());
    m_pSource = std::move(source);
    m_navigator->update();
    MCView* view = document ? document->GetView() : nullptr;
    ShowPercent(view ? Percent(view->GetZoom()) : 100);
}

void MCDlgNavigation::ShowZoom(double factor) { ShowPercent(Percent(factor)); }

void MCDlgNavigation::RedrawNavigator(bool bErase)
{
    // The navigator paints every pixel of its face, so erasing changes nothing but the flag.
    (void)bErase;
    m_navigator->update();
}

void MCDlgNavigation::PlaceNavigator()
{
    // The navigator starts below the slider row, at 7 + 24 + 6 = 37. A pane of 300 by 400 leaves
    // it 286 by 356; the lower bound of 1 keeps the size positive in a tiny pane.
    const int top = kMargin + 24 + 6;
    const QPoint at(kMargin, top);
    const int w = std::max(1, width() - kMargin - at.x());
    const int h = std::max(1, height() - kMargin - at.y());
    m_navigator->setGeometry(QRect(at, QSize(w, h)));
    if (QWidget* row = findChild<QWidget*>(QStringLiteral("sliderRow"), Qt::FindDirectChildrenOnly))
        row->setGeometry(kMargin, kMargin, std::max(1, width() - 2 * kMargin), 24);
}

void MCDlgNavigation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceNavigator();
}
