#pragma once
// Progress and cancel for long scans and loads, without tying the media layer
// to a particular wait dialog. The UI passes an adapter over its own dialog.
#include <QtGlobal>

class MediaProgress {
public:
    virtual ~MediaProgress() = default;
    // The number of steps about to be worked through (may be called again).
    virtual void SetTotal(qsizetype total) = 0;
    // Called after each step; false asks the work to stop as soon as it can.
    virtual bool Step(qsizetype done) = 0;
};
