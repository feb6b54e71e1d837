#pragma once
// Every question and message of the anonymizing operations goes through one prompt, so a
// test installs its own and runs them unattended.
#include <QString>

class MCAnonPrompt {
public:
    virtual ~MCAnonPrompt() = default;
    // MCDlgAttention, modal over the main window.
    virtual void Attention();
    // MCDlgAttentionBurnedIn with the file name in its second line.
    virtual void AttentionBurnedIn(const QString& fileName);
    // A message with the error or the information icon.
    virtual void Error(const QString& text);
    virtual void Information(const QString& text);
    // A question with Yes and No; true for Yes.
    virtual bool Question(const QString& text);
    // File > Anonymize's save-file dialog over every file, opening at suggested; false on Cancel.
    virtual bool ChooseOutputFile(const QString& suggested, QString& chosen);
};

// The installed prompt; never null (the dialogs until one is installed).
MCAnonPrompt& AnonPrompt();
// Installs prompt (not owned); null restores the dialogs.
void SetAnonPrompt(MCAnonPrompt* prompt);
