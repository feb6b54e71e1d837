/*
 * Holds one replaceable function that finds the shell, and asks it anew on each call, so the
 * accessors return null until a source is installed.
 */
#include "app/base/frameshell.h"

#include <QWidget>

namespace {
std::function<IVLFrameShell*(CMainFrame*)>& Source()
{
    // Never destroyed: a frame may go after the other statics at exit.
    static auto* source = new std::function<IVLFrameShell*(CMainFrame*)>;
    return *source;
}
}  // namespace

IVLFrameShell* VLFrameShell()
{
    return Source() ? Source()(nullptr) : nullptr;
}

IVLFrameShell* VLFrameShellOf(CMainFrame* frame)
{
    // Null is stopped here because the source would answer it with the current main frame's shell.
    return frame && Source() ? Source()(frame) : nullptr;
}

QWidget* VLFrameWindow()
{
    IVLFrameShell* shell = VLFrameShell();
    return shell ? shell->GetWindow() : nullptr;
}

MCDocument* VLShownActiveDocument()
{
    IVLFrameShell* shell = VLFrameShell();
    QWidget* window = shell ? shell->GetWindow() : nullptr;
    if (!window || !window->isVisible()) return nullptr;
    return shell->ActiveViewDocument();
}

void SetFrameShellSource(std::function<IVLFrameShell*(CMainFrame*)> source)
{
    Source() = std::move(source);
}
