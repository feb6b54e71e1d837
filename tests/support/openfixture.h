#pragma once
// A shown main frame with the real document and view, the application's open commands, a
// profile and data folder of the test's own and the messages collected instead of shown; and
// media written by pydicom and dcmmkdir.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/opendocuments.h"
#include "app/base/shelldialogs.h"
#include "document/varlodicomdoc.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"
#include "view/varlodicomview.h"

namespace apptest {

// Loads frame, gives it that size and shows it, its events processed; false when it does not load.
bool LoadShown(CMainFrame& frame, const QSize& size);
// A main frame so loaded and shown, and the template of the real document and view installed;
// null, with a failure, when the frame does not load.
std::unique_ptr<CMainFrame> ShowMainFrame(const QSize& size);
// Drops the document template and closes the frame's documents (none when frame is null), their
// deletions delivered: the documents go before the main frame, as a user's close takes them (a
// child dying inside the frame's own destruction would call back into it).
void CloseDocuments(CMainFrame* frame);
// CloseDocuments, then the frame.
void CloseMainFrame(std::unique_ptr<CMainFrame>& frame);
// Opens path through the document template as the shown document, its events processed.
CVarloDICOMDoc* OpenShown(const QString& path);

class OpenFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        VLSetMessageHandler([this](const QString& text, MCMessageIcon icon) {
            m_messages << text;
            m_icons << icon;
        });
        VLRegisterOpenDocumentCommands(VLAppCommands());
        m_frame = ShowMainFrame(QSize(1200, 800));
        ASSERT_TRUE(m_frame);
    }
    void TearDown() override
    {
        VLShellDialogs() = MCShellDialogs();
        VLSetMessageHandler({});
        CloseMainFrame(m_frame);
        ShellFixture::TearDown();
    }
    QList<CVarloDICOMDoc*> Documents() const
    {
        QList<CVarloDICOMDoc*> docs;
        QApplication::processEvents();
        for (CChildFrame* f : m_frame->ChildFrames())
            if (auto* d = qobject_cast<CVarloDICOMDoc*>(f->GetDocument()))
                docs << d;
        return docs;
    }
    // Runs a command through the main frame's route, as its menu item would; false when the
    // command is disabled.
    bool Run(int id) { return Enabled(id) && m_frame->Commands().Execute(id); }
    bool Enabled(int id) { return m_frame->Commands().QueryState(id).m_bEnabled; }

    std::unique_ptr<CMainFrame> m_frame;
    QStringList m_messages;
    QList<MCMessageIcon> m_icons;
};

// Types a name (a path, or several as "a" "b") into the file dialog and accepts it; an empty
// name cancels. check, when given, first looks at the dialog.
inline std::function<void(QWidget*)> Choose(const QString& folder, const QString& name,
                                            std::function<void(QFileDialog*)> check = {})
{
    return [folder, name, check](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr) << (w ? w->metaObject()->className() : "none");
        if (check)
            check(fd);
        if (name.isEmpty()) {
            static_cast<QDialog*>(fd)->reject();
            return;
        }
        fd->setDirectory(folder);
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(name);
        // From the event loop: a question the dialog asks then (overwrite?) is answered by the
        // driver's next action, which cannot run inside this one.
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    };
}

// pydicom CT images of 8 x 8 pixels with what dcmmkdir needs of them, one per entry of
// "path patient study series instance" (study and series as numbers), below folder.
bool WriteImages(const QString& folder, const QStringList& entries);
// Two series of two images each (A1.dcm, A2.dcm of Alpha^Ann; B1.dcm, B2.dcm of Beta^Bob) in
// folder, with every text the window and document lists show; false on failure.
bool WriteTwoSeries(const QString& folder);
// Their patient name, patient ID, accession number, study description, study date, series
// description, acquisition date and acquisition time.
extern const QStringList kTwoSeriesRowA;
extern const QStringList kTwoSeriesRowB;
// The 2 patients x 2 studies x 2 series (one or two images each) below folder/sub and a
// DICOMDIR of dcmmkdir at folder/sub/DICOMDIR; the DICOMDIR's path, or empty on failure.
QString WriteMedia(const QString& folder, const QString& sub = QString());

}  // namespace apptest
