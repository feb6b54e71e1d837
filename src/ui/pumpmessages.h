#pragma once
// Dispatches every event waiting in the calling thread's queue and returns as
// soon as the queue is empty; it never waits. Long loops on the UI thread call
// it between steps so that windows stay painted and Cancel buttons respond.
// Whatever the loop holds may be deleted by a dispatched event: re-check
// QPointers after each call. Inside a command, menus and child frames are safe:
// their replacement and destruction wait for the command's return.
void PumpMessages();
