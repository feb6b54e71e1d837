// The DICOMDIR dialogs rendered offscreen: no label, check box or button is cut (each gets at
// least the size its text needs) and the grabs are written out for a look when
// VL_SCREENSHOT_DIR names a folder.
#include "support/openfixture.h"
#include "dicom/dicomfile.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/dlgviewdicomdir.h"
#include "media/ui/treedicomdir.h"
#include "ui/listctrl.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// Call it after the dialog is shown and its events have run: it measures the laid-out sizes and
// passes over whatever is not visible. Check boxes are covered as QAbstractButton.
void ExpectNothingClipped(QWidget* dialog)
{
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
        // A label without text has nothing that could be cut.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text().isEmpty()) continue;
        // Some widgets have no minimum size hint and return an invalid size; the ordinary hint
        // then stands in.
        const QSize need = w->minimumSizeHint().isValid() ? w->minimumSizeHint() : w->sizeHint();
        EXPECT_GE(w->width(), need.width()) << w->objectName().toStdString() << " "
                                            << w->metaObject()->className();
        EXPECT_GE(w->height(), need.height()) << w->objectName().toStdString();
        // Inside the dialog.
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        // A control can be large enough and still hang over the edge. Its corner is mapped to the
        // dialog because it may sit inside another widget.
        EXPECT_TRUE(dialog->rect().contains(r)) << w->objectName().toStdString();
    }
}

// The grab is made and checked even when no folder is set, so rendering is tested in each run.
void Save(QWidget* w, const char* name)
{
    const QByteArray dir = qgetenv("VL_SCREENSHOT_DIR");
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + '/' + name);
}

class DicomDirScreens : public apptest::OpenFixture {};

}  // namespace

TEST_F(DicomDirScreens, EveryDialogFitsItsTexts)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    const QString path = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(path.isEmpty());
    // Both dialogs below hold a pointer to this file, so it is declared outside their blocks and
    // outlives them.
    CDicomFile file;
    ASSERT_TRUE(file.ReadWholeFile(path));
    {
        MCDlgOpenDicomdir dialog(m_dir.path() + "/cd/", &file);
        ASSERT_TRUE(dialog.OnInitDialog());
        dialog.show();
        // The media must have all these levels: child() returns null past the end, and the next
        // call would go through it.
        QTreeWidgetItem* series = dialog.Tree()->topLevelItem(0)->child(0)->child(0)->child(1);
        dialog.Tree()->expandAll();
        dialog.Tree()->setCurrentItem(series);
        // Lets the pending layout and paint events run before anything is measured.
        QApplication::processEvents();
        ExpectNothingClipped(&dialog);
        Save(&dialog, "open-dicomdir.png");
    }
    {
        // The series-list variant at its first size, a study's rows listed and one selected.
        MCDlgOpenDicomdirNew dialog(m_dir.path() + "/cd/", &file);
        ASSERT_TRUE(dialog.OnInitDialog());
        dialog.show();
        dialog.m_pTree->setCurrentItem(dialog.m_pTree->topLevelItem(0)->child(1)->child(0));
        // Guards the next line, which takes the second row.
        ASSERT_EQ(dialog.m_pList->topLevelItemCount(), 2);
        dialog.m_pList->topLevelItem(1)->setSelected(true);
        // Selecting a row in code is not a click, so the click handler is called by hand.
        dialog.OnClickList();
        QApplication::processEvents();
        ExpectNothingClipped(&dialog);
        Save(&dialog, "open-dicomdir-series-list.png");
    }
    auto* doc = qobject_cast<CVarloDICOMDoc*>(OpenDicomDirFolderAsDocument(m_dir.path() + "/cd/"));
    // The cast gives null for a failed opening and for a document of another type, so one check
    // covers both.
    ASSERT_NE(doc, nullptr);
    MCDlgViewDicomDir dialog(doc);
    dialog.OnInitDialog();
    dialog.show();
    dialog.Tree()->expandAll();
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0)->child(0)->child(0)->child(0));
    QApplication::processEvents();
    ExpectNothingClipped(&dialog);
    Save(&dialog, "view-dicomdir.png");
}
