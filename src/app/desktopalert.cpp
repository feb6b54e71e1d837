#include "app/desktopalert.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

MCDesktopAlertWnd::MCDesktopAlertWnd(QWidget* owner, const QString& text, int closeAfterMs)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("DesktopAlert"));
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

    adjustSize();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    QTimer::singleShot(closeAfterMs, this, &QWidget::close);
    show();
}

QString MCDesktopAlertWnd::Text() const
{
    return m_text->text();
}
