#pragma once
// The dialogs the application's launcher and query commands run, registered by the parts that
// own them at start-up.
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QWidget;

// Makes a command's dialog with the given owner (null: none).
using MCDialogFactory = std::function<std::unique_ptr<QDialog>(QWidget* owner)>;
// The dialogs of the launchers and of the query commands (33646, 33554), registered by the parts
// that own them. A command without its dialog is disabled.
QHash<int, MCDialogFactory>& VLLauncherFactories();
