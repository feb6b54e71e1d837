/*
 * Draws an arrow button inside a line edit and opens a track popup under it. A click on the arrow
 * or a key chord reads the text into m_nValue, clamps it and hands value and range to the popup.
 * The popup sends each change and its closing back through OnSliderMessage, which updates the
 * button's state and then emits the signal. The popup deletes itself on closing; the button's
 * guarded pointer to it also serves as the test that one is open.
 */
#include "ui/sliderbutton.h"
#include "platform/numbertext.h"

#include "ui/dialogids.h"
#include "ui/sliderrange.h"
#include "ui/smallcontrols.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {
// Green and blue are raised by a tenth of the lightened red, not of their own values.
QColor SliderBackground(const QColor& face)
{
    // A face of (200, 200, 200) gives red 220, then green and blue 200 + 22 = 222. For 240 the
    // sums 264 and 265 are both cut to 255.
    const int r = std::min(255, face.red() + face.red() / 10);
    const int g = std::min(255, face.green() + r / 10);
    const int b = std::min(255, face.blue() + r / 10);
    return QColor(r, g, b);
}
}  // namespace

// ---------------------------------------------------------------- MCSliderButton

MCSliderButton::MCSliderButton(QWidget* parent) : QLineEdit(parent)
{
    setCursor(Qt::ArrowCursor);
    ApplyColors();
    RecalcFrame();
}

// The popup goes first, while its owner can still take its reports.
MCSliderButton::~MCSliderButton() { delete m_pPopup; }

// Reads the Button role and writes Base, so calling it again after a style change does not lighten
// the colour a second time.
void MCSliderButton::ApplyColors()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, SliderBackground(pal.color(QPalette::Button)));
    setPalette(pal);
}

int MCSliderButton::CheckValue() { return CheckSliderText(text(), m_nMinimum, m_nMaximum); }

bool MCSliderButton::Create(bool buttonLeft, const QString& text, const QRect& rect, QWidget* parent, int id)
{
    // Changing the parent hides a widget in Qt, so after a move to another parent the control has
    // to be shown again.
    if (parent && parent != parentWidget())
        setParent(parent);
    if (!rect.isNull())
        setGeometry(rect);
    setText(text);
    m_bButtonLeft = buttonLeft;
    m_nID = id;
    // Needed although setGeometry may already have caused a resize: that layout used the former
    // side of the arrow.
    RecalcFrame();
    if (parent)
        setFont(parent->font());
    return true;
}

void MCSliderButton::RecalcFrame()
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect client = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    // The arrow is 8/10 as wide as the contents are high, rounded down: 18 pixels high gives 14
    // wide. The contents rect leaves out the text margins set below, so repeated calls do not
    // shrink it.
    const int w = client.height() * 8 / 10;
    if (m_bButtonLeft) {
        m_rcButton = QRect(client.left(), client.top(), w, client.height());
        setTextMargins(w, 0, 0, 0);
    } else {
        // QRect::right() is the last pixel inside, hence the + 1: contents from 2 to 101 with a
        // 14-pixel arrow put it at 88 to 101, flush with the edge.
        m_rcButton = QRect(client.right() + 1 - w, client.top(), w, client.height());
        setTextMargins(0, 0, w, 0);
    }
    update();
}

void MCSliderButton::DrawButton(int state)
{
    // A disabled control shows the inactive arrow whatever state was asked for.
    m_nButtonState = isEnabled() ? state : kInactive;
    update(m_rcButton);
}

void MCSliderButton::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (m_rcButton.isEmpty())
        return;
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = m_rcButton;
    // initFrom copies the edit's own focus and hover flags; they are cleared so that the bevel
    // follows m_nButtonState alone.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken);
    if (m_nButtonState == kInactive)
        opt.state &= ~QStyle::State_Enabled;
    opt.state |= m_nButtonState == kPushed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    QStyleOption arrow = opt;
    const int shift = m_nButtonState == kPushed ? 1 : 0;
    // When pushed, all four edges move by one, so the arrow shifts right and down without changing
    // size.
    arrow.rect = m_rcButton.adjusted(2 + shift, 2 + shift, -2 + shift, -2 + shift);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void MCSliderButton::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    RecalcFrame();
}

void MCSliderButton::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        DrawButton(isEnabled() ? kNormal : kInactive);
    else if (event->type() == QEvent::StyleChange) {
        ApplyColors();
        RecalcFrame();
    }
}

// The edit's own focus handling would start the caret; it never shows one.
void MCSliderButton::focusInEvent(QFocusEvent*) {}

void MCSliderButton::keyPressEvent(QKeyEvent* event)
{
    if (event->text() == QLatin1String(" ")) {
        event->accept();
        return;
    }
    // The keypad's decimal key can arrive as a period, a comma or, with Num Lock off, as Delete;
    // all three count as the chord's period.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Period || (keypad && (event->key() == Qt::Key_Comma || event->key() == Qt::Key_Delete))))
        ShowSlider();
    QLineEdit::keyPressEvent(event);
    if (event->text().isEmpty())
        return;
    // A bad text is selected whole, so the next key replaces it.
    const int check = CheckValue();
    // A lone sign (3) is left unselected so that a digit can follow it. With a range of 0 to 100,
    // "15" stays as it is, while "150" gives 1 and is selected.
    if (check == 1 || check == 2)
        selectAll();
}

void MCSliderButton::mousePressEvent(QMouseEvent* event)
{
    // A press on the arrow is kept from the edit, so it neither moves the caret nor starts a
    // selection. m_bPressed then claims the moves and the release that follow.
    if (event->button() == Qt::LeftButton && m_rcButton.contains(event->position().toPoint())) {
        m_bPressed = true;
        setFocus(Qt::MouseFocusReason);
        DrawButton(kPushed);
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void MCSliderButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bPressed) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const bool over = m_rcButton.contains(event->position().toPoint());
    if (over != (m_nButtonState == kPushed))
        DrawButton(over ? kPushed : kNormal);
}

void MCSliderButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bPressed || event->button() != Qt::LeftButton) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    m_bPressed = false;
    if (m_nButtonState != kNormal)
        DrawButton(kNormal);
    // Letting go outside the arrow cancels the click. ShowSlider comes after the arrow is reset
    // because it draws it pushed again until the popup closes.
    if (m_rcButton.contains(event->position().toPoint()))
        ShowSlider();
}

void MCSliderButton::ShowSlider()
{
    if (!isEnabled() || m_pPopup)
        return;
    // The starting value comes from the text, not from the last m_nValue, and is clamped so that
    // the thumb lies on the track.
    m_nValue = ClampSliderValue(ReadDecimalInt(text()), m_nMinimum, m_nMaximum);
    const int p = SliderThumbPosition(m_nValue, m_nMinimum, m_nMaximum);
    QRect r = m_rcButton;
    // Subtracting the thumb position puts the thumb at the same screen x whatever the value. With
    // an arrow 14 wide at x 88 and p = 50, the popup starts at 88 - 50 - 7 + 8 = 39 and the
    // thumb's tip, 12 further in, is at 39 + 50 + 12 = 101.
    r.setLeft(m_rcButton.left() - p - m_rcButton.width() / 2);
    const QPoint at = mapToGlobal(QPoint(r.left(), r.bottom() + 1));
    DrawButton(kPushed);
    m_pPopup = new MCSliderPopup(this);
    m_pPopup->Create(QPoint(at.x() + 8, at.y()), m_nValue, m_nMinimum, m_nMaximum);
}

void MCSliderButton::OnSliderMessage(int message, int value)
{
    if (message == MSG_SLIDER_VALUE) {
        // The popup keeps the range it was opened with. If the button's range has changed since, a
        // value outside it leaves m_nValue alone but is still emitted below.
        if (value >= m_nMinimum && value <= m_nMaximum)
            m_nValue = value;
    } else if (message == MSG_SLIDER_CLOSED) {
        DrawButton(kNormal);
        // Cleared before the signal, though the popup object still exists, so a receiver may open
        // a new one at once.
        m_pPopup = nullptr;
    }
    emit sliderMessage(message, value, m_nID);
}

// ---------------------------------------------------------------- MCSliderPopup

MCSliderPopup::MCSliderPopup(MCSliderButton* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_pOwner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt then skips erasing the background, which obliges paintEvent to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The width is the 100-pixel track with 12 pixels on either side, leaving room for half the
    // thumb at both ends.
    setFixedSize(124, 20);
    setFocusPolicy(Qt::StrongFocus);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            close();
    });
}

bool MCSliderPopup::Create(const QPoint& topLeft, int value, int minimum, int maximum)
{
    m_nMinimum = minimum;
    m_nMaximum = maximum;
    m_nValue = ClampSliderValue(value, minimum, maximum);
    m_nThumb = SliderThumbPosition(m_nValue, minimum, maximum);
    move(topLeft);
    show();
    setFocus(Qt::PopupFocusReason);
    return true;
}

void MCSliderPopup::DrawSlider(int position)
{
    m_nThumb = position;
    update();
}

void MCSliderPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QColor grey(102, 102, 102);
    p.setPen(Qt::black);
    p.drawLine(12, 7, 12 + kSliderTrackLength - 1, 7);
    p.setPen(grey);
    p.drawLine(12, 6, 12 + kSliderTrackLength - 1, 6);
    const int t = m_nThumb;
    // The grey line runs one pixel right of and below the thumb and is left open, so only the
    // lower and right edges get a shadow.
    const QPoint shadow[] = {{t + 8, 15}, {t + 18, 15}, {t + 13, 9}};
    p.drawPolyline(shadow, 3);
    p.setPen(Qt::black);
    const QPoint thumb[] = {{t + 7, 14}, {t + 17, 14}, {t + 12, 8}, {t + 7, 14}};
    p.drawPolyline(thumb, 4);
    qDrawWinPanel(&p, rect(), palette(), false);
}

// A press anywhere neither closes the popup nor moves the thumb; the drag that follows does.
void MCSliderPopup::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MCSliderPopup::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int position = std::clamp(static_cast<int>(std::floor(event->position().x())) - 12, 0, kSliderTrackLength);
    const int value = SliderValueAtPosition(position, m_nMinimum, m_nMaximum);
    // The thumb moves only when the value does. In a range of 0 to 10, x 62 is position 50 and
    // value 5; up to x 71 the value stays 5 and nothing is drawn or sent, and at x 72 it becomes 6
    // with the thumb at 60.
    if (value == m_nValue)
        return;
    m_nValue = value;
    DrawSlider(position);
    Send(MSG_SLIDER_VALUE);
}

void MCSliderPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // A click without a drag therefore closes the popup with the value unchanged.
    if (event->button() == Qt::LeftButton)
        close();
}

void MCSliderPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // The step is taken in 64 bits so that a value near the 32-bit limit cannot overflow
        // before it is held at the minimum.
        if (m_nValue > m_nMinimum)
            m_nValue = static_cast<int>(std::max<long long>(m_nMinimum, static_cast<long long>(m_nValue) - m_nStep));
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (m_nValue < m_nMaximum)
            m_nValue = static_cast<int>(std::min<long long>(m_nMaximum, static_cast<long long>(m_nValue) + m_nStep));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Escape closes just as Enter does: the value reached so far is kept, not rolled back.
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Unlike a drag, a key press reports even when the value already stood at the end of the
    // range.
    DrawSlider(SliderThumbPosition(m_nValue, m_nMinimum, m_nMaximum));
    Send(MSG_SLIDER_VALUE);
}

// Every way the popup closes (button up, keys, the application losing the
// focus, Qt closing popups) tells the owner once.
void MCSliderPopup::closeEvent(QCloseEvent* event)
{
    if (!m_bClosed) {
        // Set before sending, since a receiver that closes the popup again would otherwise cause a
        // second report.
        m_bClosed = true;
        Send(MSG_SLIDER_CLOSED);
    }
    QWidget::closeEvent(event);
}

// The popup is the button's child, so the owner pointer holds for as long as the popup can send.
void MCSliderPopup::Send(int message) { m_pOwner->OnSliderMessage(message, m_nValue); }
