/*
 * Builds a bare window with a menu, a text label and a status bar, and passes commands on to the
 * application. LoadFrame must run first: it creates the window and label that the other methods
 * use without a test. Menu entries and posted commands meet in SendCommand, which handles Exit and
 * Close All itself and leaves the rest to theApp. Paths that could not be opened collect in
 * m_requests and are listed in the label.
 */
#include "app/plainmainframe.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"

MCPlainMainFrame::MCPlainMainFrame() = default;

MCPlainMainFrame::~MCPlainMainFrame() = default;

bool MCPlainMainFrame::LoadFrame()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(QStringLiteral("Varlo DICOM Viewer"));
    m_window->setObjectName(QStringLiteral("MainWindow"));

    QMenu* file = m_window->menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setData(vlshell::kCmdAppExit);
    // The window is the context object, so the connection ends with it and the captured this is
    // not used after the window has gone.
    QObject::connect(exit, &QAction::triggered, m_window.get(), [this] { SendCommand(vlshell::kCmdAppExit); });
    QMenu* help = m_window->menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About Varlo DICOM Viewer..."));
    about->setData(vlshell::kCmdAppAbout);
    QObject::connect(about, &QAction::triggered, m_window.get(), [this] { SendCommand(vlshell::kCmdAppAbout); });

    // The window owns the label as its parent; m_pText is valid only while m_window lives.
    m_pText = new QLabel(m_window.get());
    m_pText->setAlignment(Qt::AlignCenter);
    m_pText->setWordWrap(true);
    m_window->setCentralWidget(m_pText);
    // An empty path adds no request and just writes the first text, so the label must exist by
    // now.
    NoteRequest(QString());
    m_window->statusBar()->showMessage(QStringLiteral("Ready"));
    return true;
}

QWidget* MCPlainMainFrame::GetWindow()
{
    return m_window.get();
}

void MCPlainMainFrame::ShowMaximizedAtStartUp()
{
    m_window->showMaximized();
    m_window->repaint();
}

void MCPlainMainFrame::BringToFront()
{
    if (m_window->isMinimized()) m_window->showNormal();
    if (!m_window->isVisible()) m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool MCPlainMainFrame::SendCommand(int id)
{
    switch (id) {
    case vlshell::kCmdAppExit:
        // The window may be hidden (an embedded run), so end the loop explicitly.
        if (m_window->close()) QCoreApplication::quit();
        // Counts as handled even when the window refused to close.
        return true;
    case vlshell::kCmdWindowCloseAll:
        return true;   // this window holds no documents
    default:
        return theApp.OnCommand(id);
    }
}

// Runs the command from the event loop, after the caller has returned. A window destroyed before
// then cancels it, through the timer's context object and the QPointer.
void MCPlainMainFrame::PostCommand(int id)
{
    QPointer<QMainWindow> w(m_window.get());
    QTimer::singleShot(0, m_window.get(), [this, w, id] {
        if (w) SendCommand(id);
    });
}

// Tries the path as a folder or DICOMDIR, then as a document; it is noted in the window only when
// both attempts fail.
void MCPlainMainFrame::OpenHandedOverFile(const QString& path)
{
    BringToFront();
    if (!theApp.OpenFolderOrDicomDir(path, this) && !theApp.OpenDocumentFile(path)) NoteRequest(path);
}

void MCPlainMainFrame::NoteRequest(const QString& path)
{
    // Repeats are kept, so a path that fails twice is listed twice.
    if (!path.isEmpty()) m_requests.push_back(path);
    QString text = QStringLiteral("Varlo DICOM Viewer\n\nThis build has no image windows yet: files cannot be "
                                  "opened.");
    if (!m_requests.isEmpty())
        text += QStringLiteral("\n\nFiles asked for:\n") + m_requests.join('\n');
    m_pText->setText(text);
}
