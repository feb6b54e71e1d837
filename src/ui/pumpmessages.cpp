/*
 * Counts nested busy scopes on the UI thread in one depth counter and parks work in a shared list
 * while that depth is above zero. Pumping opens a scope of its own, so work posted by a dispatched
 * event waits for the outermost scope to end and then runs in posting order.
 */
#include "ui/pumpmessages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <vector>

namespace {
int g_nBusyDepth = 0;

struct MCDeferredWork {
    QPointer<QObject> context;
    std::function<void()> work;
};

std::vector<MCDeferredWork>& DeferredWork()
{
    static std::vector<MCDeferredWork> work;
    return work;
}

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

MCUiBusyScope::MCUiBusyScope() : m_bCounted(OnUiThread())
{
    if (m_bCounted) ++g_nBusyDepth;
}

MCUiBusyScope::~MCUiBusyScope()
{
    if (!m_bCounted || --g_nBusyDepth > 0) return;
    std::vector<MCDeferredWork> due;
    // The list is swapped out before it is walked, because running work may open another scope and
    // defer into it, which would invalidate the loop's iterators.
    due.swap(DeferredWork());
    for (MCDeferredWork& w : due)
        if (w.context) w.work();
}

bool VLUiBusy()
{
    return OnUiThread() && g_nBusyDepth > 0;
}

void VLAfterUiBusy(QObject* context, std::function<void()> work)
{
    if (!VLUiBusy()) {
        if (context) work();
        return;
    }
    DeferredWork().push_back({context, std::move(work)});
}

void PumpMessages()
{
    if (!QCoreApplication::instance()) return;
    const MCUiBusyScope busy;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
