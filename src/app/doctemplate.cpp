// The document template: a document with its child frame and view, added to the main frame.
#include "app/base/mdidocument.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/varlodicomapp.h"

MCDocTemplate::MCDocTemplate(MCDocumentFactories factories) : m_factories(std::move(factories)) {}

MCDocument* MCDocTemplate::OpenDocumentFile(const QString& path, bool bMakeVisible)
{
    CMainFrame* main = VLMainFrame();
    if (!main || !m_factories.createDocument) return nullptr;
    MCDocument* doc = m_factories.createDocument();
    if (!doc) return nullptr;
    MCView* view = m_factories.createView ? m_factories.createView() : nullptr;
    MCRulerFrame* ruler = m_factories.createRulerFrame ? m_factories.createRulerFrame() : new MCRulerFrame;
    auto* frame = new CChildFrame(doc, ruler, view);
    const bool loaded = path.isEmpty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!loaded) {
        delete frame;   // the document, its view and ruler frame go with it
        return nullptr;
    }
    if (!path.isEmpty()) {
        doc->SetPathName(path);
        if (doc->GetTitle().isEmpty()) doc->SetTitle(path.section('/', -1));
        theApp.RecentFiles().Add(path);
    }
    main->AddChildFrame(frame);
    if (bMakeVisible) frame->ActivateFrame();
    return doc;
}
