/*
 * Turns a help context number into a local page and has it opened. Show gets the address from
 * TopicUrl, which joins Folder and PageName and falls back to the index, then hands it to the
 * replaceable opener or to the desktop. F1 arrives through an event filter on the whole
 * application, and inside a dialog both F1 and ShowContextHelp click the dialog's Help button
 * instead of choosing a page themselves.
 */
#include "ui/helptopics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace vlhelp {
namespace {

QString g_folder;
Opener g_opener;

constexpr int kCommandBase = 0x10000;
constexpr int kDialogBase = 0x20000;

QString IndexPath() { return Folder() + QStringLiteral("index.html"); }

// A dialog's Help button: the standard control ids or, failing those, its text.
QAbstractButton* HelpButtonOf(QWidget* dialog)
{
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    // Two passes, so a button with a known id wins over one that merely has the right caption,
    // whatever their order.
    for (const bool byName : {true, false}) {
        for (QAbstractButton* b : buttons) {
            // The search descends into child windows too; comparing window() leaves out buttons
            // that belong to another dialog opened from this one.
            if (!b->isVisibleTo(dialog) || !b->isEnabled() || b->window() != dialog) continue;
            const QString name = b->objectName();
            // Removes the mnemonic mark, so "&Help" matches "Help".
            const QString text = QString(b->text()).remove('&');
            if (byName ? (name == QLatin1String("1367") || name == QLatin1String("33071"))
                       : (text == QLatin1String("Help...") || text == QLatin1String("Help")))
                return b;
        }
    }
    return nullptr;
}

class MCHelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        // An open menu is asked before the window behind it. Entries without a positive number as
        // data, and those that open a submenu, let the key pass on.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            const QAction* a = menu->activeAction();
            bool ok = false;
            const int id = a ? a->data().toInt(&ok) : 0;
            if (ok && id > 0 && !a->menu()) {
                // The menu goes first, because Show may put up a message box.
                menu->close();
                Show(kCommandBase + id);
                return true;
            }
            return false;
        }
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!qobject_cast<QDialog*>(window)) return false;
        if (QAbstractButton* help = HelpButtonOf(window)) {
            help->click();
            return true;
        }
        return false;
    }
};

}  // namespace

QString PageName(int contextId)
{
    // For example 0x20065 gives dialog-101.html and 0x10065 gives command-101.html; zero and
    // negative numbers end at the index.
    if (contextId > kDialogBase && contextId < kDialogBase + 0x10000)
        return QStringLiteral("dialog-%1.html").arg(contextId - kDialogBase);
    if (contextId > kCommandBase && contextId < kDialogBase)
        return QStringLiteral("command-%1.html").arg(contextId - kCommandBase);
    if (contextId > 0) return QStringLiteral("topic-%1.html").arg(contextId);
    return QStringLiteral("index.html");
}

QString Folder()
{
    if (!g_folder.isEmpty()) return g_folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/");
}

void SetFolder(const QString& folder)
{
    // Callers append the page name directly, so a set folder is stored with its slash; an empty
    // one stays empty and selects the default.
    g_folder = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}

QUrl TopicUrl(int contextId)
{
    const QString page = Folder() + PageName(contextId);
    return QUrl::fromLocalFile(QFileInfo::exists(page) ? page : IndexPath());
}

bool Show(int contextId)
{
    const QUrl url = TopicUrl(contextId);
    QWidget* parent = QApplication::activeWindow();
    // TopicUrl has already fallen back to the index, so a missing file here means that the index
    // itself is absent.
    if (!QFileInfo::exists(url.toLocalFile())) {
        QMessageBox::warning(parent, QApplication::applicationDisplayName(),
                             QStringLiteral("The help pages are not installed: %1 is missing.").arg(url.toLocalFile()));
        return false;
    }
    const bool shown = g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
    if (!shown)
        QMessageBox::warning(parent, QApplication::applicationDisplayName(),
                             QStringLiteral("No web browser could show the help page %1.").arg(url.toLocalFile()));
    return shown;
}

void SetOpener(Opener opener) { g_opener = std::move(opener); }

void ShowContextHelp()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (window && qobject_cast<QDialog*>(window))
        if (QAbstractButton* help = HelpButtonOf(window)) {
            help->click();
            return;
        }
    Show(kIndexContext);
}

void InstallHelpKey()
{
    static MCHelpKeyFilter* filter = nullptr;
    // Repeated calls add no second filter. A call before the application object exists does
    // nothing, and a later one can still install it.
    if (filter || !qApp) return;
    filter = new MCHelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace vlhelp
