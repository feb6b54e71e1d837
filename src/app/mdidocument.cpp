/*
 * Opens documents and builds the windows they are shown in. MCDocTemplate::OpenDocumentFile makes
 * the document, view and ruler frame through its factories, hands all three to a CChildFrame,
 * loads the document, and adds the frame to the main frame only after the load succeeds.
 * MCDocument keeps the path, title and modified flag and asks before changes are dropped, while
 * MCRulerFrame keeps its view stretched over its whole area.
 */
#include "app/mdidocument.h"

#include <QFileInfo>
#include <QResizeEvent>

#include "app/appmessages.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/shellcommands.h"
#include "app/varlodicomapp.h"

MCDocument::MCDocument() = default;

MCDocument::~MCDocument() = default;

bool MCDocument::OnOpenDocument(const QString& path)
{
    (void)path;
    // The base class loads nothing, so a path opens only with a document class that overrides
    // this.
    return false;
}

bool MCDocument::SaveModified()
{
    if (!m_bModified)
        return true;
    // The question is already open: a second call answers no instead of asking twice.
    if (m_bAskingToSave)
        return false;
    // The file's name when there is a path, else the caption.
    QString name = m_strPathName.isEmpty() ? m_strTitle : QFileInfo(m_strPathName).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    m_bAskingToSave = true;
    const MCAnswer answer = VLAskYesNoCancel(QStringLiteral("Save changes to %1?").arg(name));
    // No goes on with the modified flag still set; Yes goes on only if DoFileSave succeeds; Cancel
    // stops.
    bool go = answer == MCAnswer::No;
    if (answer == MCAnswer::Yes && DoFileSave()) {
        m_bModified = false;
        go = true;
    }
    m_bAskingToSave = false;
    return go;
}

void MCDocument::SetTitle(const QString& title)
{
    if (title == m_strTitle) return;
    m_strTitle = title;
    emit titleChanged(title);
}

MCView::MCView(QWidget* parent) : QWidget(parent)
{
    m_commands.On(vlshell::kCmdCancelTool, [this] { OnCancelTool(); });
}

MCView::~MCView() = default;

void MCView::Redraw(bool bErase)
{
    (void)bErase;
    update();
}

MCRulerFrame::MCRulerFrame(QWidget* parent) : QWidget(parent) {}

void MCRulerFrame::SetView(MCView* view)
{
    m_pView = view;
    if (view) {
        view->setParent(this);
        // QWidget::setParent hides the widget, so it has to be shown again.
        view->show();
    }
    RecalcLayout();
}

void MCRulerFrame::RecalcLayout()
{
    if (m_pView) m_pView->setGeometry(rect());
}

void MCRulerFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

MCDocumentFactories& VLDocumentFactories()
{
    // Built on the first call, so other files can use it during their static initialisation.
    static MCDocumentFactories factories;
    return factories;
}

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
        // A title set while loading wins; otherwise "/data/a.dcm" gives "a.dcm".
        if (doc->GetTitle().isEmpty()) doc->SetTitle(path.section('/', -1));
        theApp.RecentFiles().Add(path);
    }
    main->AddChildFrame(frame);
    if (bMakeVisible) frame->ActivateFrame();
    return doc;
}
