#pragma once
// Messages of the application shell to the user (message boxes with an icon and OK).
#include <QString>
#include <functional>

enum class MCMessageIcon { None, Information, Warning, Error };

// Shows a message box; also written to the error output. When the environment variable
// VL_MESSAGES_TO_STDERR is set, or no widget application runs, only the error output gets it.
void VLShowMessage(const QString& text, MCMessageIcon icon = MCMessageIcon::Error);

// Replaces the way messages reach the user (tests); an empty handler restores the default.
using MCMessageHandler = std::function<void(const QString& text, MCMessageIcon icon)>;
void VLSetMessageHandler(MCMessageHandler handler);

// A Yes/No question with the question icon; true for Yes. Without a widget application the
// answer is No.
bool VLAskYesNo(const QString& text);
// Replaces the way questions reach the user (tests); an empty handler restores the default.
using MCQuestionHandler = std::function<bool(const QString& text)>;
void VLSetQuestionHandler(MCQuestionHandler handler);

// A Yes/No/Cancel question with the question icon, Yes the default button. Without a widget
// application the answer is Cancel, so that nothing is dropped unasked.
enum class MCAnswer { Yes, No, Cancel };
MCAnswer VLAskYesNoCancel(const QString& text);
// Replaces the way these questions reach the user (tests); an empty handler restores the default.
using MCYesNoCancelHandler = std::function<MCAnswer(const QString& text)>;
void VLSetYesNoCancelHandler(MCYesNoCancelHandler handler);
