#pragma once
// Small pieces the tag editors' dialogs are built from: controls named by their resource id
// (tests and the help find them so) and the etched frames and lines of their layouts.
#include <QFrame>
#include <QString>

template <class T>
T* VLNamedControl(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

inline QFrame* VLEtchedFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

inline QFrame* VLEtchedLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
