/*
 * Each kind of message or question has a replaceable handler kept in a function-local static. The
 * show and ask functions try that handler first, then check for a widget application, and only
 * then open a QMessageBox, so tests and console runs do not block.
 */
#include "app/base/appmessages.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {
// Built on first use, so a handler can be set even during static initialisation. The reference
// lets the setter assign to it.
MCMessageHandler& Handler()
{
    static MCMessageHandler handler;
    return handler;
}
MCQuestionHandler& QuestionHandler()
{
    static MCQuestionHandler handler;
    return handler;
}
MCYesNoCancelHandler& YesNoCancelHandler()
{
    static MCYesNoCancelHandler handler;
    return handler;
}
}  // namespace

void VLSetYesNoCancelHandler(MCYesNoCancelHandler handler)
{
    YesNoCancelHandler() = std::move(handler);
}

MCAnswer VLAskYesNoCancel(const QString& text)
{
    if (YesNoCancelHandler())
        return YesNoCancelHandler()(text);
    // The cast fails both for no application object and for one without widgets, where a
    // QMessageBox cannot be made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return MCAnswer::Cancel;
    switch (QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Varlo DICOM Viewer"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return MCAnswer::Yes;
    case QMessageBox::No: return MCAnswer::No;
    default: return MCAnswer::Cancel;
    }
}

void VLSetQuestionHandler(MCQuestionHandler handler)
{
    QuestionHandler() = std::move(handler);
}

bool VLAskYesNo(const QString& text)
{
    if (QuestionHandler())
        return QuestionHandler()(text);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // No is the default button, so pressing Enter does not confirm by accident.
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Varlo DICOM Viewer"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void VLSetMessageHandler(MCMessageHandler handler)
{
    Handler() = std::move(handler);
}

void VLShowMessage(const QString& text, MCMessageIcon icon)
{
    // A handler takes the message over completely: neither the error output nor a box follows.
    if (Handler()) {
        Handler()(text, icon);
        return;
    }
    // Written before the box opens, because exec blocks until the user closes it. Only this copy
    // is trimmed; the box gets the padded text.
    std::fprintf(stderr, "VLViewer: %s\n", text.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    if (qEnvironmentVariableIsSet("VL_MESSAGES_TO_STDERR") || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MCMessageIcon::Information: boxIcon = QMessageBox::Information; break;
    case MCMessageIcon::Warning: boxIcon = QMessageBox::Warning; break;
    case MCMessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    case MCMessageIcon::None: break;
    }
    QMessageBox box(boxIcon, QStringLiteral("Varlo DICOM Viewer"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
