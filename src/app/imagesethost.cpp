/*
 * Connects the document core's host interface to the widgets: errors become a message box,
 * progress a wait dialog. BeginProgress creates the dialog, SetProgress updates it and EndProgress
 * destroys it. The dialog and IsCancelled share the m_cancel flag.
 */
#include "app/imagesethost.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "app/base/appmessages.h"
#include "document/imageset.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"

namespace {

class MCAppImageSetHost : public MCImageSetHost {
public:
    void ShowError(const QString& text) override { VLShowMessage(text, MCMessageIcon::Error); }

    void BeginProgress(int maximum) override
    {
        m_cancel = 0;
        m_dialog.reset();
        // No window without a widget application (command-line and headless runs).
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        m_dialog = std::make_unique<MCDlgWaitCancel>();
        // The flag belongs to the host, not the dialog, so IsCancelled still answers after
        // EndProgress, until the next BeginProgress clears it.
        m_dialog->m_pCancelFlag = &m_cancel;
        // A maximum of 0 or less becomes 1, so the range is never empty.
        m_dialog->m_progress.SetRange32(0, maximum > 0 ? maximum : 1);
        if (!m_dialog->Create()) m_dialog.reset();
    }

    void SetProgress(int position, const QString& text) override
    {
        if (!m_dialog) return;
        m_dialog->m_progress.SetPos(position);
        m_dialog->SetMessage(text);
    }

    void EndProgress() override
    {
        if (m_dialog) m_dialog->DestroyWindow();
        m_dialog.reset();
    }

    bool IsCancelled() override { return m_cancel != 0; }
    void Pump() override { PumpMessages(); }

private:
    std::unique_ptr<MCDlgWaitCancel> m_dialog;
    int m_cancel = 0;
};

}  // namespace

void VLInstallImageSetHost()
{
    static MCAppImageSetHost host;
    SetImageSetHost(&host);
}
