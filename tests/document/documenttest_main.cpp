// The QApplication of the document tests (widgets: views, main frame), made before the first test.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class DocumentAppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            return;
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_document";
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

const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new DocumentAppEnvironment);
}  // namespace
