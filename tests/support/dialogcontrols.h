#pragma once
// The controls of a dialog under test, found by their command id (each control's object
// name is its id), and clicks on its buttons.
#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vltest {

// The control with that id; a test failure when the dialog has none.
template <typename W>
W* Find(QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_TRUE(w) << id;
    return w;
}

// A left click just inside the button with that id, when there is one.
inline void Click(QWidget& dialog, int id)
{
    if (auto* b = Find<QAbstractButton>(dialog, id))
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

}  // namespace vltest
