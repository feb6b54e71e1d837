#pragma once
// A UI shell that keeps the error messages and help requests it is sent instead of showing them.
#include <QList>
#include <QString>
#include <QStringList>

#include "ui/uishell.h"

namespace vltest {

class RecordingShell : public MCUiShell {
public:
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowHelp(int contextId) override { help << contextId; }
    QStringList errors;
    QList<int> help;
};

}  // namespace vltest
