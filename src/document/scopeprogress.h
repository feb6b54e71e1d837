#pragma once
// The modeless progress of a document operation over every frame, shown only where widgets
// exist (the document code also runs under plain core applications in tools and tests).
// The wait dialog keeps guarded pointers to its controls, which need their classes.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <optional>

#include "ui/dlgwait.h"
#include "ui/uishell.h"

class MCScopeProgress {
public:
    MCScopeProgress(bool allFrames, uint32_t count)
    {
        if (!allFrames || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        m_dlg.emplace();
        m_dlg->m_progress.SetRange32(1, int(count));
        m_dlg->Create(UiShell().MainWindow());
    }
    // Frame i is done.
    void Step(uint32_t i)
    {
        if (m_dlg) m_dlg->m_progress.SetPos(int(i) + 1);
    }

private:
    std::optional<MCDlgWaitProgress> m_dlg;
};
