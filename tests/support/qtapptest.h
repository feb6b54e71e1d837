#pragma once
// The one QApplication of a widget test program, made before its first test runs and
// headless unless QT_QPA_PLATFORM says otherwise. A test program registers it once:
//   VL_WIDGET_TEST_APPLICATION("test_ui");
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <memory>

namespace vltest {

class QtAppEnvironment : public testing::Environment {
public:
    explicit QtAppEnvironment(const char* name) : m_name(name) {}
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_argv[0] = m_name.data();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    QByteArray m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Answers the modal dialogs a command opens, one action per dialog, in order.
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::deque<std::function<void(QWidget*)>> actions) : m_actions(std::move(actions))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == m_last || m_actions.empty()) return;
            m_last = w;
            auto action = std::move(m_actions.front());
            m_actions.pop_front();
            action(w);
        });
        m_timer.start(20);
    }
    bool Done() const { return m_actions.empty(); }

private:
    std::deque<std::function<void(QWidget*)>> m_actions;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// Answers every message box that appears with its default button, keeping its text and icon.
class MessageBoxAnswerer : public QObject {
public:
    MessageBoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A new box may take a deleted one's address: the mark is on the object.
                if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
                box->setProperty("answered", true);
                texts << box->text();
                icons << box->icon();
                box->accept();
            }
        });
        m_timer.start(20);
    }
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

// Puts path into a file dialog as a user types it: selectFile leaves the name field alone
// once it has the focus, which the dialog gives it at a moment of its own.
inline void TypeIntoFileDialog(QFileDialog* dialog, const QString& path)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
}

}  // namespace vltest

#define VL_WIDGET_TEST_APPLICATION(name)                                                         \
    [[maybe_unused]] static testing::Environment* const vl_widget_test_environment =            \
        testing::AddGlobalTestEnvironment(new vltest::QtAppEnvironment(name))
