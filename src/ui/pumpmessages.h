#pragma once
// Dispatches every event waiting in the calling thread's queue and returns as
// soon as the queue is empty; it never waits. Long loops on the UI thread call
// it between steps so that windows stay painted and Cancel buttons respond.
// Whatever the loop holds may be deleted by a dispatched event: re-check
// QPointers after each call. Menus and child frames are safe: their replacement
// and destruction wait for the pump's (or the running command's) return.
#include <functional>

class QObject;

void PumpMessages();

// While one lives, a command or a pump runs on the UI thread; code further out
// on the stack may stand on menus, actions and windows that the events it
// dispatches would replace or destroy.
class MCUiBusyScope {
public:
    MCUiBusyScope();
    ~MCUiBusyScope();
    MCUiBusyScope(const MCUiBusyScope&) = delete;
    MCUiBusyScope& operator=(const MCUiBusyScope&) = delete;

private:
    bool m_bCounted;
};

// Whether a command or a pump runs on the UI thread.
bool VLUiBusy();
// Runs work once the outermost busy scope has ended, or at once when none is open;
// skipped when context is gone by then. What it deferred again runs at once.
void VLAfterUiBusy(QObject* context, std::function<void()> work);
