// The main frame's side of IVLFrameShell: each call goes to the frame VLMainFrame() names.
#include "app/mainframeshell.h"

#include <QHash>
#include <memory>

#include "app/base/frameshell.h"
#include "app/base/mdidocument.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/opendocuments.h"

namespace {

class MCMainFrameShell : public IVLFrameShell {
public:
    explicit MCMainFrameShell(CMainFrame* frame) : m_frame(frame) {}
    QWidget* GetWindow() override { return Frame().GetWindow(); }
    bool SendCommand(int id) override { return Frame().SendCommand(id); }
    MCDocument* ActiveViewDocument() override { return Frame().ActiveViewDocument(); }
    MCView* ActiveView() override { return Frame().ActiveView(); }
    std::vector<MCView*> ChildFrameViews() override
    {
        std::vector<MCView*> views;
        for (CChildFrame* child : Frame().ChildFrames()) views.push_back(child ? child->GetActiveView() : nullptr);
        return views;
    }
    void SetActiveDocument(MCDocument* document) override { Frame().SetActiveDocument(document); }
    void RefreshDocumentIdentity(MCDocument* document) override { Frame().RefreshDocumentIdentity(document); }
    void ReloadMenu(bool bForce) override { Frame().ReloadMenu(bForce); }
    void SelectPaletteInPane(int palette) override { Frame().SelectPaletteInPane(palette); }
    void ShowWindowLevel(int centre, int width) override { Frame().ShowWindowLevel(centre, width); }
    void UpdateSelectionAnimationInAllViews() override { Frame().UpdateSelectionAnimationInAllViews(); }
    MCNetJobs& NetJobs() override { return Frame().NetJobs(); }
    MCDocument* OpenDicomDirFolderAsDocument(const QString& folder) override
    {
        return ::OpenDicomDirFolderAsDocument(folder);
    }

private:
    CMainFrame& Frame() { return *m_frame; }
    CMainFrame* m_frame;
};

QHash<CMainFrame*, std::shared_ptr<MCMainFrameShell>>& Shells()
{
    // Never destroyed: a frame may go after the other statics at exit.
    static auto* shells = new QHash<CMainFrame*, std::shared_ptr<MCMainFrameShell>>;
    return *shells;
}

IVLFrameShell* ShellOf(CMainFrame* frame)
{
    if (!frame) frame = VLMainFrame();
    return frame ? Shells().value(frame).get() : nullptr;
}

}  // namespace

void VLAddMainFrameShell(CMainFrame* frame)
{
    Shells().insert(frame, std::make_shared<MCMainFrameShell>(frame));
    SetFrameShellSource(&ShellOf);
}

void VLRemoveMainFrameShell(CMainFrame* frame)
{
    Shells().remove(frame);
}
