// The main frame's DICOM CD commands, run by the local store's side over this window.
#include "app/mainframe.h"
#include "localdb/ui/cdrexport.h"

void CMainFrame::OnSendToDicomCdr()
{
    VLSendToDicomCdr(this);
}

void CMainFrame::OnCreateCD(QWidget* owner, const QString& storeFolder, const QStringList& seriesFolders)
{
    VLCreateCD(this, owner, storeFolder, seriesFolders);
}

void CMainFrame::RegisterCdrExport(MCCommandMap& map)
{
    VLRegisterCdrExport(this, map);
}
