// The QApplication of the view tests, made before the first test runs.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class ViewAppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_view";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new ViewAppEnvironment);
}  // namespace
