// The main frame's side of IVLFrameShell: each call goes to the frame VLMainFrame() names.
#include "app/mainframeshell.h"

#include <QHash>
#include <memory>

#include "app/base/frameshell.h"
#include "app/base/mdidocument.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/opendocuments.h"

namespace {

// Adapts a CMainFrame to the IVLFrameShell interface, so that callers can reach the frame through
// that interface alone. The adapter holds nothing but a pointer to its frame and mostly forwards,
// reshaping a result where the interface wants another type or a null check. A table keyed by
// frame pointer owns one adapter per registered frame, and ShellOf, installed as the shell source,
// looks adapters up there. A frame has to be added before a lookup can find it and removed before
// it is destroyed, since the adapter dereferences its pointer unchecked.
class MCMainFrameShell : public IVLFrameShell {
public:
    explicit MCMainFrameShell(CMainFrame* frame) : m_frame(frame) {}
    QWidget* GetWindow() override { return Frame().GetWindow(); }
    bool SendCommand(int id) override { return Frame().SendCommand(id); }
    MCCommandRegistry& Commands() override { return Frame().Commands(); }
    IVLCommandTarget* CommandTarget() override { return &Frame(); }
    void RefreshToolPropertiesPanes() override { Frame().RefreshToolPropertiesPanes(); }
    void ShowZoom(double factor) override { Frame().ShowZoom(factor); }
    double KeptZoom() override { return Frame().m_dKeptZoom; }
    int EyedropperRadius() override { return Frame().m_nEyedropperRadius; }
    int EyedropperMode() override { return Frame().m_nEyedropperMode; }
    void SelectLayout2InAllViews() override { Frame().SelectLayout2InAllViews(); }
    void ApplyTileGridToAllViews(int rows, int columns, int firstTileSize) override
    {
        Frame().ApplyTileGridToAllViews(rows, columns, firstTileSize);
    }
    // True only when a compare frame is set and it also has a window. CompareFrame() can therefore
    // return non-null while this returns false.
    bool HasCompareWindow() override
    {
        IVLSecondaryFrame* compare = Frame().m_pCompareFrame;
        return compare && compare->GetWindow();
    }
    MCDocument* ActiveViewDocument() override { return Frame().ActiveViewDocument(); }
    MCView* ActiveView() override { return Frame().ActiveView(); }
    QList<MCChildFrameBase*> ChildFrameList() override
    {
        // A list of CChildFrame pointers does not convert to a list of base pointers, so it is
        // rebuilt element by element in the same order.
        QList<MCChildFrameBase*> frames;
        for (CChildFrame* child : Frame().ChildFrames()) frames.push_back(child);
        return frames;
    }
    QMdiArea* MdiArea() override { return Frame().MdiClient(); }
    MCDicomDirChoice OnDicomDirSeriesSelected(const CDicomDir& model, size_t patient, size_t study,
                                              size_t series) override
    {
        return Frame().OnDicomDirSeriesSelected(model, patient, study, series);
    }
    std::vector<MCView*> ChildFrameViews() override
    {
        std::vector<MCView*> views;
        // A child without an active view still adds a null entry, which keeps positions in step
        // with ChildFrames(): three children, the second without a view, give {v0, nullptr, v2}.
        // Callers must check each entry.
        for (CChildFrame* child : Frame().ChildFrames()) views.push_back(child ? child->GetActiveView() : nullptr);
        return views;
    }
    void SetActiveDocument(MCDocument* document) override { Frame().SetActiveDocument(document); }
    void RefreshDocumentIdentity(MCDocument* document) override { Frame().RefreshDocumentIdentity(document); }
    void ReloadMenu(bool bForce) override { Frame().ReloadMenu(bForce); }
    void SelectPaletteInPane(int palette) override { Frame().SelectPaletteInPane(palette); }
    void ShowWindowLevel(int centre, int width) override { Frame().ShowWindowLevel(centre, width); }
    void UpdateSelectionAnimationInAllViews() override { Frame().UpdateSelectionAnimationInAllViews(); }
    void ApplyCurrentTool() override { Frame().ApplyCurrentTool(); }
    CMainFrame* MainFrame() override { return &Frame(); }
    IVLSecondaryFrame* CompareFrame() override { return Frame().m_pCompareFrame; }
    void SetCompareFrame(IVLSecondaryFrame* frame) override { Frame().SetCompareFrame(frame); }
    IVLSecondaryFrame* MPRFrame() override { return Frame().m_pMPRFrame; }
    void SetMPRFrame(IVLSecondaryFrame* frame) override { Frame().SetMPRFrame(frame); }
    void RefreshFrameToolbars() override { Frame().RefreshFrameToolbars(); }
    void RefreshFontPanes() override { Frame().RefreshFontPanes(); }
    void RefreshColorsPanes() override { Frame().RefreshColorsPanes(); }
    void RedrawNavigator(bool bErase) override { Frame().RedrawNavigator(bErase); }
    void RebuildThumbnailList(MCDocument* document) override { Frame().RebuildThumbnailList(document); }
    void RebuildDocumentLists() override { Frame().RebuildDocumentLists(); }
    void OnDocumentLoaded(MCDocument* document) override { Frame().OnDocumentLoaded(document); }
    void OnDocumentClosed() override { Frame().OnDocumentClosed(); }
    void SyncActiveFrameSlider() override
    {
        // With no active child frame this does nothing.
        if (CChildFrame* child = Frame().ActiveChildFrame()) child->SyncFrameSlider();
    }
    MCDocument* GetActiveDicomDocument() override { return Frame().GetActiveDicomDocument(); }
    IVLColorSchemePane* GetColorSchemePane() override { return Frame().GetColorSchemePane(); }
    MCView* GetVisibleLocalizerView() override { return Frame().GetVisibleLocalizerView(); }
    MCView* GetVisibleExtraView(int index) override { return Frame().GetVisibleExtraView(index); }
    std::vector<MCView*> CompareViews() override
    {
        // Asks the compare frame itself, without the window check of HasCompareWindow(); no
        // compare frame gives an empty vector.
        IVLSecondaryFrame* compare = Frame().m_pCompareFrame;
        return compare ? compare->GetViews() : std::vector<MCView*>{};
    }
    std::vector<MCView*> VisibleViews() override { return Frame().VisibleViews(); }
    MCNetJobs& NetJobs() override { return Frame().NetJobs(); }
    MCDocument* OpenDicomDirFolderAsDocument(const QString& folder) override
    {
        // The leading :: picks the free function. Without it the name would find this method,
        // which would call itself without end. The frame plays no part in this call.
        return ::OpenDicomDirFolderAsDocument(folder);
    }

private:
    CMainFrame& Frame() { return *m_frame; }
    // Not owned.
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
    // Null stands for the current main frame, which may itself be null; the result is then null
    // too.
    if (!frame) frame = VLMainFrame();
    // value() yields an empty pointer for an unregistered frame, hence null. The raw pointer stays
    // valid only while the table keeps its entry.
    return frame ? Shells().value(frame).get() : nullptr;
}

}  // namespace

void VLAddMainFrameShell(CMainFrame* frame)
{
    // Adding the same frame again replaces its adapter, and pointers to the earlier one handed out
    // by ShellOf go stale.
    Shells().insert(frame, std::make_shared<MCMainFrameShell>(frame));
    SetFrameShellSource(&ShellOf);
}

void VLRemoveMainFrameShell(CMainFrame* frame)
{
    // The pointer is only a key here and the frame is not accessed. The source stays installed, so
    // later lookups of this frame return null.
    Shells().remove(frame);
}
