// The main frame's side of the Tool Properties panes: its own, in pane 650, and one in each
// secondary window (localizer, four extra windows, comparison), all kept showing the same settings.
#include <QWidget>

#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/base/toolpropertiespane.h"

IVLToolPropertiesPane* CMainFrame::GetToolPropertiesPane() const
{
    return dynamic_cast<IVLToolPropertiesPane*>(GetPaneWindow(vlshell::kPaneToolProperties));
}

std::vector<IVLToolPropertiesPane*> CMainFrame::ToolPropertiesPanes() const
{
    std::vector<IVLToolPropertiesPane*> panes;
    if (IVLToolPropertiesPane* own = GetToolPropertiesPane()) panes.push_back(own);
    for (IVLSecondaryFrame* f : SecondaryFrames())
        if (IVLToolPropertiesPane* pane = f->GetToolPropertiesPane()) panes.push_back(pane);
    return panes;
}

void CMainFrame::RefreshToolPropertiesPanes()
{
    for (IVLToolPropertiesPane* pane : ToolPropertiesPanes()) pane->UpdatePages();
}
