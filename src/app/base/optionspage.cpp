/*
 * Fills a page once, before it first appears, and finds controls by object name.
 */
#include "app/base/optionspage.h"

#include <QShowEvent>

void MCOptionsPage::OnInitDialog()
{
    if (m_bShown) return;
    // Set before InitPage, so a nested call returns.
    m_bShown = true;
    InitPage();
}

void MCOptionsPage::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QWidget::showEvent(event);
}

QWidget* MCOptionsPage::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}
