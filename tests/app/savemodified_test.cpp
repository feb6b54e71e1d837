// Closing a modified document asks "Save changes to NAME?" on File > Close, Window > Close All
// and File > Exit: Yes writes the document's files over themselves (read back with dcmdump),
// No closes without writing, Cancel keeps the document and stops Close All and the exit. An
// unmodified document closes without a question. Save and Save As write nothing and are off
// the menus.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <deque>

#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "batch/changeuids.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

// The action of id on the main frame's menu bar (sub-menus included), or null.
QAction* MenuAction(const QList<QAction*>& actions, int id)
{
    // The search goes depth first. An entry that opens a sub-menu is only searched, never returned
    // itself, and the first match wins.
    for (QAction* a : actions) {
        if (a->menu()) {
            if (QAction* found = MenuAction(a->menu()->actions(), id))
                return found;
        } else if (!a->isSeparator() && a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

QString HeaderUID(const CDicomHeader* h, uint16_t g, uint16_t e)
{
    // DICOM pads a UID of odd length with a zero byte. That is removed here so the value compares
    // equal to the text dcmdump prints. A null header or a missing tag gives an empty string.
    const CDicomTag* t = h ? h->FindTag(g, e) : nullptr;
    return t ? QString::fromLatin1(t->GetValueByteArray()).remove(QChar('\0')).trimmed() : QString();
}

// The value of one element as dcmdump reads it from the file.
QString DumpedUID(const QString& path, const char* tag)
{
    const ToolResult r = RunTool("dcmdump", {"+P", tag, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QString out = QString::fromLatin1(r.out);
    // dcmdump prints the value in square brackets. For "UI [1.2.3]" open is 3 and close is 9, so
    // five characters from index 4 are taken: 1.2.3. Without both brackets the result is empty.
    const qsizetype open = out.indexOf('[');
    const qsizetype close = out.indexOf(']', open);
    return open < 0 || close < 0 ? QString() : out.mid(open + 1, close - open - 1);
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The handler set in SetUp stands in for the question box: it records each text in m_questions and
// takes the next reply from m_answers. A test queues its answers before the click that asks;
// leaving the queue empty states that no question may come.
class SaveModifiedTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        VLRegisterChangeUIDsCommand();
        OpenFixture::SetUp();
        VLSetYesNoCancelHandler([this](const QString& text) {
            // The text is recorded before the queue is checked, so an unexpected question also
            // shows up in m_questions.
            m_questions << text;
            if (m_answers.empty()) {
                ADD_FAILURE() << "unexpected question: " << text.toStdString();
                // Some answer has to be returned, and Cancel keeps the document and writes
                // nothing.
                return MCAnswer::Cancel;
            }
            const MCAnswer a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(apptest::WriteImages(m_data.path(), {"A.dcm Doe^Jane 1 1 1", "B.dcm Roe^Rick 2 1 1"}));
    }
    void TearDown() override
    {
        // What is still open goes without writing.
        VLSetYesNoCancelHandler([](const QString&) { return MCAnswer::No; });
        OpenFixture::TearDown();
        // The handler that answers No has to stay until the base class has finished, since
        // documents left open may ask while they close.
        VLSetYesNoCancelHandler({});
    }
    QString Path(const char* name) const { return m_data.file(QString::fromLatin1(name)); }
    CVarloDICOMDoc* Open(const char* name)
    {
        theApp.OpenDocumentFile(Path(name));
        // The match is by file name without the folder, so if two open documents shared a name,
        // the first in the list would be returned.
        for (CVarloDICOMDoc* d : Documents())
            if (QFileInfo(d->GetPathName()).fileName() == QLatin1String(name))
                return d;
        ADD_FAILURE() << name << " did not open";
        return nullptr;
    }
    // Triggers the menu item of id as a user clicks it; false when it is not on a menu or grey.
    bool Click(int id)
    {
        // The enabled check below reads the state held in the action, so that state is brought up
        // to date first.
        m_frame->Commands().UpdateAllActions();
        QAction* a = MenuAction(m_frame->menuBar()->actions(), id);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        QApplication::processEvents();
        // Objects given to deleteLater are not freed by a bare processEvents outside an event
        // loop. Delivering these events here lets the checks after a click see the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
    // Edit > Change UIDs with the dialog's three boxes ticked and OK.
    void ChangeUIDs(CVarloDICOMDoc* doc)
    {
        ASSERT_NE(doc, nullptr);
        // The command works on the active document, so this document's window is brought forward
        // and the frame is asked to confirm it before anything is changed.
        doc->GetFrame()->mdiArea()->setActiveSubWindow(doc->GetFrame());
        QApplication::processEvents();
        ASSERT_EQ(m_frame->GetActiveDicomDocument(), doc);
        // The dialog is modal and holds up Click until it closes, so the driver that presses its
        // button has to be ready beforehand.
        ModalDriver driver({[](QWidget* w) {
            ASSERT_EQ(w->windowTitle(), QStringLiteral("Change UIDs"));
            // The OK button is found by its object name "1", not by its label.
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        }});
        ASSERT_TRUE(Click(vlshell::kCmdChangeUIDs));
        EXPECT_TRUE(driver.Done());
        // The close tests rely on this: only a modified document leads to the question.
        EXPECT_TRUE(doc->IsModified());
    }
    // The QPointer turns null when the document is destroyed; the list lookup also covers one that
    // has been taken off the list but not yet freed.
    bool IsOpen(const QPointer<CVarloDICOMDoc>& doc) { return doc && Documents().contains(doc.data()); }

    ScratchDir m_data;
    QStringList m_questions;
    // Answers are used from the front, in the order the questions come and not by document.
    std::deque<MCAnswer> m_answers;
};

}  // namespace

TEST_F(SaveModifiedTest, CloseAfterChangeUIDsAsksAndDoesWhatTheAnswerSays)
{
    struct Case {
        const char* name;
        MCAnswer answer;
        bool staysOpen;
        bool writes;
        bool readOnly = false;   // the file cannot be replaced: the save fails with a message
    };
    // The document stays open in two rows: after Cancel, and after a Yes whose save fails, which
    // must not lose the changes.
    const Case cases[] = {
        {"Cancel", MCAnswer::Cancel, true, false},
        {"No", MCAnswer::No, false, false},
        {"Yes", MCAnswer::Yes, false, true},
        {"Yes on a read-only file", MCAnswer::Yes, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made writable again first, so a row can come after one that left it
        // read-only.
        QFile::setPermissions(Path("A.dcm"), QFile::ReadOwner | QFile::WriteOwner);
        // Writing the image anew undoes what a Yes row stored, so every row starts from the same
        // UIDs.
        ASSERT_TRUE(apptest::WriteImages(m_data.path(), {"A.dcm Doe^Jane 1 1 1"}));
        if (c.readOnly)
            ASSERT_TRUE(QFile::setPermissions(Path("A.dcm"), QFile::ReadOwner | QFile::ReadGroup));
        m_messages.clear();
        const QByteArray original = Bytes(Path("A.dcm"));
        const QString oldSop = DumpedUID(Path("A.dcm"), "0008,0018");
        QPointer<CVarloDICOMDoc> doc = Open("A.dcm");
        ASSERT_NE(doc, nullptr);
        ChangeUIDs(doc);
        const CDicomFile* header = doc->m_ImageSet.m_FileHeaders.at(0);
        // The header belongs to the document and may go with it, so the new UIDs are copied into
        // strings before the close.
        const QString sop = HeaderUID(header, 0x0008, 0x0018);
        const QString study = HeaderUID(header, 0x0020, 0x000D);
        const QString series = HeaderUID(header, 0x0020, 0x000E);
        // If the UID had not changed, the comparison after Yes would also hold for a file that was
        // never written.
        ASSERT_NE(sop, oldSop);

        m_questions.clear();
        m_answers = {c.answer};
        ASSERT_TRUE(Click(vlshell::kCmdFileClose));
        EXPECT_EQ(m_questions, QStringList{"Save changes to A.dcm?"});
        // This has to be an ASSERT, because the steps for a document that stays open go on to use
        // the pointer.
        ASSERT_EQ(IsOpen(doc), c.staysOpen);
        if (c.readOnly) {
            ASSERT_EQ(m_messages.size(), 1);
            EXPECT_TRUE(m_messages[0].startsWith("These files could not be written:\n"));
            EXPECT_TRUE(m_messages[0].contains(Path("A.dcm")));
        } else {
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
        }
        if (c.writes) {
            EXPECT_EQ(DumpedUID(Path("A.dcm"), "0008,0018"), sop);
            // The file meta header repeats the SOP Instance UID in 0002,0003, and DICOM requires
            // the two to agree, so a save must update both.
            EXPECT_EQ(DumpedUID(Path("A.dcm"), "0002,0003"), sop);
            EXPECT_EQ(DumpedUID(Path("A.dcm"), "0020,000d"), study);
            EXPECT_EQ(DumpedUID(Path("A.dcm"), "0020,000e"), series);
        } else {
            // Comparing all bytes shows any write, including one that left the UIDs alone.
            EXPECT_EQ(Bytes(Path("A.dcm")), original);
        }
        if (c.staysOpen) {
            // Still modified: the next close asks again.
            EXPECT_TRUE(doc->IsModified());
            m_questions.clear();
            // No is the answer that closes in either row; Yes would fail again on the read-only
            // file.
            m_answers = {MCAnswer::No};
            ASSERT_TRUE(Click(vlshell::kCmdFileClose));
            EXPECT_EQ(m_questions.size(), 1);
            EXPECT_FALSE(IsOpen(doc));
        }
    }
}

TEST_F(SaveModifiedTest, YesWritesEveryFileOfASeries)
{
    ScratchDir folder;
    ASSERT_TRUE(apptest::WriteTwoSeries(folder.path()));
    theApp.OpenDocumentFile(folder.path());
    CVarloDICOMDoc* alpha = nullptr;
    // The folder holds more than one series, each opened as its own document, so the wanted one is
    // picked by its two files and its title.
    for (CVarloDICOMDoc* d : Documents())
        if (d->m_ImageSet.m_FileHeaders.size() == 2 && d->GetFrame()->windowTitle().startsWith("Alpha"))
            alpha = d;
    ASSERT_NE(alpha, nullptr);
    QPointer<CVarloDICOMDoc> doc = alpha;
    ChangeUIDs(doc);
    // The same index ties a path to the UID its image had in memory, so each file is later checked
    // against its own image. Both lists are copies that outlive the document.
    QStringList paths, sops;
    for (const CDicomFile* h : doc->m_ImageSet.m_FileHeaders) {
        paths << h->GetFilePath();
        sops << HeaderUID(h, 0x0008, 0x0018);
    }
    // The UID is taken from the first image but expected in both files, so the images must still
    // share one series after the change.
    const QString series = HeaderUID(doc->m_ImageSet.m_FileHeaders[0], 0x0020, 0x000E);
    m_answers = {MCAnswer::Yes};
    ASSERT_TRUE(Click(vlshell::kCmdFileClose));
    // One question covers the whole series, not one for each file.
    ASSERT_EQ(m_questions.size(), 1);
    EXPECT_FALSE(IsOpen(doc));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    ASSERT_EQ(paths.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(DumpedUID(paths[i], "0008,0018"), sops[i]);
        EXPECT_EQ(DumpedUID(paths[i], "0020,000e"), series);
    }
    // The loop would also pass if both images had been given the same UID, so the difference is
    // checked separately.
    EXPECT_NE(sops[0], sops[1]);
    // The other series was not touched.
    EXPECT_EQ(DumpedUID(folder.file("B1.dcm"), "0008,0018"), QStringLiteral("1.2.826.0.1.3680043.8.498.71.2.1"));
}

TEST_F(SaveModifiedTest, RevertDropsTheChangesAndCloseAsksNothing)
{
    const QByteArray original = Bytes(Path("A.dcm"));
    QPointer<CVarloDICOMDoc> doc = Open("A.dcm");
    ChangeUIDs(doc);
    // No answer is queued, so a question from Revert itself would fail the test just as one from
    // the close would.
    ASSERT_TRUE(Click(vlshell::kCmdFileRevert));
    // The pointer still being valid shows that Revert reloads into the same document object and
    // does not replace it.
    ASSERT_TRUE(IsOpen(doc));
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(Click(vlshell::kCmdFileClose));
    EXPECT_TRUE(m_questions.isEmpty()) << m_questions.join('|').toStdString();
    EXPECT_FALSE(IsOpen(doc));
    EXPECT_EQ(Bytes(Path("A.dcm")), original);
}

TEST_F(SaveModifiedTest, AnUnmodifiedDocumentClosesWithoutAQuestion)
{
    const QByteArray original = Bytes(Path("A.dcm"));
    QPointer<CVarloDICOMDoc> doc = Open("A.dcm");
    ASSERT_NE(doc, nullptr);
    // Opening alone must not mark the document as modified, or every close would ask.
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(Click(vlshell::kCmdFileClose));
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_FALSE(IsOpen(doc));
    EXPECT_EQ(Bytes(Path("A.dcm")), original);
}

TEST_F(SaveModifiedTest, CancelOnTheSecondDocumentKeepsItAndStopsCloseAllAndExit)
{
    // The second round can open both files again because the first wrote nothing and closed both
    // documents by its end.
    for (int command : {vlshell::kCmdWindowCloseAll, vlshell::kCmdAppExit}) {
        SCOPED_TRACE(command);
        QPointer<CVarloDICOMDoc> a = Open("A.dcm");
        ChangeUIDs(a);
        QPointer<CVarloDICOMDoc> b = Open("B.dcm");
        ChangeUIDs(b);
        ASSERT_TRUE(a && b);
        const QByteArray bytesA = Bytes(Path("A.dcm"));
        const QByteArray bytesB = Bytes(Path("B.dcm"));

        m_questions.clear();
        // The order in which the documents are asked is left open: whichever comes first gets No
        // and the other gets Cancel.
        m_answers = {MCAnswer::No, MCAnswer::Cancel};
        ASSERT_TRUE(Click(command));
        ASSERT_EQ(m_questions.size(), 2);
        // Whichever was asked first went; the second stays, modified, and so does the program.
        const bool aFirst = m_questions[0] == "Save changes to A.dcm?";
        // If A was asked first, B must be at index 1; otherwise B must be at index 0.
        EXPECT_EQ(m_questions[aFirst ? 1 : 0], QStringLiteral("Save changes to B.dcm?"));
        QPointer<CVarloDICOMDoc> first = aFirst ? a : b;
        QPointer<CVarloDICOMDoc> second = aFirst ? b : a;
        EXPECT_FALSE(IsOpen(first));
        ASSERT_TRUE(IsOpen(second));
        EXPECT_TRUE(second->IsModified());
        // For the exit command this is the sign that Cancel stopped it after the first document
        // had already closed.
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_EQ(Bytes(Path("A.dcm")), bytesA);
        EXPECT_EQ(Bytes(Path("B.dcm")), bytesB);

        // The program goes on: the kept document still answers and closes.
        m_questions.clear();
        m_answers = {MCAnswer::No};
        ASSERT_TRUE(Click(vlshell::kCmdFileClose));
        EXPECT_EQ(m_questions.size(), 1);
        EXPECT_FALSE(IsOpen(second));
    }
}

TEST_F(SaveModifiedTest, SaveAndSaveAsAreNotOnTheMenus)
{
    QPointer<CVarloDICOMDoc> doc = Open("A.dcm");
    ASSERT_NE(doc, nullptr);
    // The same search finds Close below, so a null result here means the item is absent and not
    // that the search failed.
    for (int id : {vlshell::kCmdFileSave, vlshell::kCmdFileSaveAs})
        EXPECT_EQ(MenuAction(m_frame->menuBar()->actions(), id), nullptr) << id;
    // The file commands beside them stay.
    EXPECT_NE(MenuAction(m_frame->menuBar()->actions(), vlshell::kCmdFileClose), nullptr);
}
