#pragma once
// The modeless, uncancellable progress of an operation over every frame: shown over the main
// window only where widgets exist, and only when the operation covers all frames.
#include "ui/dlgwait.h"
#include "ui/uishell.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <optional>

class MCScopeProgress {
public:
    // Positions run from 1 to count.
    MCScopeProgress(bool allFrames, uint32_t count)
    {
        if (!allFrames || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        m_dlg.emplace();
        m_dlg->m_progress.SetRange32(1, int(count));
        m_dlg->Create(UiShell().MainWindow());
    }
    // Frame i (from 0) is done.
    void Step(uint32_t i)
    {
        if (m_dlg)
            m_dlg->m_progress.SetPos(int(i) + 1);
    }

private:
    std::optional<MCDlgWaitProgress> m_dlg;
};
