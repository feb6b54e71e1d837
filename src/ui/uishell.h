#pragma once
// What the shared dialogs and controls need of the application shell. The shell
// installs its implementation at start-up; until then (and in tests that do not
// install one) the base class answers as a program without a main window would.
#include <QRgb>
#include <QString>

class QWidget;

class MCUiShell {
public:
    virtual ~MCUiShell() = default;

    // The visible main window, or null.
    virtual QWidget* MainWindow() const { return nullptr; }
    // The colour with which the active document shows a pixel value; false when
    // there is no active document with a current frame.
    virtual bool GetActiveDisplayColor(long value, QRgb* color) const
    {
        (void)value;
        (void)color;
        return false;
    }
    // Font choice of the annotation and measurement tools.
    virtual void ApplyFontFaceForCurrentTool(const QString& face) { (void)face; }
    virtual void ApplyFontSizeForCurrentTool(int size) { (void)size; }
    // The help topic of a context id: its page of the program's help.
    virtual void ShowHelp(int contextId);
    // A warning from a dialog's value check, shown modally over parent.
    virtual void ShowWarning(QWidget* parent, const QString& text);
    // A dialog's own message with the error or the information icon, modal over parent.
    virtual void ShowError(QWidget* parent, const QString& text);
    virtual void ShowInformation(QWidget* parent, const QString& text);
    // A Yes/No question with the question icon, modal over parent; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text);
    // The desktop's calculator: whether one can be started, and starting it.
    virtual bool HasCalculator() const { return false; }
    virtual void StartCalculator() {}
};

// The installed shell; never null (a default object until one is installed).
MCUiShell& UiShell();
// Installs shell (not owned); null restores the default.
void SetUiShell(MCUiShell* shell);
