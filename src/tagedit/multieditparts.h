#pragma once
// The etched row under a tag list with the two hide switches (1058, 1087) and their separator
// lines, shared by the Multi-File Editor and the File Header view; a dialog adds its buttons to
// the row it gives back.
#include <QCheckBox>
#include <QHBoxLayout>

#include "tagedit/dialogparts.h"
#include "tagedit/taglistcontrol.h"

inline QFrame* VLHideSwitchFrame(MCTagListControl* list, QWidget* parent, QHBoxLayout** rowOut)
{
    auto* frame = VLEtchedFrame(parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(VLNamedControl(list->HideZeroLengthBox(frame), 1058));
    row->addWidget(VLEtchedLine(frame));
    row->addWidget(VLNamedControl(list->HidePrivateBox(frame), 1087));
    row->addWidget(VLEtchedLine(frame));
    row->addStretch(1);
    if (rowOut)
        *rowOut = row;
    return frame;
}
