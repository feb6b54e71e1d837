#pragma once
// An MDI child frame as documents, views and secondary windows see it: the frame of one
// document, its information bar on top and its view below (CChildFrame).
#include <QMdiSubWindow>
#include <vector>

#include "app/base/commandregistry.h"

class MCDocument;
class MCView;

class MCChildFrameBase : public QMdiSubWindow, public IVLCommandTarget {
    Q_OBJECT
public:
    using QMdiSubWindow::QMdiSubWindow;

    virtual MCView* GetActiveView() const = 0;
    virtual MCDocument* GetDocument() const = 0;
    // The document shown, with the information bar's.
    virtual void SetDocument(MCDocument* document) = 0;
    virtual void SetInfoBarDocument(MCDocument* document) = 0;
    // 0 edit mode, 1 tile mode.
    virtual int GetMode() const = 0;
    // -1 without a view, the view's layout in tile mode, else 0.
    virtual int GetViewLayout() const = 0;
    virtual bool IsGridShown() const = 0;
    virtual void SyncFrameSlider() = 0;
    // The route from this frame: view, document, this frame.
    virtual std::vector<IVLCommandTarget*> CommandRoute() = 0;
};
