#include "media/ui/mediadialogs.h"

#include "app/shelldialogs.h"
#include "media/ui/dlgopenlargedataset.h"
#include "media/ui/treedicomdirpane.h"
#include "ui/waitcursor.h"

#include <memory>

void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();
    VLShellDialogs().openLargeDataset = [](const QString& folder, CDicomFile& file, QWidget* owner) {
        auto dialog = std::make_unique<MCDlgOpenLargeDataset>(folder, &file, owner);
        dialog->DoModal();
        MCWaitCursor wait;   // a large model takes a while to go
        dialog.reset();
    };
}
