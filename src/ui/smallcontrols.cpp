/*
 * Implements small dialog controls and the number parsers that go with them. The controls report
 * what the user does through signals and leave the effect to their owner: the combo sends typing,
 * list choices and drops through one notification, and the arrow pair emits a step without writing
 * to its buddy. The disabled edit and the picture button override event handlers to refuse focus
 * or clicks. ParseSignedText takes off a sign and leaves the digit and range checks to
 * ParseUnsignedText.
 */
#include "ui/smallcontrols.h"

#include "ui/dialogids.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

// The row is created without a parent, so the caller must put it into a layout or widget, which
// then owns it. The stretch at the end takes up spare width and keeps the arrows against the edit.
QHBoxLayout* EditWithSpin(QWidget* edit, QWidget* spin)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(spin);
    row->addStretch();
    return row;
}

// ---------------------------------------------------------------- parsing

bool ParseUnsignedText(const QString& text, quint32* value, quint64 max)
{
    const QString t = text.trimmed();
    // The length limit counts leading zeros too, so 21 zeros are refused although their value is
    // 0.
    if (t.isEmpty() || t.size() > 20)
        return false;
    quint64 v = 0;
    for (QChar ch : t) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
        v = v * 10 + static_cast<quint64>(ch.unicode() - '0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit arithmetic cannot wrap. With max 255, "256" runs through 2 and 25 and fails at
        // 256. The output is written only after the whole text has passed.
        if (v > max || v > 0xFFFFFFFFull)
            return false;
    }
    *value = static_cast<quint32>(v);
    return true;
}

bool ParseSignedText(const QString& text, long* value)
{
    QString t = text.trimmed();
    bool negative = false;
    // Only one sign is removed: "--5" leaves "-5", which the unsigned parser refuses, and a lone
    // "-" leaves empty text, which fails too. "- 5" is accepted, because the rest is trimmed
    // again.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    quint32 magnitude = 0;
    // The limits are those of a 32-bit number even where long is wider, so 2147483647 passes and
    // 2147483648 does not.
    if (!ParseUnsignedText(t, &magnitude, negative ? 0x80000000ull : 0x7FFFFFFFull))
        return false;
    *value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return true;
}

// ---------------------------------------------------------------- MCEditDisabled

MCEditDisabled::MCEditDisabled(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    ApplyColors();
}

void MCEditDisabled::ApplyColors()
{
    QPalette pal = palette();
    const QColor face = pal.color(QPalette::Button);
    pal.setColor(QPalette::Base, face);
    pal.setColor(QPalette::Window, face);
    setPalette(pal);
}

void MCEditDisabled::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // The colours are copies of the palette's button colour, so they are taken again after a style
    // change. setPalette raises PaletteChange, not StyleChange, so ApplyColors does not trigger
    // itself.
    if (event->type() == QEvent::StyleChange)
        ApplyColors();
}

// The NoFocus policy stops Tab and clicks, but code can still call setFocus; this handler covers
// that case. QLineEdit's own handler is not called, so it never starts the caret.
void MCEditDisabled::focusInEvent(QFocusEvent* event)
{
    // Give the focus away again: no caret, no keys.
    event->ignore();
    clearFocus();
}

void AcceptDecimalNumbersOnly(QLineEdit* edit)
{
    // The validator matches the whole text and every part is optional: "", "." and "12." are
    // accepted, while "-1", "1e5" and "1.2.3" are refused. The owner must therefore still cope
    // with text that holds no number. The validator is a child of edit and is deleted with it.
    static const QRegularExpression number(QStringLiteral("[0-9]*[.]?[0-9]*"));
    edit->setValidator(new QRegularExpressionValidator(number, edit));
}

// ---------------------------------------------------------------- MCDropFilesCombo

MCDropFilesCombo::MCDropFilesCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // Only what the user does is reported; the owner's own changes are not.
    connect(this, &QComboBox::activated, this, [this](int) { Notify(); });
    // lineEdit() is null until setEditable(true) has run, so this connection has to come after it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { Notify(); });
}

void MCDropFilesCombo::Notify() { emit command(ID_DROPFILES_CHANGED); }

void MCDropFilesCombo::keyPressEvent(QKeyEvent* event)
{
    // The text edit has already taken Enter as the end of the choice (an item matching its
    // text is chosen and reported); passed on, it would also close the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void MCDropFilesCombo::DropFiles(const QStringList& paths)
{
    if (!paths.isEmpty())
        setEditText(paths.first());   // the full path, however long
    // setEditText does not raise textEdited, so the change is reported here, once per drop. An
    // empty list leaves the text alone but is still reported.
    Notify();
}

namespace {
// Keeps only URLs that name local files, in their given order; web links are left out. The enter,
// move and drop handlers all use this test, so the pointer shows acceptance exactly when a drop
// would be taken.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}
}  // namespace

void MCDropFilesCombo::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MCDropFilesCombo::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MCDropFilesCombo::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DropFiles(files);
}

// ---------------------------------------------------------------- MCPreviewButton

MCPreviewButton::MCPreviewButton(QWidget* parent) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }

QImage MCPreviewButton::PlaceholderBitmap()
{
    constexpr int kSize = 128;
    QImage image(kSize, kSize, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it must be filled before painting. The black also
    // shows through transparent parts of the icon.
    image.fill(Qt::black);
    QPainter painter(&image);
    QIcon(QStringLiteral(":/icons/preview_placeholder.svg")).paint(&painter, image.rect());
    return image;
}

void MCPreviewButton::SetBitmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

// QPushButton's handlers are not called, so the button never goes down or emits clicked from the
// mouse. Accepting the event also keeps it from passing on to the parent.
void MCPreviewButton::mousePressEvent(QMouseEvent* event) { event->accept(); }
void MCPreviewButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void MCPreviewButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void MCPreviewButton::keyPressEvent(QKeyEvent* event) { event->accept(); }

void MCPreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!m_pixmap.isNull()) {
        // The picture is fitted into the button with its proportions kept, and small ones are
        // enlarged. A 200 x 100 pixmap in a 100 x 100 button becomes 100 x 50 and is drawn at y =
        // 25.
        const QSize size = m_pixmap.size().scaled(rect().size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, m_pixmap);
    }
}

// ---------------------------------------------------------------- MCUpDown

MCUpDown::MCUpDown(QWidget* parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // While a button is held down, auto-repeat raises clicked again and again, and each one
        // emits another deltaPos.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(16);
        b->setIconSize(QSize(7, 7));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_up);
    column->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
}

void MCUpDown::SetBuddy(QWidget* buddy)
{
    // The old buddy's filter is removed first, otherwise its arrow keys would go on moving this
    // control. Passing null only detaches.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy) {
        m_buddy->installEventFilter(this);
        // The height is taken once, here: a buddy hint of 20 gives 22, a hint of 30 gives 30. A
        // later change of the buddy's font does not alter it.
        setFixedHeight(qMax(22, m_buddy->sizeHint().height()));
    }
}

bool MCUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            emit deltaPos(-1);
            // Returning true consumes the key, so the buddy does not act on it as well.
            return true;
        }
        if (key == Qt::Key_Down) {
            emit deltaPos(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
