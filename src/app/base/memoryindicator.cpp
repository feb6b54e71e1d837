/*
 * Drives two memory labels and blinks the required one by emptying and refilling its text.
 * SetRequired compares with the figure RefreshAvailable stored last, so RefreshAvailable must run
 * first; until then that figure is 0.
 */
#include "app/base/memoryindicator.h"

#include <QLabel>

#include "app/base/appshell.h"

MCMemoryIndicator::MCMemoryIndicator(QLabel* required, QLabel* available, QObject* parent)
    : QObject(parent), m_pRequired(required), m_pAvailable(available)
{
    m_timer.setInterval(kBlinkMs);
    connect(&m_timer, &QTimer::timeout, this, &MCMemoryIndicator::Tick);
}

QString MCMemoryIndicator::FormatMB(double mb)
{
    return QString::asprintf("%.2fMB", mb);
}

void MCMemoryIndicator::RefreshAvailable()
{
    m_available = MCAppShell::GetAvailableMemoryMB();
    if (m_pAvailable) m_pAvailable->setText(FormatMB(m_available));
}

void MCMemoryIndicator::SetRequired(double mb)
{
    m_timer.stop();
    m_required = mb;
    if (m_pRequired) m_pRequired->setText(m_bCalculate ? FormatMB(mb) : QString());
    // Equality counts as too much: with 512.0 available, 512.0 blinks and 511.9 does not.
    if (m_bCalculate && mb >= m_available) m_timer.start();
}

void MCMemoryIndicator::Clear()
{
    m_timer.stop();
    m_required = 0.0;
    if (m_pRequired) m_pRequired->clear();
}

void MCMemoryIndicator::Tick()
{
    if (!m_pRequired) return;
    // The label's own text is the blink state, so no separate flag is kept.
    if (m_pRequired->text().isEmpty() && m_bCalculate)
        m_pRequired->setText(FormatMB(m_required));
    else
        m_pRequired->clear();
}
