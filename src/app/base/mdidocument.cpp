/*
 * Gives documents a title and a question about unsaved changes, views a cancel command and a
 * repaint, and a frame that keeps its view stretched over itself. Opening by path fails at this
 * level.
 */
#include "app/base/mdidocument.h"

#include <QFileInfo>
#include <QResizeEvent>

#include "app/base/appmessages.h"
#include "app/base/shellcommands.h"

MCDocument::MCDocument() = default;

MCDocument::~MCDocument() = default;

bool MCDocument::OnOpenDocument(const QString& path)
{
    (void)path;
    return false;
}

bool MCDocument::SaveModified()
{
    if (!m_bModified)
        return true;
    // A second call while the question is still open is refused, so no second box appears and the
    // caller doesn't go on.
    if (m_bAskingToSave)
        return false;
    // The file's name when there is a path, else the caption.
    QString name = m_strPathName.isEmpty() ? m_strTitle : QFileInfo(m_strPathName).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    m_bAskingToSave = true;
    const MCAnswer answer = VLAskYesNoCancel(QStringLiteral("Save changes to %1?").arg(name));
    // No goes ahead with the modified flag still set; Cancel and a failed save both return false.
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
        // setParent hides a widget even if it was visible, so show has to follow it.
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
    static MCDocumentFactories factories;
    return factories;
}
