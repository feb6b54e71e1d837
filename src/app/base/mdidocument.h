#pragma once
// The document/view side of the MDI shell: the base classes through which the frames reach
// the document and view classes of later subsystems, the ruler frame that holds a view, and
// the document template that creates document, child frame and view through factories.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/base/commandregistry.h"
#include "app/base/shellinterfaces.h"

class CChildFrame;
class CDicomHeader;
class MCView;

// The MDI document as the shell sees it. The DICOM document class derives from it and
// overrides what it supports; the defaults describe a document without frames.
class MCDocument : public QObject {
    Q_OBJECT
public:
    MCDocument();
    ~MCDocument() override;

    // True for the program's DICOM document class (the run-time class check of the commands).
    virtual bool IsDicomDocument() const { return false; }
    // An empty untitled document; false ends its creation.
    virtual bool OnNewDocument() { return true; }
    // Loads path; false when it cannot be loaded (the template then destroys the document).
    virtual bool OnOpenDocument(const QString& path);
    // Asked before the document's frame closes; false keeps it open. A modified document
    // first asks whether its changes are saved (SaveModified).
    virtual bool CanCloseFrame() { return SaveModified(); }
    // The framework's save prompt: true when the document may go (unmodified, saved, or its
    // changes dropped by No); false after Cancel or a save that failed.
    bool SaveModified();
    // Writes the document where it came from; false, after its own message, when it could
    // not (the document then stays open and modified). The base has nowhere to write.
    virtual bool DoFileSave() { return false; }

    QString GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);
    QString GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& path) { m_strPathName = path; }
    // Whether the data changed since it was loaded (the framework's modified flag).
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

    virtual MCView* GetView() const { return m_pView; }
    void SetView(MCView* view) { m_pView = view; }
    CChildFrame* GetFrame() const { return m_pFrame; }
    void SetFrame(CChildFrame* frame) { m_pFrame = frame; }

    // The document's command handlers (second in the route, after its view's).
    MCCommandMap& Commands() { return m_commands; }

    // Frames in display order.
    virtual int GetFrameCount() const { return 0; }
    // The current display position; a hidden current frame first gives way to the first visible.
    virtual int GetCurrentFrameIndex() { return 0; }
    // Writes the current display position without side effects (the image set's field).
    virtual void SetCurrentPosition(int position) { (void)position; }
    virtual bool IsFrameVisible(int position) const
    {
        (void)position;
        return true;
    }
    virtual void SelectFirstVisibleFrame() {}
    virtual void UpdateFileIndex() {}
    virtual void GoToFrame(int position) { (void)position; }
    virtual void OnCurrentFrameChanged() {}
    // The header of the first file of the series, or null.
    virtual const CDicomHeader* GetSeriesHeader() const { return nullptr; }
    virtual bool IsLargeDataset() const { return false; }
    virtual bool HasCurrentImage() const { return false; }
    // The palette index of the current image (0 without one).
    virtual int GetCurrentPaletteIndex() const { return 0; }
    virtual void DiscardDisplayBitmaps() {}
    virtual void BuildAllDisplayBitmaps() {}
    virtual void SetWindowLevel(int centre, int width)
    {
        (void)centre;
        (void)width;
    }
    virtual void SetPalette(int palette) { (void)palette; }
    virtual void SyncPaneTiles() {}
    // Font of the selected annotations (the font boxes of the annotation tools).
    virtual void SetAnnotationFontFace(const QString& face) { (void)face; }
    virtual void SetAnnotationFontSize(int height) { (void)height; }

protected:
    // True while SaveModified's question is open.
    bool IsAskingToSave() const { return m_bAskingToSave; }

signals:
    void titleChanged(const QString& title);

private:
    QString m_strTitle;
    QString m_strPathName;
    bool m_bModified = false;
    bool m_bAskingToSave = false;   // a second close while the question is open is refused
    QPointer<MCView> m_pView;
    CChildFrame* m_pFrame = nullptr;
    MCCommandMap m_commands;
};

// The image view as the shell sees it; the view subsystem derives its view from it.
class MCView : public QWidget {
    Q_OBJECT
public:
    explicit MCView(QWidget* parent = nullptr);
    ~MCView() override;

    MCDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(MCDocument* document) { m_pDocument = document; }
    // The view's command handlers (first in the route). 31101 runs OnCancelTool.
    MCCommandMap& Commands() { return m_commands; }

    virtual double GetZoom() const { return 1.0; }
    virtual void SetZoom(double factor, bool bRedraw)
    {
        (void)factor;
        (void)bRedraw;
    }
    virtual void ResetView(bool bFull) { (void)bFull; }
    // Layout n of the tiles set: 0 one image, 1 the user grid, 2 all frames.
    virtual void SelectLayout(int n) { m_nCurrentLayout = n; }
    virtual void SetTilesLayout(int rows, int columns, int firstTileSize)
    {
        (void)rows;
        (void)columns;
        (void)firstTileSize;
    }
    virtual void OnFitOnScreen() {}
    virtual void Redraw(bool bErase);
    virtual void RecalcLayout(int how) { (void)how; }
    virtual void OnTimer(int id) { (void)id; }
    virtual void UpdateSelectionAnimation() {}
    virtual void OnCancelTool() {}

    int m_nMode = 0;            // 0 edit, 1 tiles (a copy of the child frame's)
    int m_nCurrentLayout = 0;   // layout of the tiles set that is current

private:
    QPointer<MCDocument> m_pDocument;
    MCCommandMap m_commands;
};

// The frame around a view that carries its rulers; the view subsystem gives the real one.
class MCRulerFrame : public QWidget {
    Q_OBJECT
public:
    explicit MCRulerFrame(QWidget* parent = nullptr);
    // Takes the view as the frame's child (id 0xE900 in the child frame's terms).
    virtual void SetView(MCView* view);
    MCView* GetView() const { return m_pView; }
    // Places view and rulers for the current client rectangle.
    virtual void RecalcLayout();

    bool m_bHorizontalRuler = true;
    bool m_bVerticalRuler = true;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<MCView> m_pView;
};

// What the document and view subsystems plug into the template.
struct MCDocumentFactories {
    std::function<MCDocument*()> createDocument;
    std::function<MCView*()> createView;
    std::function<MCRulerFrame*()> createRulerFrame;   // optional: a plain frame stands in
};
// The factories registered by the parts linked into the program (startupparts.cpp).
MCDocumentFactories& VLDocumentFactories();

// The one multiple-document template: document, child frame and view.
class MCDocTemplate : public IVLDocTemplate {
public:
    explicit MCDocTemplate(MCDocumentFactories factories);
    MCDocument* OpenDocumentFile(const QString& path, bool bMakeVisible) override;
    const MCDocumentFactories& Factories() const { return m_factories; }

private:
    MCDocumentFactories m_factories;
};
