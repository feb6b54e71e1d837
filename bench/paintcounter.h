#pragma once
// Counts a widget's paints and the pixels they cover, so that a benchmark whose step painted
// nothing does not pass as fast.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <cstdint>

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            area += int64_t(r.width()) * r.height();
        }
        return QObject::eventFilter(o, e);
    }
    int64_t paints = 0;
    int64_t area = 0;
};
