#pragma once
// Shared helpers of the widget tests: one QApplication for the whole run, and a
// way to act on a modal dialog while its loop runs.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vluitest {

// Runs action once the event loop that the caller starts next is running.
inline void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// Saves a grab of the widget as <build>/screenshots/<name>.png for review.
inline void SaveScreenshot(QWidget* widget, const QString& name)
{
    QDir dir(QDir::currentPath());
    dir.mkpath(QStringLiteral("screenshots"));
    widget->grab().save(dir.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png")));
}

}  // namespace vluitest
