// Edit > Anonymize Header: every view of the document's identity shows the blanked texts at
// once (child frame title, information bar, DICOMDIR pane, Documents and Document List panes,
// corner texts), and the other document keeps its own.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/childframe.h"
#include "app/base/infobar.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "batch/anoncommands.h"
#include "batch/anonprompt.h"
#include "document/varlodicomdoc.h"
#include "media/ui/treedicomdirpane.h"
#include "support/openfixture.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

using namespace vltest;

namespace {

// Stands in for the message boxes so that the command runs without a user. Errors and information
// texts are collected, and the test expects none.
class SilentPrompt : public MCAnonPrompt {
public:
    void Attention() override { ++asked; }
    void AttentionBurnedIn(const QString&) override { ++asked; }
    void Error(const QString& text) override { messages << text; }
    void Information(const QString& text) override { messages << text; }
    // Agrees to every question, so the command is not stopped by a refusal.
    bool Question(const QString&) override { return true; }
    int asked = 0;
    QStringList messages;
};

// Every text a widget and its item views show.
QStringList Texts(QWidget* w)
{
    QStringList texts;
    // A missing pane gives an empty list. The check before the command then fails, so an absent
    // pane cannot pass as a blanked one.
    if (!w) return texts;
    // The casts look at w itself, not at its children, so the pane window has to be the item view.
    // For a tree the iterator visits all levels, but column 0 alone is read.
    if (auto* tree = qobject_cast<QTreeWidget*>(w))
        for (QTreeWidgetItemIterator it(tree); *it; ++it) texts << (*it)->text(0);
    if (auto* list = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    if (auto* table = qobject_cast<QTableWidget*>(w))
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->item(r, c)) texts << table->item(r, c)->text();
    // Cells without an item were skipped above, because item() returns null for them.
    return texts;
}

bool Mentions(const QStringList& texts, const QString& what)
{
    for (const QString& t : texts)
        if (t.contains(what)) return true;
    return false;
}

// Opens documents through the base fixture and adds the anonymize commands, the DICOMDIR pane and
// the silent prompt.
class AnonymizeIdentityTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        VLRegisterAnonymizeCommands();
        VLRegisterDicomDirPane();
        SetAnonPrompt(&m_prompt);
    }
    void TearDown() override
    {
        // The prompt is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes away.
        SetAnonPrompt(nullptr);
        OpenFixture::TearDown();
    }
    SilentPrompt m_prompt;
    ScratchDir m_series;
};

}  // namespace

TEST_F(AnonymizeIdentityTest, EveryViewOfTheDocumentShowsTheBlankedName)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(apptest::WriteTwoSeries(m_series.path()));
    // Opening the folder gives one document for each of its two series, which the next check
    // relies on.
    theApp.OpenDocumentFile(m_series.path());
    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 2);
    CVarloDICOMDoc* doc = docs[1];   // Beta^Bob's series, the active document
    ASSERT_EQ(m_frame->GetActiveDicomDocument(), doc);
    CChildFrame* child = doc->GetFrame();
    ASSERT_NE(child, nullptr);
    for (int pane : {vlshell::kPaneDicomDir, vlshell::kPaneDocuments, vlshell::kPaneDocumentList})
        m_frame->ShowPane(pane);
    // Lets queued updates run so that the panes are filled before their texts are read.
    QApplication::processEvents();
    QWidget* dicomDir = m_frame->GetPaneWindow(vlshell::kPaneDicomDir);
    QWidget* documents = m_frame->GetPaneWindow(vlshell::kPaneDocuments);
    QWidget* documentList = m_frame->GetPaneWindow(vlshell::kPaneDocumentList);
    CVarloDICOMView* view = doc->GetDicomView();
    ASSERT_NE(view, nullptr);

    // Holds a function instead of a text, so the same table reads each view afresh before and
    // after the command.
    struct Shown {
        const char* where;
        std::function<QStringList()> texts;
    };
    const Shown shown[] = {
        {"child frame title", [&] { return QStringList{child->windowTitle()}; }},
        {"information bar", [&] { return QStringList{child->GetInfoBar()->GetText()}; }},
        {"DICOMDIR pane", [&] { return Texts(dicomDir); }},
        {"Documents pane", [&] { return Texts(documents); }},
        {"Document List pane", [&] { return Texts(documentList); }},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.where);
        const QStringList before = s.texts();
        // Either the name or the patient ID is enough, since a view need not show both. Without
        // this check the later one could pass on a view that had shown neither.
        EXPECT_TRUE(Mentions(before, "Beta") || Mentions(before, "PB-2")) << before.join('|').toStdString();
    }
    const QImage cornersBefore = view->RenderToImage();

    QAction* anonymize = m_frame->Commands().Action(vlshell::kCmdAnonymizeHeader);
    // Triggering a disabled QAction does nothing, so this stops the test here with a clear cause.
    ASSERT_TRUE(anonymize->isEnabled());
    anonymize->trigger();
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join('|').toStdString();

    // At once: no event is processed before the views are read.
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.where);
        const QStringList after = s.texts();
        // Stricter than the first loop: neither the name nor the ID may remain.
        EXPECT_FALSE(Mentions(after, "Beta") || Mentions(after, "PB-2")) << after.join('|').toStdString();
    }
    // Shows that the name was replaced by a new text and not merely removed.
    EXPECT_TRUE(child->GetInfoBar()->GetText().startsWith("Anonymous")) << child->GetInfoBar()->GetText().toStdString();
    // The other document is another patient's and keeps its name.
    EXPECT_TRUE(Mentions(Texts(documentList), "Alpha^Ann"));
    EXPECT_TRUE(Mentions(Texts(documents), "Alpha^Ann"));
    EXPECT_EQ(docs[0]->GetFrame()->windowTitle(), "Alpha^Ann - AXIAL");
    // The corner texts are drawn anew from the blanked header.
    EXPECT_NE(view->RenderToImage(), cornersBefore);
}
