/*
 * Plays the caller's part for the wait and progress windows, the overwrite question and the
 * rescale choice. A wait object is separate from its window: its bars can be driven before
 * Create(), and it remains usable after the window is gone. Cancelling raises a flag, either an
 * int of the caller's or the object's own m_bCancelled, and the caller's loop has to read it and
 * stop. The question dialog answers with four flags, which the batch tests copy into an
 * MCOverwritePrompt so that a "to all" answer holds for the files that follow.
 */
#include "ui/dlgquestion.h"
#include "ui/dlgwait.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "uitest.h"

#include "support/testsupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The id must name an existing label, since findChild() gives null otherwise and the result is
// used directly.
QString TextOf(QDialog* w, const char* id) { return w->findChild<QLabel*>(QString::fromLatin1(id))->text(); }
QProgressBar* BarOf(QDialog* w, const char* id) { return w->findChild<QProgressBar*>(QString::fromLatin1(id)); }
}  // namespace

TEST(WaitDialogs, CancelSetsTheCallersFlagAndTheWindowStaysOpen)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    int cancelled = 0;
    MCDlgWaitCancel dlg;
    ASSERT_TRUE(dlg.Create(&owner));
    // The range matches the loop below, so the step number can serve as the bar position.
    dlg.m_progress.SetRange32(1, 20);
    // The dialog writes through this pointer, so the int must outlive it; cancelled is declared
    // before dlg and therefore destroyed after it.
    dlg.m_pCancelFlag = &cancelled;
    // Window modality blocks the owner, not every window of the application.
    EXPECT_EQ(dlg.GetWindow()->windowModality(), Qt::WindowModal);

    // The caller's loop: a few steps, then the user clicks Cancel.
    int steps = 0;
    // The flag is tested before each step, which is what turns a click on Cancel into the end of
    // the work.
    for (int i = 1; i <= 20 && !cancelled; ++i) {
        dlg.m_progress.SetPos(i);
        dlg.SetMessage(QString::asprintf("Copy series %d from %d", i, 20));
        // Queued events are dispatched only here while the loop runs; without the call, a user's
        // click would wait until the work was over.
        PumpMessages();
        ++steps;
        if (i == 3)
            QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    }
    // The click comes after the third step was counted, and the loop condition then prevents a
    // fourth.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(cancelled, 1);
    ASSERT_TRUE(dlg.HasWindow());
    EXPECT_TRUE(dlg.GetWindow()->isVisible());
    EXPECT_FALSE(dlg.GetCancelButton()->isEnabled());
    EXPECT_EQ(TextOf(dlg.GetWindow(), "1001"), QStringLiteral("Please wait..."));
    // Cancelling runs the bar to the end of its range, 20, although the loop had only reached 3.
    EXPECT_EQ(BarOf(dlg.GetWindow(), "1167")->value(), 20);

    // Later messages are ignored once cancelled; Escape does not close the window either.
    dlg.SetMessage(QStringLiteral("Copy series 4 from 20"));
    EXPECT_EQ(TextOf(dlg.GetWindow(), "1001"), QStringLiteral("Please wait..."));
    QTest::keyClick(dlg.GetWindow(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.GetWindow()->isVisible());
    dlg.GetWindow()->close();
    EXPECT_TRUE(dlg.GetWindow()->isVisible());
    // Escape and close() both left the window up; the caller ends it with DestroyWindow().
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.HasWindow());
}

TEST(WaitDialogs, EscapeActsAsCancel)
{
    int cancelled = 0;
    MCDlgWaitCancel dlg;
    dlg.Create();
    dlg.m_pCancelFlag = &cancelled;
    QTest::keyClick(dlg.GetWindow(), Qt::Key_Escape);
    // Escape raises the same flag as the button and leaves the window in place.
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(dlg.HasWindow());
}

TEST(WaitDialogs, TwoBarDialogStartsWithEmptyLinesAndCancelEmptiesTheSecond)
{
    MCDlgWaitCancel2 dlg;
    dlg.Create();
    QDialog* w = dlg.GetWindow();
    EXPECT_TRUE(TextOf(w, "1744").isEmpty());
    EXPECT_TRUE(TextOf(w, "1002").isEmpty());
    // Only the first bar gets a range, so after Cancel it stands at 5 while the other runs to its
    // default end.
    dlg.m_progress1.SetRange32(0, 5);
    dlg.SetMessage1(QStringLiteral("Series 1"));
    dlg.SetMessage2(QStringLiteral("Image 3"));
    EXPECT_EQ(TextOf(w, "1002"), QStringLiteral("Image 3"));
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    // No caller's flag was set here, so the cancel is read from the object itself.
    EXPECT_EQ(dlg.m_bCancelled, 1);
    EXPECT_EQ(TextOf(w, "1744"), QStringLiteral("Please wait..."));
    EXPECT_TRUE(TextOf(w, "1002").isEmpty());
    EXPECT_EQ(BarOf(w, "1167")->value(), 5);
    EXPECT_EQ(BarOf(w, "1168")->value(), 100);   // never given a range: 0 to 100
    dlg.SetMessage2(QStringLiteral("Image 4"));
    EXPECT_TRUE(TextOf(w, "1002").isEmpty());
    EXPECT_TRUE(w->isVisible());
}

TEST(WaitDialogs, DicomdirWaitStartsHiddenAndItsCancelMayBeClickedAgain)
{
    MCDlgWaitForDICOMDIR dlg;
    // Handed around without a window, the bars and texts can still be driven.
    dlg.m_progress2.SetRange32(0, 10);
    // This position is set before any window exists and must show up in the bar once Create() has
    // run.
    dlg.m_progress2.SetPos(4);
    EXPECT_FALSE(dlg.HasWindow());
    dlg.Create();
    QDialog* w = dlg.GetWindow();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Open DICOMDIR contents"));
    EXPECT_EQ(BarOf(w, "1168")->value(), 4);
    // Create() leaves this window hidden, so it is shown before the clicks.
    dlg.ShowWindow();
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    // The button stays enabled after the first click, unlike in MCDlgWaitCancel. The flag is a
    // state and not a count, so it is still 1 after the second.
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.m_bCancelled, 1);
    EXPECT_TRUE(dlg.GetCancelButton()->isEnabled());
    w->close();   // the close box is Cancel as well
    EXPECT_TRUE(w->isVisible());
}

TEST(WaitDialogs, ProgressDefaultsAndRangeHandling)
{
    MCProgressCtrl ctrl;
    int lo = -1, hi = -1;
    ctrl.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    // SetPos() returns the previous position, here 0, and limits the new one to the range, so 150
    // becomes 100.
    EXPECT_EQ(ctrl.SetPos(150), 0);
    EXPECT_EQ(ctrl.GetPos(), 100);
    ctrl.SetRange32(0, 20);
    // Narrowing the range pulls the position along, from 100 down to 20.
    EXPECT_EQ(ctrl.GetPos(), 20);
    ctrl.SetPos(15);
    // The expected 5 fits a step of 10: 15 + 10 is 25, and 25 less the range of 20 leaves 5.
    ctrl.StepIt();   // past the end starts over
    EXPECT_EQ(ctrl.GetPos(), 5);
}

TEST(WaitDialogs, WindowDiesWithItsParentAndTheObjectNotices)
{
    // Declared outside the block so that the object outlives the parent and its window.
    MCDlgWaitProgress dlg;
    {
        QWidget parent;
        parent.show();
        dlg.Create(&parent);
        EXPECT_TRUE(dlg.HasWindow());
    }
    // Qt deletes a child window together with its parent, so the object must notice this instead
    // of keeping a dangling pointer.
    EXPECT_FALSE(dlg.HasWindow());
    dlg.m_progress.SetPos(10);   // still safe
    dlg.UpdateData(false);
}

TEST(WaitDialogs, PumpDispatchesWhatIsWaiting)
{
    int ran = 0;
    QObject context;
    // A queued call is only posted and runs when events are dispatched, hence the count of 0 until
    // the pump. One pump must run both calls.
    QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection);
    EXPECT_EQ(ran, 0);
    PumpMessages();
    EXPECT_EQ(ran, 2);
}

TEST(WaitDialogs, PumpWithAnEmptyQueueReturnsAtOnce)
{
    QElapsedTimer t;
    t.start();
    // A pump that waited for an event would hang or use up the limit, which leaves 20 ms for each
    // of the 100 calls.
    for (int i = 0; i < 100; ++i)
        PumpMessages();
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(WaitDialogs, CancelBoxHidesAndSetsTheFlag)
{
    int stop = 0;
    MCDlgCancel dlg;
    // Set before Create() here, while other tests set it afterwards; both orders work.
    dlg.m_pCancelFlag = &stop;
    dlg.Create();
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(stop, 1);
    EXPECT_TRUE(dlg.HasWindow());
    // This window does hide on Cancel, unlike the other cancellable ones, yet the object keeps it
    // until it is destroyed.
    EXPECT_FALSE(dlg.GetWindow()->isVisible());
}

TEST(WaitDialogs, Screenshots)
{
    MCDlgWait a;
    a.Create();
    a.SetWindowText(QStringLiteral("Echo C-STORE SCP"));
    vluitest::SaveScreenshot(a.GetWindow(), QStringLiteral("dlgwait"));
    MCDlgWaitProgress b;
    b.Create();
    b.m_strMessage = QStringLiteral("Loading series 2 of 7, a longer line that wraps onto the second line");
    // Assigning m_strMessage changes only the member; UpdateData(false) carries it into the
    // window.
    b.UpdateData(false);
    b.m_progress.SetPos(40);
    vluitest::SaveScreenshot(b.GetWindow(), QStringLiteral("dlgwaitprogress"));
    MCDlgWaitCancel c;
    c.Create();
    c.m_progress.SetPos(60);
    vluitest::SaveScreenshot(c.GetWindow(), QStringLiteral("dlgwaitcancel"));
    MCDlgWaitCancel2 d;
    d.Create();
    d.SetMessage1(QStringLiteral("Series 1 from 3"));
    d.SetMessage2(QStringLiteral("File 12 from 40"));
    d.m_progress1.SetPos(33);
    d.m_progress2.SetPos(30);
    vluitest::SaveScreenshot(d.GetWindow(), QStringLiteral("dlgwaitcancel2"));
    MCDlgWaitForDICOMDIR e;
    e.Create();
    e.m_strText1 = QStringLiteral("Series 1 from 2");
    e.m_strText2 = QStringLiteral("Image 5 from 9");
    e.UpdateData(false);
    // Needed before the screenshot because this window starts hidden.
    e.ShowWindow();
    vluitest::SaveScreenshot(e.GetWindow(), QStringLiteral("dlgwaitfordicomdir"));
    MCDlgCancel f;
    f.Create();
    vluitest::SaveScreenshot(f.GetWindow(), QStringLiteral("dlgcancel"));
}

// ---------------------------------------------------------------- question

TEST(Question, ButtonsSetTheFourFlags)
{
    struct Row {
        // Positive numbers are button ids, negative ones stand for the other ways to answer, named
        // beside their rows.
        int button;
        int result, yes, yesToAll, no, noToAll;
    };
    // A "to all" answer also sets its plain flag: 1603 gives yes and yesToAll, 1601 gives no and
    // noToAll. A caller interested in the current file alone can therefore read just the plain
    // flags.
    const Row rows[] = {
        {1, IDOK, 1, 0, 0, 0},
        {1603, IDOK, 1, 1, 0, 0},
        {2, IDCANCEL, 0, 0, 1, 0},
        {1601, IDCANCEL, 0, 0, 1, 1},
        {-1, IDCANCEL, 0, 0, 1, 0},   // Escape
        {-2, IDCANCEL, 0, 0, 1, 0},   // close box
        {-3, IDOK, 1, 0, 0, 0},       // Enter: the default Yes
    };
    for (const Row& row : rows) {
        MCDlgQuestion dlg;
        dlg.m_strMessage = QStringLiteral("File /tmp/a.bmp exists! \nOverwrite existing file?");
        dlg.m_bYes = 1;   // stale values are replaced by the answer
        dlg.m_bNoToAll = 1;
        // Has to be registered before DoModal(), which blocks until the question is answered.
        vluitest::WhenModal([&] {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Varlo DICOM Viewer"));
            if (row.button > 0)
                QTest::mouseClick(dlg.GetButton(row.button), Qt::LeftButton);
            else if (row.button == -1)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else if (row.button == -2)
                dlg.close();
            else
                QTest::keyClick(&dlg, Qt::Key_Return);
        });
        EXPECT_EQ(dlg.DoModal(), row.result) << row.button;
        EXPECT_EQ(dlg.m_bYes, row.yes) << row.button;
        EXPECT_EQ(dlg.m_bYesToAll, row.yesToAll) << row.button;
        EXPECT_EQ(dlg.m_bNo, row.no) << row.button;
        EXPECT_EQ(dlg.m_bNoToAll, row.noToAll) << row.button;
    }
}

TEST(Question, InitialFlagsAndScreenshot)
{
    MCDlgQuestion dlg;
    EXPECT_EQ(dlg.m_bYes, 0);
    EXPECT_EQ(dlg.m_bYesToAll, 0);
    // Until someone answers, the flags read as No, so an unanswered question does not permit
    // overwriting.
    EXPECT_EQ(dlg.m_bNo, 1);
    EXPECT_EQ(dlg.m_bNoToAll, 0);
    dlg.m_strMessage = QStringLiteral("Overwrite existing file\n/home/user/Exports/series 3/IM000012.bmp?\n");
    dlg.show();
    vluitest::SaveScreenshot(&dlg, QStringLiteral("dlgquestion"));
}

namespace {
// A batch run over files, with a scripted answerer counting its questions.
struct Batch {
    vltest::ScratchDir dir;
    QStringList written;
    // Counted by the asker each test installs, not by Run().
    int questions = 0;
    // Walks IM000.bmp, IM001.bmp and so on. A refused file is skipped and the loop goes on, so
    // MayWrite() is called for every file, even after No to All.
    void Run(MCOverwritePrompt& prompt, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path = dir.file(QString::asprintf("IM%03d.bmp", i));
            if (prompt.MayWrite(path)) {
                vltest::WriteFileBytes(path, "x");
                written.append(path);
            }
        }
    }
};
}  // namespace

TEST(Question, BatchKeepsYesToAllAndNoToAll)
{
    struct Row {
        int firstButton;      // the answer to the first question
        int expectQuestions;  // for four existing files
        int expectWritten;
    };
    // With four existing files, Yes to All asks once and writes 4, and No to All asks once and
    // writes none. Plain Yes and plain No ask four times, writing 4 and 0.
    const Row rows[] = {{1603, 1, 4}, {1601, 1, 0}, {1, 4, 4}, {2, 4, 0}};
    for (const Row& row : rows) {
        Batch batch;
        for (int i = 0; i < 4; ++i)
            vltest::WriteFileBytes(batch.dir.file(QString::asprintf("IM%03d.bmp", i)), "old");
        // The first argument turns asking on, and %s in the text is replaced by the file's path,
        // as the message check below confirms.
        MCOverwritePrompt prompt(true, QStringLiteral("File %s exists! \nOverwrite existing file?"));
        QString firstMessage;
        prompt.SetAsker([&](const QString& message, MCOverwritePrompt& answers) {
            // The count is tested before it is raised, so only the first message is kept.
            if (!batch.questions++)
                firstMessage = message;
            MCDlgQuestion dlg;
            dlg.m_strMessage = message;
            // Registered anew for each question, so every question that comes up gets the same
            // button.
            vluitest::WhenModal([&] { QTest::mouseClick(dlg.GetButton(row.firstButton), Qt::LeftButton); });
            dlg.DoModal();
            // All four flags must be handed over: the prompt can honour a "to all" answer on later
            // files only if it receives that flag.
            answers.m_bYes = dlg.m_bYes;
            answers.m_bYesToAll = dlg.m_bYesToAll;
            answers.m_bNo = dlg.m_bNo;
            answers.m_bNoToAll = dlg.m_bNoToAll;
        });
        batch.Run(prompt, 4);
        EXPECT_EQ(batch.questions, row.expectQuestions) << row.firstButton;
        EXPECT_EQ(batch.written.size(), row.expectWritten) << row.firstButton;
        EXPECT_EQ(firstMessage, QStringLiteral("File ") + batch.dir.file(QStringLiteral("IM000.bmp")) +
                                    QStringLiteral(" exists! \nOverwrite existing file?"));
    }
}

TEST(Question, NewFilesAndPromptOffNeverAsk)
{
    Batch batch;
    // Of the three paths only this one exists, so the run covers new files and, with asking turned
    // off, an existing one.
    vltest::WriteFileBytes(batch.dir.file(QStringLiteral("IM001.bmp")), "old");
    MCOverwritePrompt off(false, QStringLiteral("File %s exists! \nOverwrite existing file?"));
    // Only counts and answers nothing, so a single unexpected call would show in the total.
    off.SetAsker([&](const QString&, MCOverwritePrompt&) { ++batch.questions; });
    batch.Run(off, 3);
    EXPECT_EQ(batch.questions, 0);
    EXPECT_EQ(batch.written.size(), 3);
}

TEST(Question, UseRescaleKeepsTheChosenIndex)
{
    MCDlgUseRescale dlg;
    EXPECT_EQ(dlg.m_nRescale, 0);
    vluitest::WhenModal([&] {
        // The preselected radio button must agree with the initial index of 0.
        EXPECT_TRUE(dlg.GetRadio(0)->isChecked());
        QTest::mouseClick(dlg.GetRadio(1), Qt::LeftButton);
        vluitest::SaveScreenshot(&dlg, QStringLiteral("dlguserescale"));
        dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // After OK the field holds the index of the checked radio button.
    EXPECT_EQ(dlg.m_nRescale, 1);
}
