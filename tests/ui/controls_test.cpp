/*
 * Drives the colour dialog, the small input controls, the tag list and the navigator through real
 * Qt events and compares the resulting text, pixels, signals and stored settings. A modal dialog
 * blocks its caller, so its answer is queued with WhenModal before DoModal is called. The custom
 * colours are shared by all colour dialogs and outlive each one, so those tests start from a
 * scratch profile that clears them. The navigator runs against a fake document that records scroll
 * requests instead of carrying them out.
 */
#include "ui/btnnavigator.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/taglist.h"
#include "uitest.h"

#include "support/testsupport.h"

#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// ---------------------------------------------------------------- colour dialog

namespace {
// The profile file of the program under a scratch folder.
struct ScratchProfile {
    vltest::ScratchDir dir;
    // The path is redirected before any QSettings object is made here, because setPath does not
    // affect objects that already exist. The colours in memory are cleared too, or a test would
    // see those left by the one before it.
    ScratchProfile()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        MCColorDialog::ResetCustomColors();
    }
    ~ScratchProfile() { MCColorDialog::ResetCustomColors(); }
    // The organisation folder and application name follow the layout QSettings uses for INI files
    // in user scope. They must match the names the dialog stores under, otherwise Keys finds
    // nothing.
    QString File() const { return dir.file(QStringLiteral("Halvenrud/Varlo DICOM Viewer.ini")); }
    // Opens the file anew on each call and returns the slot numbers as text, without the group
    // prefix. A file that does not exist gives an empty list.
    QStringList Keys() const
    {
        QSettings s(File(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Custom Colors"));
        return s.childKeys();
    }
    // A missing key gives an invalid QVariant, which toLongLong turns into 0, so check Keys first
    // when 0 would be a plausible colour.
    QVariant Value(const QString& key) const
    {
        QSettings s(File(), QSettings::IniFormat);
        return s.value(QStringLiteral("Custom Colors/") + key);
    }
};

// Searches all descendants and returns the first match or nullptr. The ampersand that marks a
// shortcut key is removed first, as it may stand anywhere in the caption; text() returns a copy,
// so the button keeps its own.
QPushButton* FindButton(QWidget* w, const QString& textPart)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')).contains(textPart))
            return b;
    return nullptr;
}
}  // namespace

TEST(ColorDialog, FreshProfileIsWhiteAndWritesNothing)
{
    ScratchProfile profile;
    EXPECT_TRUE(MCColorDialog::IsNotLoaded());
    MCColorDialog dlg(0);
    vluitest::WhenModal([&] { dlg.reject(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Running the dialog has loaded the colours, even though it was cancelled.
    EXPECT_FALSE(MCColorDialog::IsNotLoaded());
    // White stands for an empty slot: a slot without a key reads as white, and a white slot is
    // stored without a key.
    for (int i = 0; i < MCColorDialog::kCustomCount; ++i)
        EXPECT_EQ(MCColorDialog::GetCustomColor(i), 0xFFFFFFu) << i;
    EXPECT_TRUE(profile.Keys().isEmpty());
}

TEST(ColorDialog, CustomColourAddedInTheDialogIsKeptEvenAfterCancel)
{
    ScratchProfile profile;
    {
        // Colours keep red in the low byte, so 0x0000FF is red. It is the dialog's current colour
        // and therefore the one the button adds.
        MCColorDialog dlg(0x0000FF);
        vluitest::WhenModal([&] {
            QPushButton* add = FindButton(&dlg, QStringLiteral("Add to Custom Colors"));
            ASSERT_NE(add, nullptr);
            add->click();
            vluitest::SaveScreenshot(&dlg, QStringLiteral("colordialog"));
            dlg.reject();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    // The added colour goes to slot 0. The other slots are still white and so have no keys.
    ASSERT_EQ(profile.Keys(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(profile.Value(QStringLiteral("0")).toLongLong(), 0x0000FF);

    // A second dialog shares the colours in memory without reading the profile.
    QSettings(profile.File(), QSettings::IniFormat).setValue(QStringLiteral("Custom Colors/5"), 0x123456);
    MCColorDialog second(0);
    vluitest::WhenModal([&] {
        EXPECT_EQ(MCColorDialog::FromQColor(QColorDialog::customColor(0)), 0x0000FFu);
        EXPECT_EQ(MCColorDialog::FromQColor(QColorDialog::customColor(5)), 0xFFFFFFu);
        second.reject();
    });
    second.DoModal();

    // A later run reads them back; setting a slot to white deletes its key.
    MCColorDialog::ResetCustomColors();
    MCColorDialog::LoadCustomColors();
    EXPECT_EQ(MCColorDialog::GetCustomColor(0), 0x0000FFu);
    EXPECT_EQ(MCColorDialog::GetCustomColor(5), 0x123456u);
    // Slot 0 turns white and loses its key, slot 5 is untouched and slot 7 is new, which leaves
    // the keys 5 and 7.
    MCColorDialog::SetCustomColor(0, 0xFFFFFF);
    MCColorDialog::SetCustomColor(7, 0x00FF00);
    MCColorDialog::SaveCustomColors();
    QStringList keys = profile.Keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("5"), QStringLiteral("7")}));
    EXPECT_EQ(profile.Value(QStringLiteral("7")).toLongLong(), 0x00FF00);
}

TEST(ColorDialog, OkReturnsTheChosenColourInRedLowOrder)
{
    ScratchProfile profile;
    uint32_t color = 0x00FF00;   // green
    MCColorDialog dlg(0);
    // Green replaces the constructor's black as the starting colour, so the blue result below can
    // come from neither.
    dlg.SetInitialColor(color);
    vluitest::WhenModal([&] {
        dlg.setCurrentColor(QColor(0, 0, 255));
        dlg.accept();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), 0xFF0000u);   // blue is the high byte
}

TEST(ColorButton, ShowsItsColourFlat)
{
    MCColorButton button;
    button.resize(40, 20);
    button.SetColor(0x0000FF);
    const QImage img = button.grab().toImage();
    // Two opposite corners and the centre of the 40 x 20 button: a border or bevel would change
    // the corner pixels.
    for (const QPoint p : {QPoint(0, 0), QPoint(20, 10), QPoint(39, 19)})
        EXPECT_EQ(img.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
}

// ---------------------------------------------------------------- small controls

TEST(EditDisabled, NeverTakesTheFocusAndUsesButtonFace)
{
    QWidget dlg;
    // Children join the tab order as they are created, so Tab from the first field would reach the
    // disabled edit next if it took the focus.
    auto* before = new QLineEdit(&dlg);
    auto* edit = new MCEditDisabled(&dlg);
    auto* after = new QLineEdit(&dlg);
    before->move(0, 0);
    edit->move(0, 30);
    after->move(0, 60);
    edit->setText(QStringLiteral("512"));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // A widget has the focus only while its window is active, so the focus checks must wait for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(after->hasFocus());
    // In Qt, setFocus works even on a widget whose focus policy is NoFocus, so this asks for more
    // than being skipped by Tab.
    edit->setFocus();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Button));
    EXPECT_EQ(edit->cursor().shape(), Qt::ArrowCursor);
}

TEST(ParseText, WholeTextMustBeANumber)
{
    struct Row {
        const char* text;
        bool ok;
        quint32 value;
    };
    // Blanks around the number are allowed, but not within it, and either sign is refused.
    // 4294967295 is the largest value that fits 32 bits; one more is refused, not wrapped to 0.
    const Row rows[] = {{"512", true, 512},       {" 7 ", true, 7},     {"", false, 0},
                        {"12a", false, 0},        {"-3", false, 0},     {"+3", false, 0},
                        {"4294967295", true, 0xFFFFFFFFu}, {"4294967296", false, 0},
                        {"99999999999999999999999", false, 0}, {"1 2", false, 0}};
    for (const Row& row : rows) {
        quint32 v = 0;
        EXPECT_EQ(ParseUnsignedText(QString::fromLatin1(row.text), &v), row.ok) << row.text;
        // The output is compared after a success; what it holds after a refusal is left open.
        if (row.ok) {
            EXPECT_EQ(v, row.value) << row.text;
        }
    }
    // The signed range ends at 32 bits even where long has 64: -2147483648 is accepted and
    // 2147483648 refused.
    long s = 0;
    EXPECT_TRUE(ParseSignedText(QStringLiteral("-2147483648"), &s));
    EXPECT_EQ(s, -2147483648L);
    EXPECT_FALSE(ParseSignedText(QStringLiteral("2147483648"), &s));
    EXPECT_FALSE(ParseSignedText(QStringLiteral("-"), &s));
}

TEST(DropFilesCombo, TakesTheFirstDroppedFileAndTellsItsOwner)
{
    vltest::ScratchDir dir;
    QStringList files;
    for (const char* n : {"a.dcm", "b.dcm", "c.dcm"}) {
        files.append(dir.file(QString::fromLatin1(n)));
        vltest::WriteFileBytes(files.last(), "x");
    }
    QWidget owner;
    auto* combo = new MCDropFilesCombo(&owner);
    combo->DragAcceptFiles();
    combo->resize(300, 24);
    owner.show();
    QSignalSpy spy(combo, &MCDropFilesCombo::command);

    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls.append(QUrl::fromLocalFile(f));
    mime.setUrls(urls);
    // The enter and drop events are sent straight to the combo, so no drag by the window system is
    // needed.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo, &drop);
    EXPECT_EQ(combo->currentText(), files.first());
    // Three files were dropped, yet the owner hears of one command.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 31121);

    // A choice from the list reports after the text has changed.
    combo->addItem(QStringLiteral("/data/one.dcm"));
    combo->addItem(QStringLiteral("/data/two.dcm"));
    QString textAtNotice;
    // Reads the text inside the signal, so a notice sent before the text changes would record the
    // old path.
    QObject::connect(combo, &MCDropFilesCombo::command, [&](int) { textAtNotice = combo->currentText(); });
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);   // open the list
    // Row 1 is the second path, because the drop set the text without adding a list entry.
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(textAtNotice, QStringLiteral("/data/two.dcm"));
    // One notice from the drop and one from the choice.
    EXPECT_EQ(spy.count(), 2);

    // A long path is taken whole.
    const QString longPath = dir.path() + QLatin1Char('/') + QString(300, QLatin1Char('d')) + QStringLiteral(".dcm");
    combo->DropFiles({longPath});
    EXPECT_EQ(combo->currentText(), longPath);
    // Cleared so that the counts below start at zero, whatever DropFiles reported.
    spy.clear();
    textAtNotice.clear();

    // The owner's own changes are not reported; typing is.
    combo->setEditText(QStringLiteral("/x"));
    EXPECT_EQ(spy.count(), 0);
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("y"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(PreviewButton, IgnoresClicks)
{
    MCPreviewButton button;
    button.resize(64, 64);
    QPixmap pm(16, 16);
    pm.fill(Qt::green);
    button.SetBitmap(pm);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    // A 16 x 16 picture drawn from the button's top-left corner would end before (32, 32), so
    // green there means it was centred or enlarged.
    EXPECT_EQ(button.grab().toImage().pixelColor(32, 32), QColor(Qt::green));
}

// ---------------------------------------------------------------- tag list

TEST(TagList, TipNamesTheElementOfTheRow)
{
    struct Row {
        const char* first;
        const char* tipStart;   // empty: no tip
    };
    // The tag must open the text, after optional blanks, with a comma between group and element.
    // The blank after the comma may be missing, lower-case hex digits are accepted and text after
    // the tag is ignored.
    const Row rows[] = {
        {"0010, 0010", "(0010, 0010), PN, "},
        {"0010,0010 Patient's Name", "(0010, 0010), PN, "},
        {"  7fe0, 0010", "(7FE0, 0010), OB, "},
        {"0028, 0000", ""},   // group length: no tip
        {"Patient", ""},
        {"0010 0010", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        const QString tip = MCTagList::TipTextForRowText(QString::fromLatin1(row.first));
        if (!*row.tipStart) {
            EXPECT_TRUE(tip.isEmpty()) << row.first << " -> " << tip.toStdString();
        } else {
            EXPECT_TRUE(tip.startsWith(QString::fromLatin1(row.tipStart))) << row.first << " -> " << tip.toStdString();
            // The prefix alone would also pass the check above, so a longer tip shows that a name
            // follows it.
            EXPECT_GT(tip.size(), int(strlen(row.tipStart))) << "dictionary name missing: " << tip.toStdString();
        }
    }
    EXPECT_EQ(MCTagList::TipTextForRowText(QStringLiteral("0010, 0010")),
              QStringLiteral("(0010, 0010), PN, Patient's Name"));
}

TEST(TagList, HoverSetsTheToolTextAndCopiesSelectedRows)
{
    MCTagList list;
    list.InsertColumn(0, QStringLiteral("Tag"), 90);
    list.InsertColumn(1, QStringLiteral("Value"), 120);
    list.InsertItem(0, QStringLiteral("0010, 0010"));
    list.SetItemText(0, 1, QStringLiteral("DOE^JOHN"));
    list.InsertItem(1, QStringLiteral("0010, 0020"));
    list.SetItemText(1, 1, QStringLiteral("12345"));
    // A row whose text is no tag, used to check that moving there clears the previous tip.
    list.InsertItem(2, QStringLiteral("Nothing"));
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    const QRect r0 = list.visualItemRect(list.topLevelItem(0));
    QTest::mouseMove(list.viewport(), r0.center());
    EXPECT_EQ(list.CurrentTipText(), QStringLiteral("(0010, 0010), PN, Patient's Name"));
    QTest::mouseMove(list.viewport(), list.visualItemRect(list.topLevelItem(2)).center());
    EXPECT_TRUE(list.CurrentTipText().isEmpty());
    // Below the last row, where no item lies under the mouse.
    QTest::mouseMove(list.viewport(), QPoint(5, list.viewport()->height() - 3));
    EXPECT_TRUE(list.CurrentTipText().isEmpty());

    list.clearSelection();
    list.topLevelItem(0)->setSelected(true);
    list.topLevelItem(1)->setSelected(true);
    // Cells are separated by tabs, and each row ends in a newline, the last one included.
    EXPECT_EQ(list.SelectionText(), QStringLiteral("0010, 0010\tDOE^JOHN\n0010, 0020\t12345\n"));
    list.setFocus();
    QTest::keySequence(&list, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), list.SelectionText());
}

// ---------------------------------------------------------------- navigator

namespace {
// By default the view shows the top-left quarter of the image: a 400 x 400 tile on an 800 x 800
// image with no scroll.
struct FakeDocument : MCNavigatorSource {
    QRect tile{0, 0, 400, 400};
    QRect image{0, 0, 800, 800};
    QPoint scroll{0, 0};
    double zoom = 2.0;
    QImage bitmap;
    QList<QPoint> scrolled;
    QRect GetCurrentTileSize() const override { return tile; }
    QRect GetCurrentImageDisplaySize() const override { return image; }
    void GetCurrentTileScroll(QPoint* s, double* z) const override
    {
        *s = scroll;
        *z = zoom;
    }
    QImage GetCurrentDisplayBitmap() const override { return bitmap; }
    bool HasView() const override { return true; }
    double GetViewZoom() const override { return zoom; }
    // Keeps the request and leaves scroll as it is, so the geometry stays the same during a drag.
    void ScrollCurrentTile(int dx, int dy) override { scrolled.append(QPoint(dx, dy)); }
};
}  // namespace

TEST(Navigator, FrameShowsTheVisiblePartAndDragScrolls)
{
    // Declared before the navigator, so it is still alive when the navigator that was given its
    // address is destroyed.
    FakeDocument doc;
    doc.bitmap = QImage(8, 8, QImage::Format_RGB32);
    doc.bitmap.fill(Qt::blue);
    MCBtnNavigator nav;
    nav.resize(102, 102);   // usable area 100 x 100: scale 1/8
    nav.show();
    nav.SetDocument(&doc);
    // One pixel is left free on each side, and 800 image pixels fit into the remaining 100.
    EXPECT_EQ(nav.GetImageRect(), QRect(1, 1, 100, 100));
    // The tile of 400 at scale 1/8 gives a frame of 50 x 50 in the top-left corner.
    EXPECT_EQ(nav.GetFrameRect(), QRect(1, 1, 50, 50));
    EXPECT_TRUE(nav.CanDrag());
    const QImage img = nav.grab().toImage();
    // The frame line is at least two pixels thick. The blue at (25, 25) shows that its inside is
    // not filled.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 255, 64));
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 64));
    EXPECT_EQ(img.pixelColor(25, 25), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(75, 75), QColor(Qt::blue));
    vluitest::SaveScreenshot(&nav, QStringLiteral("navigator"));

    // (20, 20) lies inside the frame, which covers 1 to 50 both ways.
    QTest::mousePress(&nav, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(nav.IsDragging());
    QTest::mouseMove(&nav, QPoint(10, 20));
    QTest::mouseRelease(&nav, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_FALSE(nav.IsDragging());
    ASSERT_FALSE(doc.scrolled.isEmpty());
    // Dragging left gives a positive dx, since the step is the old position minus the new one: 20
    // - 10 = 10.
    EXPECT_EQ(doc.scrolled.last(), QPoint(40, 0));   // 10 px / (1/8) = 80 view px, / zoom 2
}

TEST(Navigator, WholeImageVisibleOrEmptyGeometryNeverDrags)
{
    struct Row {
        QRect tile, image;
        double zoom;
        bool drawsImage;
    };
    // In the last two rows the image is larger than the tile, so a drag does start, but a zoom of
    // NaN or 0 cannot be divided by and no scroll may follow.
    const Row rows[] = {
        {QRect(0, 0, 800, 800), QRect(0, 0, 400, 300), 1.0, true},   // whole image visible
        {QRect(), QRect(), 1.0, false},                              // empty tile and image
        {QRect(0, 0, 400, 400), QRect(), 1.0, false},                // no image
        {QRect(0, 0, 100, 100), QRect(0, 0, 800, 800), std::nan(""), true},
        {QRect(0, 0, 100, 100), QRect(0, 0, 800, 800), 0.0, true},
    };
    for (const Row& row : rows) {
        FakeDocument doc;
        doc.tile = row.tile;
        doc.image = row.image;
        doc.zoom = row.zoom;
        MCBtnNavigator nav;
        nav.resize(102, 102);
        nav.show();
        nav.SetDocument(&doc);
        // Forces a paint, so the drawing code also runs with the empty rectangles and unusable
        // zooms.
        nav.grab();
        EXPECT_EQ(!nav.GetImageRect().isEmpty(), row.drawsImage);
        // Pressed inside the frame (the top-left corner when there is one).
        QTest::mousePress(&nav, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // A drag needs a drawn image wider than the tile: 100 < 800 starts one, 800 < 400 does
        // not.
        EXPECT_EQ(nav.IsDragging(), row.drawsImage && row.tile.width() < row.image.width());
        QTest::mouseMove(&nav, QPoint(20, 20));
        QTest::mouseRelease(&nav, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        // Nothing to drag, or a zoom that is not a positive number: the view is never scrolled.
        EXPECT_TRUE(doc.scrolled.isEmpty()) << row.tile.width() << " " << row.zoom;
    }
    // Without a document only the shadow background is drawn.
    MCBtnNavigator nav;
    nav.resize(50, 50);
    const QImage img = nav.grab().toImage();
    EXPECT_EQ(img.pixel(25, 25), nav.palette().color(QPalette::Dark).rgb());
}
