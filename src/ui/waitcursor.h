#pragma once
// The wait cursor over a long operation, shown only when a GUI application runs (the
// document code also runs under plain core applications in tools and tests).
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

class MCWaitCursor {
public:
    MCWaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_bOn = true;
        }
    }
    ~MCWaitCursor()
    {
        if (m_bOn) QGuiApplication::restoreOverrideCursor();
    }
    MCWaitCursor(const MCWaitCursor&) = delete;
    MCWaitCursor& operator=(const MCWaitCursor&) = delete;

private:
    bool m_bOn = false;
};
