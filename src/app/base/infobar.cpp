/*
 * Keeps a text line and a frame slider in step with one document, in both directions. SetDocument
 * loads the frame count and position into the slider under a guard flag; any other change of the
 * slider goes to the document first and then to the host as a command. The text comes from the
 * series header and passes through SetText, which asks for a new layout because the bar's height
 * depends on how the text wraps. The document pointer turns null when the document is destroyed,
 * but the host is a plain pointer and must stay alive while it is set.
 */
#include "app/base/infobar.h"

#include <QApplication>
#include <QPainter>
#include <QSlider>

#include "app/base/commandregistry.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/base/frameshell.h"
#include "dicom/dicomheader.h"

namespace {
// Text of nothing but white space comes out empty, which lets FormatSeriesInfo put its substitutes
// in place.
QString TrimRight(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    s.truncate(n);
    return s;
}

const QString kStudyIdLabel = QStringLiteral("Study ID");   // string 33832
const QString kFramesLabel = QStringLiteral("Frames");      // string 33835
}  // namespace

MCInfoBar::MCInfoBar(QWidget* parent) : QWidget(parent), m_strText(QStringLiteral("no series loaded"))
{
    setObjectName(QStringLiteral("InfoBar"));
    m_clrBackground = palette().color(QPalette::Dark);
    m_font = QApplication::font("QStatusBar");
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::Normal);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setObjectName(QStringLiteral("1261"));
    m_pSlider->setTickPosition(QSlider::NoTicks);
    m_pSlider->setEnabled(false);
    m_pSlider->setRange(0, 1);
    connect(m_pSlider, &QSlider::valueChanged, this, &MCInfoBar::OnSliderValueChanged);
    connect(m_pSlider, &QSlider::sliderReleased, this, &MCInfoBar::OnSliderReleased);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

MCInfoBar::~MCInfoBar() = default;

// A very narrow bar can pass a negative width, hence the floor of 1. The result is at least one
// line high, even for an empty text.
int MCInfoBar::TextHeightFor(int width) const
{
    const QFontMetrics fm(m_font);
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width), 0), Qt::TextWordWrap, m_strText);
    return qMax(r.height(), fm.height());
}

QSize MCInfoBar::sizeHint() const
{
    // The bar grows in height when its text wraps in a narrow window.
    const int w = width() > 0 ? width() : 600;
    // At a width of 600 the text gets 600 - 150 - 8 = 442 pixels; if it wraps to a height of 40
    // there, the bar asks for 48.
    return {w, TextHeightFor(w - kSliderWidth - 2 * kBorder) + 2 * kBorder};
}

QSize MCInfoBar::minimumSizeHint() const
{
    return {kSliderWidth, sizeHint().height()};
}

void MCInfoBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect r = rect();
    if (r.width() == 0 && r.height() == 0) return;
    // QRect's right() and bottom() lie one pixel inside the edge, hence the + 1: a bar 500 wide
    // puts the slider at x = 350.
    m_pSlider->setGeometry(r.right() + 1 - kSliderWidth, r.top() + kBorder, kSliderWidth,
                           r.bottom() + 1 - (r.top() + kBorder));
    // A new width can change the wrapping and so the wanted height, which the layout must ask for
    // again.
    updateGeometry();
}

void MCInfoBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_clrBackground);
    p.setFont(m_font);
    p.setPen(palette().color(QPalette::ButtonText));
    const QRect inside = rect().adjusted(kBorder, kBorder, -kBorder - kSliderWidth, -kBorder);
    const QFontMetrics fm(m_font);
    // Wrapped, and elided on the last line that fits.
    const int lines = qMax(1, inside.height() / qMax(1, fm.lineSpacing()));
    // One elided line is used only when the wrapped text is too tall and there is no room for two
    // lines. With an inner height of 30 and a line spacing of 20, lines is 1, so a text needing 40
    // is elided.
    const QRect needed = fm.boundingRect(inside, Qt::TextWordWrap, m_strText);
    if (needed.height() <= inside.height() || lines > 1)
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_strText);
    else
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(m_strText, Qt::ElideRight, inside.width()));
}

void MCInfoBar::SetText(const QString& text)
{
    if (text == m_strText) return;
    m_strText = text;
    ++m_nRepaintRequests;
    updateGeometry();
    update();
}

void MCInfoBar::UpdateSysColors()
{
    m_clrBackground = palette().color(QPalette::Dark);
    ++m_nRepaintRequests;
    update();
}

void MCInfoBar::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    // setRange and setValue emit valueChanged at once; without the flag, attaching a document
    // would move its frame and send the host a command.
    m_bSettingSlider = true;
    const int frames = document ? document->GetFrameCount() : 0;
    if (document && frames >= 2) {
        m_pSlider->setEnabled(true);
        m_pSlider->setRange(0, frames - 1);
        // Must come before the value is read, so that the slider starts on the frame selected here
        // and not on a hidden one.
        if (!document->IsFrameVisible(document->GetCurrentFrameIndex())) document->SelectFirstVisibleFrame();
        m_pSlider->setValue(document->GetCurrentFrameIndex());
    } else {
        m_pSlider->setEnabled(false);
        m_pSlider->setRange(0, 1);
        m_pSlider->setValue(0);
    }
    m_bSettingSlider = false;
    SetText(FormatSeriesInfo(document));
}

// Empty sex, birth date and study date are skipped, while empty IDs show as "--". Name "A^B", sex
// "M", ID "123" and 20 frames with the rest empty give "A B, M, ID: 123   Study ID: --, Frames:
// 20".
QString MCInfoBar::FormatSeriesInfo(MCDocument* document)
{
    const CDicomHeader* header = document ? document->GetSeriesHeader() : nullptr;
    if (!header) return QStringLiteral("no series loaded");
    const QString name = TrimRight(header->GetPatientName()).replace('^', ' ');
    const QString id = TrimRight(header->GetPatientID());
    const QString birth = TrimRight(header->GetPatientBirthDate());
    const QString sex = TrimRight(header->GetPatientSex());
    const QString study = TrimRight(header->GetStudyID());
    const QString date = TrimRight(header->GetStudyDate());

    QString s = name.isEmpty() ? QStringLiteral("Anonymous") : name;
    if (!sex.isEmpty()) s += QStringLiteral(", ") + sex;
    if (!birth.isEmpty()) s += QStringLiteral(", ") + birth;
    s += QStringLiteral(", ID: ") + (id.isEmpty() ? QStringLiteral("--") : id);
    s += QStringLiteral("   ") + kStudyIdLabel + QStringLiteral(": ") + (study.isEmpty() ? QStringLiteral("--") : study);
    if (!date.isEmpty()) s += QStringLiteral(", ") + date;
    s += QStringLiteral(", ") + QStringLiteral("%1: %2").arg(kFramesLabel).arg(document->GetFrameCount());
    return s;
}

void MCInfoBar::OnSliderValueChanged(int value)
{
    if (m_bSettingSlider) return;
    if (MCDocument* doc = m_pDocument) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int frames = doc->GetFrameCount();
        // The document may have fewer frames than when the range was set.
        const int p = qMin(value, frames - 1);
        // With 10 frames left, a value of 15 selects frame 9. With none, p is -1 and no position
        // is set, yet the notifications below still go out.
        if (p >= 0 && p < frames) {
            doc->SetCurrentPosition(p);
            doc->UpdateFileIndex();
        }
        doc->OnCurrentFrameChanged();
        // Sent last, so the host finds the document already at its new position.
        if (m_pHost) m_pHost->OnCommand(vlshell::kCmdInfoBarSliderMoved);
        QApplication::restoreOverrideCursor();
    }
}

void MCInfoBar::OnSliderReleased()
{
    // Takes the keyboard focus off the slider, which may have got it from the drag.
    if (QWidget* w = VLFrameWindow()) w->setFocus();
}
