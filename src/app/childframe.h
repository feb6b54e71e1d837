#pragma once
// The MDI child frame of one document: the information bar on top, the ruler frame with the
// view below. Always maximised; switches its view between edit mode and tile mode.
#include <QPointer>

#include "app/base/childframebase.h"
#include "app/base/commandregistry.h"

class MCDocument;
class MCInfoBar;
class MCRulerFrame;
class MCView;

class CChildFrame : public MCChildFrameBase {
    Q_OBJECT
public:
    // Takes ownership of document, ruler frame and view; any of them may be null.
    CChildFrame(MCDocument* document, MCRulerFrame* rulerFrame, MCView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // Shows the frame maximised whatever was asked, puts it into the main frame's display
    // mode, resets the view and switches the menu.
    void ActivateFrame();

    void SetEditMode();
    void SetTileMode();
    void SetViewMode(int mode);
    void SelectViewLayout(int n);
    // -1 without a view, the view's layout in tile mode, else 0.
    int GetViewLayout() const override;
    void SetViewTilesLayout(int rows, int columns, int firstTileSize);
    void ApplyTilesLayoutSettings();
    void SyncFrameSlider() override;

    MCView* GetActiveView() const override;
    MCDocument* GetDocument() const override { return m_pDocument; }
    void SetDocument(MCDocument* document) override { m_pDocument = document; }
    void SetInfoBarDocument(MCDocument* document) override;
    MCDocument* GetOwnedDocument() const { return m_pOwnedDocument; }
    MCInfoBar* GetInfoBar() const { return m_pInfoBar; }
    MCRulerFrame* GetRulerFrame() const { return m_pRulerFrame; }
    int GetMode() const override { return m_nMode; }
    bool IsGridShown() const override { return m_bGridShown; }
    bool IsHorizontalRulerWanted() const { return m_bHorizontalRuler; }
    bool IsVerticalRulerWanted() const { return m_bVerticalRuler; }

    // Command target: this frame's own commands.
    bool OnCommand(int id) override { return m_commands.OnCommand(id); }
    bool OnUpdateCommand(MCCmdUI& ui) override { return m_commands.OnUpdateCommand(ui); }
    bool HasCommandHandler(int id) const override { return m_commands.HasCommandHandler(id); }
    // The route from this frame: view, document, this frame.
    std::vector<IVLCommandTarget*> CommandRoute() override;

    // Activation as the MDI area reports it.
    void OnMDIActivate(bool bActivate);

signals:
    void frameClosing(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildCommandMap();
    void RulerCommand(int id);
    void UpdateRulerCommand(MCCmdUI& ui);
    void RelayoutRulerFrame();

    QWidget* m_pClient = nullptr;
    MCRulerFrame* m_pRulerFrame = nullptr;
    MCInfoBar* m_pInfoBar = nullptr;
    bool m_bHorizontalRuler = true;
    bool m_bVerticalRuler = true;
    bool m_bGridShown = false;
    QPointer<MCDocument> m_pDocument;
    MCDocument* m_pOwnedDocument = nullptr;
    int m_nMode = 0;
    MCCommandMap m_commands;
};
