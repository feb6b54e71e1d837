// The QApplication of the widget tests, made before the first test runs.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class AppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                             : qgetenv("QT_QPA_PLATFORM"));
            static int argc = 1;
            static char name[] = "test_ui";
            static char* argv[] = {name, nullptr};
            m_app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace
