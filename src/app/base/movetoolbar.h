#pragma once
// The Move First / Up / Down / Last buttons of the list dialogs, and the row move they ask for.
#include <functional>

class QToolBar;
class QTreeWidget;
class QWidget;

// A toolbar of the four buttons stacked in four rows inside frame, 5 pixels from its left
// edge; tool tips are the second lines of the commands' prompts. onCommand gets the id.
QToolBar* VLCreateMoveToolbar(QWidget* frame, const std::function<void(int id)>& onCommand);
// Moves the selected row of list to the first place, one up, one down or to the end; the
// row moves whole and stays selected. False (nothing changed) without a selected row, for
// a row already at that end or for another command.
bool VLMoveSelectedRow(QTreeWidget* list, int command);
