#pragma once
// Driving the value editors as their callers do: a UI shell that records the
// messages, and a modal run that acts inside the dialog's loop.
#include "ui/uishell.h"
#include "ui/uitest.h"
#include "valueedit/dlgtagvalue.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace vlvaluetest {

struct RecordingShell : MCUiShell {
    RecordingShell() { SetUiShell(this); }
    ~RecordingShell() override { SetUiShell(nullptr); }
    void ShowWarning(QWidget*, const QString& text) override { messages << QStringLiteral("W:") + text; }
    void ShowError(QWidget*, const QString& text) override { messages << QStringLiteral("E:") + text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << QStringLiteral("I:") + text; }
    QStringList messages;
};

// Runs run() (a DoModal); act runs once its loop is up; help windows that open are
// recorded in helps and closed; a dialog still open after act is cancelled.
inline int Drive(QDialog& dialog, const std::function<int()>& run, const std::function<void()>& act,
                 QStringList* helps = nullptr)
{
    QTimer helpCloser;
    QObject::connect(&helpCloser, &QTimer::timeout, [helps] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<MCDlgHelp*>(w); help && help->isVisible()) {
                if (helps)
                    *helps << help->m_strText;
                help->accept();
            }
    });
    helpCloser.start(5);
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        act();
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (dialog.isVisible())
                dialog.reject();
        });
    });
    return run();
}

inline void ClickOK(QWidget& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("1"))->click(); }

}  // namespace vlvaluetest
