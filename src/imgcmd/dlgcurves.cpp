/*
 * Lets the user bend one tone curve per channel with the mouse and previews the result through the
 * engine's curves. The graph control keeps no curve data: it passes mouse positions to the editor
 * owned by the dialog and emits curveChanged when the editor reports a change, upon which the
 * dialog redraws the picture from the editor's tables. Channel numbers run through combo index,
 * table and colour alike. SetDocument should come before the dialog is shown, because the first
 * show builds the tables and fills the channel list.
 */
#include "imgcmd/dlgcurves.h"

#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "imgcmd/dialogrows.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The resource initialiser is declared where it is called, so outside the namespace.
static void InitCurveCursor() { Q_INIT_RESOURCE(icons); }

using namespace vlimgcmd;

namespace {

constexpr int kDialog = 367;
// Indexed by channel number, in the order of the combo: 0 Luminosity, 1 Red, 2 Green, 3 Blue.
const QColor kChannelColours[4] = {QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

QCursor CurveCursor()
{
    InitCurveCursor();
    const QPixmap pixmap = QIcon(QStringLiteral(":/icons/cursor_curve.svg")).pixmap(32, 32);
    // The hot spot (16, 16) is the middle of the 32 by 32 picture; a picture that fails to load
    // gives the cross cursor instead.
    return pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap, 16, 16);
}

QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

MCCurveButton::MCCurveButton(QWidget* parent) : MCCurveGraphBox(parent), m_Cursor(CurveCursor())
{
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // change on mere hovering.
    setMouseTracking(true);
}

int MCCurveButton::HitTestPoint(QPoint point) const
{
    return m_pEditor ? m_pEditor->HitTestPoint(point.x(), point.y()) : 0;
}

void MCCurveButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_pEditor)
        return;
    const QPoint pos = event->position().toPoint();
    // A left press emits nothing by itself; the redraw comes with the moves that follow. A right
    // press redraws only if the editor reports a change.
    if (event->button() == Qt::LeftButton) {
        m_pEditor->LeftDown(pos.x(), pos.y());
    } else if (event->button() == Qt::RightButton) {
        if (m_pEditor->RightDown(pos.x(), pos.y()))
            emit curveChanged();
    }
}

void MCCurveButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pEditor)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_pEditor->MouseMove(pos.x(), pos.y()))
        emit curveChanged();
    UpdateCursor(pos);
}

void MCCurveButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pEditor && event->button() == Qt::LeftButton)
        m_pEditor->LeftUp();
}

void MCCurveButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the first click's press and release before this event, so the editor has already
    // seen a LeftDown and a LeftUp.
    if (!m_pEditor || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_pEditor->DoubleClick(pos.x(), pos.y()))
        emit curveChanged();
}

void MCCurveButton::UpdateCursor(QPoint point)
{
    // HitTestCurve takes its coordinates by reference and may snap them to the curve, hence the
    // local copies. The caller has already checked m_pEditor.
    int x = point.x(), y = point.y();
    if (m_pEditor->HitTestCurve(x, y))
        setCursor(m_Cursor);
    else
        unsetCursor();
}

MCDlgCurves::MCDlgCurves(QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Curves"));
    setObjectName(QString::number(kDialog));

    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(new QLabel(QStringLiteral("Channel:"), this));
    m_cbChannel = new QComboBox(this);
    m_cbChannel->setObjectName(QStringLiteral("1191"));
    m_cbChannel->setMinimumContentsLength(12);
    channelRow->addWidget(m_cbChannel);
    channelRow->addStretch();

    m_pCurve = new MCCurveButton(this);
    m_pCurve->setFixedSize(330, 330);
    m_pCurve->SetEditor(&m_Editor);

    auto* left = new QVBoxLayout;
    left->addLayout(channelRow);
    left->addWidget(m_pCurve);

    m_btnOk = Button(this, "OK", "1");
    m_btnOk->setDefault(true);
    QPushButton* cancel = Button(this, "Cancel", "2");
    QPushButton* preview = Button(this, "Preview", "1228");
    QPushButton* help = AddHelpButton(this, HelpContextOfDialog(kDialog));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_btnOk, cancel, preview, help})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addLayout(buttons);

    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &MCDlgCurves::OnPreview);
    // activated fires on a user's choice only, so filling the list from code does not come through
    // here.
    connect(m_cbChannel, &QComboBox::activated, this, [this] {
        ReadValues();
        m_btnOk->setFocus();
        RepaintGraph();
    });
    connect(m_pCurve, &MCCurveButton::curveChanged, this, &MCDlgCurves::RepaintGraph);
}

void MCDlgCurves::SetDocument(CVarloDICOMDoc* doc)
{
    MCPreviewDialog::SetDocument(doc);
    MCImage* start = doc ? doc->GetCurrentImage() : nullptr;
    SetStartingImage(start);
    // Without a document or current image this gives a grey editor with 0 samples, for which
    // Compute returns null.
    const bool colour = start && start->GetBlock() && MCImage::IsColor(start->GetBlock());
    m_Editor.SetImage(colour, start ? ToneTableSize(*start) : 0);
    // Before the first show the list is left alone; showEvent fills it then.
    if (m_bInitialised)
        FillChannels();
}

bool MCDlgCurves::UpdateCurves(bool repaint)
{
    const bool valid = m_Editor.UpdateTables();
    if (repaint)
        RepaintGraph();
    return valid;
}

bool MCDlgCurves::HitTestCurve(QPoint in, QPoint& out) const
{
    int x = in.x(), y = in.y();
    if (!m_Editor.HitTestCurve(x, y))
        return false;
    // out is written on a hit only; on a miss the caller's point keeps its value.
    out = QPoint(x, y);
    return true;
}

void MCDlgCurves::FillChannels()
{
    m_cbChannel->clear();
    if (m_Editor.IsColour()) {
        for (const char* name : {"Luminosity", "Red", "Green", "Blue"})
            m_cbChannel->addItem(QString::fromLatin1(name));
        m_cbChannel->setCurrentIndex(1);
    } else {
        m_cbChannel->addItem(QStringLiteral("Luminosity"));
        m_cbChannel->setCurrentIndex(0);
    }
    // setCurrentIndex does not emit activated, so the editor has to be told the channel here: 1
    // (Red) for colour, 0 otherwise.
    m_Editor.SetChannel(m_cbChannel->currentIndex());
}

void MCDlgCurves::showEvent(QShowEvent* event)
{
    MCPreviewDialog::showEvent(event);
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    // Built without drawing, since the channel to draw is not chosen until FillChannels has run.
    UpdateCurves(false);
    FillChannels();
    m_btnOk->setFocus();
    RepaintGraph();
}

// The combo's index is -1 while it is empty; that is taken as channel 0.
void MCDlgCurves::ReadValues() { m_Editor.SetChannel(std::max(m_cbChannel->currentIndex(), 0)); }

MCImage* MCDlgCurves::Compute(MCImageProcessor& engine)
{
    const size_t n = m_Editor.Samples();
    if (n == 0)
        return nullptr;
    if (m_Editor.IsColour())
        return engine.CurvesRGB(Red().data(), Green().data(), Blue().data());
    return engine.Curves(Luminosity().data());
}

void MCDlgCurves::RepaintGraph()
{
    MCCurveGraph graph = BeginCurveGraph(m_pCurve->size(), QStringLiteral("Curves"));
    // The editor gets the plot rectangle on each redraw, so that mouse positions are measured
    // against the graph now on screen.
    m_Editor.SetGraphRect(graph.plot);
    const int c = m_Editor.Channel();
    DrawCurve(graph, m_Editor.Table(c), kChannelColours[c]);
    if (m_Editor.ShownCurveEditable())
        DrawControlPoints(graph, m_Editor.Points(c), kChannelColours[c]);
    m_pCurve->SetPicture(graph.image);
}
