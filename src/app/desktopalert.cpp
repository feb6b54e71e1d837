/*
 * Builds a frameless notice entirely in its constructor: caption and text are laid out, then the
 * window is sized, placed above the owner's other visible alerts, given a closing timer and shown.
 */
#include "app/desktopalert.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

MCDesktopAlertWnd::MCDesktopAlertWnd(QWidget* owner, const QString& text, int closeAfterMs)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("DesktopAlert"));
    // Both the close button and the timer end in close(), which this attribute turns into
    // deletion, so the window has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(kTransparency / 255.0);
    setAutoFillBackground(true);

    auto* caption = new QWidget(this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setAutoFillBackground(true);
    QPalette captionColours = caption->palette();
    captionColours.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    caption->setPalette(captionColours);
    auto* close = new QToolButton(caption);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u00d7"));
    close->setAutoRaise(true);
    close->setFixedSize(14, 14);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(4, 1, 1, 1);
    captionRow->addStretch();
    captionRow->addWidget(close);

    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(m_text, 1);
    m_text->setContentsMargins(12, 14, 12, 18);

    // The placement below uses width() and height(), so sizing comes first.
    adjustSize();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Alerts shown together stack upwards instead of covering each other.
        const QRect area = screen->availableGeometry();
        // QRect::bottom() is the last row inside the area, hence the + 1 in move(): with bottom
        // 1031 and height 60 the top is 972 and the last row 1031.
        int bottom = area.bottom() - 8;
        // The highest visible sibling sets the limit. This window is already a child of owner, so
        // it has to skip itself.
        if (owner)
            for (const MCDesktopAlertWnd* other : owner->findChildren<MCDesktopAlertWnd*>(Qt::FindDirectChildrenOnly))
                if (other != this && other->isVisible()) bottom = std::min(bottom, other->y() - 4);
        move(area.right() - width() - 8, bottom - height() + 1);
    }
    // With this as context, the timer is dropped if the button closes and deletes the window
    // first.
    QTimer::singleShot(closeAfterMs, this, &QWidget::close);
    show();
}

QString MCDesktopAlertWnd::Text() const
{
    return m_text->text();
}
