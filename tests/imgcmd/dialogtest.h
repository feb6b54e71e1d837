/*
 * Press and ClickSpin find their control through Child and send it mouse events, so its click
 * handlers have run when they return; SamePixels then judges the resulting images.
 */
#pragma once
// What the processing dialog tests share: controls found by their ids, arrows clicked, and
// images compared pixel for pixel.
#include "imaging/mcimage.h"
#include "ui/smallcontrols.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace dialogtest {

template <typename T>
T* Child(QWidget* w, const char* id)
{
    return w->findChild<T*>(QString::fromLatin1(id));
}

inline void Press(QWidget* dialog, const char* id)
{
    QTest::mouseClick(Child<QAbstractButton>(dialog, id), Qt::LeftButton);
}

// Clicks the arrow buttons themselves instead of emitting the spin's signal.
inline void ClickSpin(QWidget* dialog, const char* id, bool up, int times = 1)
{
    MCUpDown* s = Child<MCUpDown>(dialog, id);
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(up ? s->UpButton() : s->DownButton(), Qt::LeftButton);
}

// A missing image equals nothing, not even another missing one.
inline bool SamePixels(const MCImage* a, const MCImage* b)
{
    if (!a || !b || GetImageBlockSize(a->GetBlock()) != GetImageBlockSize(b->GetBlock()))
        return false;
    // The length comes from a alone, so the sizes must have been found equal before b is read this
    // far.
    const uint32_t n = MCImageHeader::Read(a->GetBlock()).pixelBytes;
    return std::equal(GetImageBlockPixels(a->GetBlock()), GetImageBlockPixels(a->GetBlock()) + n,
                      GetImageBlockPixels(b->GetBlock()));
}

}  // namespace dialogtest
