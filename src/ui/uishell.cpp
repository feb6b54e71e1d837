/*
 * Provides the default shell's message boxes and help call, and holds the pointer through which
 * callers reach the current shell. UiShell reads that pointer on each call, so a newly installed
 * shell takes effect at the next one.
 */
#include "ui/uishell.h"

#include "ui/helptopics.h"

#include <QApplication>
#include <QMessageBox>

void MCUiShell::ShowHelp(int contextId) { vlhelp::Show(contextId); }

void MCUiShell::ShowWarning(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

void MCUiShell::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

void MCUiShell::ShowInformation(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

bool MCUiShell::AskYesNo(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

namespace {
MCUiShell g_defaultShell;
MCUiShell* g_shell = &g_defaultShell;
}  // namespace

MCUiShell& UiShell() { return *g_shell; }

// The shell is not owned, so it must outlive its installation; pass null before destroying it.
void SetUiShell(MCUiShell* shell) { g_shell = shell ? shell : &g_defaultShell; }
