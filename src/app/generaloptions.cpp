/*
 * Builds the General Options sheet with its Annotations and Extra Windows pages, and runs it for
 * the main frame. InitPage copies values from g_pUserOptions, which must exist by then, into the
 * page's members and controls; OnOK carries them back. The sheet's accept stands between the two:
 * it validates the shown pages, lets them write, and closes last. After an OK the main frame tells
 * the active view of its child frames that options have changed.
 */
#include "app/generaloptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "app/varlodicomapp.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

namespace {
MCUpDown* Spin(QWidget* parent, int id, QLineEdit* buddy)
{
    // The parent owns the spin button, and its number becomes the object name, so 1107 is named
    // "1107". The caller still has to place it in a layout and connect deltaPos.
    auto* spin = new MCUpDown(parent);
    spin->setObjectName(QString::number(id));
    spin->SetBuddy(buddy);
    return spin;
}

// The face as the options record keeps it.
QString RecordFace(const QString& family)
{
    // The limit counts UTF-16 units, as QString does; a shorter name comes back whole.
    return family.left(MCOptionsFont::kMaxFaceNameLength);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
MCPPAnnotations::MCPPAnnotations(QWidget* parent) : MCOptionsPage(parent)
{
    auto* anno = new QGroupBox(QStringLiteral("Annotations"), this);
    m_lblAnno = Named(new QLabel(QStringLiteral("Default annotation color "), anno), 1243);
    m_btnAnno = Named(new MCColorButton(anno), 1242);
    m_chkUS = Named(new QCheckBox(QStringLiteral("Show default annotations in US"), anno), 1241);
    m_sampleAnno = Named(new MCEditDisabled(anno), 1168);
    auto* fontAnno = Named(new QPushButton(QStringLiteral("Select Default Font..."), anno), 1260);
    auto* ga = new QGridLayout(anno);
    ga->addWidget(m_lblAnno, 0, 0);
    ga->addWidget(m_btnAnno, 0, 1);
    ga->addWidget(m_chkUS, 1, 0, 1, 2);
    ga->addWidget(m_sampleAnno, 2, 0);
    ga->addWidget(fontAnno, 2, 1);

    auto* meas = new QGroupBox(QStringLiteral("Measurements"), this);
    m_lblDist = Named(new QLabel(QStringLiteral("Default distance color "), meas), 1253);
    m_btnDist = Named(new MCColorButton(meas), 1252);
    m_lblAngle = Named(new QLabel(QStringLiteral("Default angle color "), meas), 1247);
    m_btnAngle = Named(new MCColorButton(meas), 1246);
    m_edLineWidth = Named(new QLineEdit(meas), 1169);
    m_edLineWidth->setMaximumWidth(48);
    auto* spinWidth = Spin(meas, 1107, m_edLineWidth);
    m_sampleMeas = Named(new MCEditDisabled(meas), 1167);
    auto* fontMeas = Named(new QPushButton(QStringLiteral("Select Default Font..."), meas), 1003);
    auto* gm = new QGridLayout(meas);
    gm->addWidget(m_lblDist, 0, 0);
    gm->addWidget(m_btnDist, 0, 1);
    gm->addWidget(m_lblAngle, 1, 0);
    gm->addWidget(m_btnAngle, 1, 1);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("Line Width"), meas));
    widthRow->addWidget(m_edLineWidth);
    widthRow->addWidget(spinWidth);
    widthRow->addStretch();
    gm->addLayout(widthRow, 2, 0, 1, 2);
    gm->addWidget(m_sampleMeas, 3, 0);
    gm->addWidget(fontMeas, 3, 1);

    auto* size = new QGroupBox(QStringLiteral("Font size"), this);
    m_rbAbsolute = Named(new QRadioButton(QStringLiteral("Absolute (taken from font dialog)"), size), 1175);
    m_rbRelative = Named(new QRadioButton(QStringLiteral("Relative to image width"), size), 1176);
    m_edFactor = Named(new QLineEdit(size), 1178);
    m_edFactor->setMaximumWidth(48);
    auto* spinFactor = Spin(size, 1177, m_edFactor);
    // These three follow the factor edit: EnableFactor switches them on and off together with it.
    m_factorControls[0] = Named(new QLabel(QStringLiteral("1/"), size), 1179);
    m_factorControls[1] = spinFactor;
    m_factorControls[2] = Named(new QLabel(QStringLiteral("of image width"), size), 1180);
    auto* gs = new QGridLayout(size);
    gs->addWidget(m_rbAbsolute, 0, 0, 1, 5);
    gs->addWidget(m_rbRelative, 1, 0);
    gs->addWidget(m_factorControls[0], 1, 1);
    gs->addWidget(m_edFactor, 1, 2);
    gs->addWidget(spinFactor, 1, 3);
    gs->addWidget(m_factorControls[2], 1, 4);
    gs->setColumnStretch(5, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(anno);
    outer->addWidget(meas);
    outer->addWidget(size);
    outer->addStretch();

    // The colour member is passed by reference, so one call updates both the page's copy and the
    // button beside it.
    connect(m_btnAnno, &QPushButton::clicked, this, [this] { PickColor(m_crAnnoColor, m_btnAnno); });
    connect(m_btnDist, &QPushButton::clicked, this, [this] { PickColor(m_crDistColor, m_btnDist); });
    connect(m_btnAngle, &QPushButton::clicked, this, [this] { PickColor(m_crAngleColor, m_btnAngle); });
    // QLabel has no clicked signal, so the page filters the labels' events and lets a click on the
    // text act like its button.
    for (QLabel* label : {m_lblAnno, m_lblDist, m_lblAngle}) label->installEventFilter(this);
    connect(fontAnno, &QPushButton::clicked, this, [this] { PickFont(m_annoFont, m_sampleAnno); });
    connect(fontMeas, &QPushButton::clicked, this, [this] { PickFont(m_measFont, m_sampleMeas); });
    connect(spinWidth, &MCUpDown::deltaPos, this, &MCPPAnnotations::OnLineWidthSpin);
    connect(spinFactor, &MCUpDown::deltaPos, this, &MCPPAnnotations::OnFactorSpin);
    // clicked is not emitted by setChecked, so filling the page does not run these handlers;
    // InitPage calls EnableFactor itself.
    connect(m_rbAbsolute, &QRadioButton::clicked, this, &MCPPAnnotations::EnableFactor);
    connect(m_rbRelative, &QRadioButton::clicked, this, &MCPPAnnotations::EnableFactor);
    connect(m_chkUS, &QCheckBox::clicked, this, [this](bool on) { m_bShowAnnotationsInUS = on; });
    // Typed text reaches the member only when it parses as an integer. The range is not tested
    // here but in Validate.
    connect(m_edFactor, &QLineEdit::editingFinished, this, [this] {
        int v = 0;
        if (ReadInt(m_edFactor, v)) m_nFontSizeFactor = v;
    });
}

void MCPPAnnotations::InitPage()
{
    const MCUserOptions& o = *g_pUserOptions;
    m_crAnnoColor = o.m_crAnnoColor;
    m_crDistColor = o.m_crDistColor;
    m_crAngleColor = o.m_crAngleColor;
    m_bShowAnnotationsInUS = o.m_bShowAnnotationsInUS;
    m_annoFont = o.m_annoFont;
    m_measFont = o.m_measFont;
    m_nLineWidth = o.m_nLineWidth;
    m_nFontSizeType = o.m_nFontSizeType;
    m_nFontSizeFactor = o.m_nFontSizeFactor;

    m_btnAnno->SetColor(m_crAnnoColor);
    m_btnDist->SetColor(m_crDistColor);
    m_btnAngle->SetColor(m_crAngleColor);
    m_chkUS->setChecked(m_bShowAnnotationsInUS);
    m_edLineWidth->setText(QString::number(m_nLineWidth));
    m_edFactor->setText(QString::number(m_nFontSizeFactor));
    (m_nFontSizeType == 1 ? m_rbRelative : m_rbAbsolute)->setChecked(true);
    ShowSample(m_annoFont, m_sampleAnno);
    ShowSample(m_measFont, m_sampleMeas);
    // Must come after the radio buttons are set, because it reads them. It also reduces the type
    // to 1 or 0: a stored 5 selects "Absolute" and becomes 0.
    EnableFactor();
}

// Shows the face name in its own font at a fixed 10 points; the height in the record does not
// affect the sample.
void MCPPAnnotations::ShowSample(const MCOptionsFont& record, MCEditDisabled* sample)
{
    QFont font(record.m_strFaceName, 10);
    // QFont weights run from 1 to 1000, so a recorded 0 is used as 1 and 1200 as 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(record.m_nWeight, 1, 1000)));
    font.setItalic(record.m_bItalic != 0);
    font.setUnderline(record.m_bUnderline != 0);
    font.setStrikeOut(record.m_bStrikeOut != 0);
    sample->setFont(font);
    sample->setText(record.m_strFaceName);
    // setText leaves the cursor at the end; moving it to 0 brings the start of a long name into
    // view.
    sample->setCursorPosition(0);
}

// Derives the type from the radio buttons, then enables the factor controls only for a size
// relative to the image width.
void MCPPAnnotations::EnableFactor()
{
    m_nFontSizeType = m_rbRelative->isChecked() ? 1 : 0;
    const bool on = m_nFontSizeType == 1;
    m_edFactor->setEnabled(on);
    for (QWidget* w : m_factorControls) w->setEnabled(on);
}

bool MCPPAnnotations::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_lblAnno) PickColor(m_crAnnoColor, m_btnAnno);
        else if (watched == m_lblDist) PickColor(m_crDistColor, m_btnDist);
        else if (watched == m_lblAngle) PickColor(m_crAngleColor, m_btnAngle);
    }
    // The release still goes to the base class after a picker has run, so the labels keep their
    // normal event handling.
    return MCOptionsPage::eventFilter(watched, event);
}

void MCPPAnnotations::PickColor(COLORREF& color, MCColorButton* button)
{
    // color is both the starting value and the result. The button is repainted only when the
    // dialog reports a choice.
    if (MCColorDialog::PickColor(this, color)) button->SetColor(color);
}

void MCPPAnnotations::PickFont(MCOptionsFont& record, MCEditDisabled* sample)
{
    QFont initial(record.m_strFaceName);
    // setPointSize refuses zero and negative sizes, so a record without a usable height opens the
    // dialog at 1 point.
    initial.setPointSize(std::max(1, record.m_nHeight));
    initial.setWeight(static_cast<QFont::Weight>(std::clamp<int>(record.m_nWeight, 1, 1000)));
    initial.setItalic(record.m_bItalic != 0);
    initial.setUnderline(record.m_bUnderline != 0);
    initial.setStrikeOut(record.m_bStrikeOut != 0);
    QFontDialog dialog(initial, this);
    // The record is written only below this line, so Cancel leaves it and the sample unchanged.
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont f = dialog.selectedFont();
    // pointSize() is -1 for a font sized in pixels, and so is pointSizeF(); -1 + 0.5 then
    // truncates to 0, which the lower bound above turns into 1 the next time.
    record.m_nHeight = f.pointSize() > 0 ? f.pointSize() : static_cast<int>(f.pointSizeF() + 0.5);
    record.m_nWeight = f.weight();
    record.m_bItalic = f.italic();
    record.m_bUnderline = f.underline();
    record.m_bStrikeOut = f.strikeOut();
    record.m_strFaceName = RecordFace(f.family());
    // Drawn from the record, not from the dialog's font, so the sample shows the face name as
    // shortened for storage.
    ShowSample(record, sample);
}

// On failure value is left untouched. The spin handlers depend on this: they preload it with the
// last good number.
bool MCPPAnnotations::ReadInt(const QLineEdit* edit, int& value)
{
    long v = 0;
    // long can be wider than 32 bits, so the bounds are tested before the narrowing cast;
    // 2147483648 is refused, not wrapped to a negative number.
    if (!ParseSignedText(edit->text(), &v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void MCPPAnnotations::OnLineWidthSpin(int delta)
{
    int v = m_nLineWidth;
    ReadInt(m_edLineWidth, v);
    // Up arrives as -1, hence the subtraction: from 2, up gives 2 - (-1) = 3, and another up gives
    // 4, clamped back to 3.
    m_nLineWidth = std::clamp(v - delta, kLineWidthMin, kLineWidthMax);
    m_edLineWidth->setText(QString::number(m_nLineWidth));
}

void MCPPAnnotations::OnFactorSpin(int delta)
{
    // A spin continues from the number typed in the edit; when that text does not parse, it
    // continues from the last stored factor.
    int v = m_nFontSizeFactor;
    ReadInt(m_edFactor, v);
    m_nFontSizeFactor = std::clamp(v - delta, MCUserOptions::kFontSizeFactorMin, MCUserOptions::kFontSizeFactorMax);
    m_edFactor->setText(QString::number(m_nFontSizeFactor));
}

// Reports one problem at a time, the line width before the factor. The factor must be valid even
// while "Absolute" is selected and its edit is disabled, because OnOK stores it either way.
bool MCPPAnnotations::Validate()
{
    int width = 0, factor = 0;
    const bool widthOk = ReadInt(m_edLineWidth, width);
    const bool factorOk = ReadInt(m_edFactor, factor);
    QLineEdit* bad = nullptr;
    QString text;
    if (!widthOk) {
        bad = m_edLineWidth;
        text = QStringLiteral("Please enter an integer.");
    } else if (!factorOk || factor < MCUserOptions::kFontSizeFactorMin || factor > MCUserOptions::kFontSizeFactorMax) {
        bad = m_edFactor;
        text = QStringLiteral("Please enter an integer between %1 and %2.")
                   .arg(MCUserOptions::kFontSizeFactorMin)
                   .arg(MCUserOptions::kFontSizeFactorMax);
    }
    // The members change only when both edits pass, so a refused width does not let a new factor
    // through from here.
    if (!bad) {
        m_nLineWidth = width;
        m_nFontSizeFactor = factor;
        return true;
    }
    UiShell().ShowWarning(this, text);
    bad->setFocus();
    // With the bad text selected, the next typing replaces it.
    bad->selectAll();
    return false;
}

// Expects Validate to have succeeded: the line width and factor come from the members it sets, not
// from the edits. The check box and radio buttons are read directly.
void MCPPAnnotations::OnOK()
{
    MCUserOptions& o = *g_pUserOptions;
    o.m_crAnnoColor = m_crAnnoColor;
    o.m_crDistColor = m_crDistColor;
    o.m_crAngleColor = m_crAngleColor;
    o.m_bShowAnnotationsInUS = m_chkUS->isChecked();
    o.m_annoFont = m_annoFont;
    o.m_measFont = m_measFont;
    o.m_nLineWidth = m_nLineWidth;
    o.m_nFontSizeType = m_rbRelative->isChecked() ? 1 : 0;
    o.m_nFontSizeFactor = m_nFontSizeFactor;
    // The refreshes follow the last assignment, so whatever they read from the options record is
    // already new. Without a main frame its toolbars and font panes are skipped.
    theApp.LoadFontStyles();
    if (CMainFrame* main = VLMainFrame()) {
        main->RefreshFrameToolbars();
        main->RefreshFontPanes();
    }
    RefreshVisibleViews();
}

// ---------------------------------------------------------------------------------------------
MCPPExtraWindows::MCPPExtraWindows(QWidget* parent) : MCOptionsPage(parent)
{
    static const char* const kRows[4] = {"1st Window", "2nd Window", "3rd Window", "4th Window"};
    // The combo ids do not run in sequence and need a table; the check ids do, from 1589 for the
    // first row to 1592 for the fourth.
    static const int kComboIds[4] = {1593, 1009, 1010, 1011};
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 4; ++i) {
        // The modes the start-up knows, in their stored order 0, 1, 2.
        m_cbMode[i] = Named(new QComboBox(this), kComboIds[i]);
        m_cbMode[i]->addItems({QStringLiteral("Document Contents"), QStringLiteral("Extended"), QStringLiteral("Clone")});
        m_chkVisible[i] = Named(new QCheckBox(QStringLiteral("Visible at start up"), this), 1589 + i);
        grid->addWidget(new QLabel(QLatin1String(kRows[i]), this), i, 0);
        grid->addWidget(m_cbMode[i], i, 1);
        grid->addWidget(m_chkVisible[i], i, 2);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
}

void MCPPExtraWindows::InitPage()
{
    for (int i = 0; i < 4; ++i) {
        m_nStoredType[i] = g_pUserOptions->m_nExtraWinType[i];
        const int t = m_nStoredType[i];
        // Index -1 leaves the combo without a selection. With three modes, 0 to 2 are shown, while
        // a stored 7 gives -1; OnOK then writes 7 back unless a mode has been picked.
        m_cbMode[i]->setCurrentIndex(t >= 0 && t < m_cbMode[i]->count() ? t : -1);
        m_chkVisible[i]->setChecked(g_pUserOptions->m_bShowExtraWindow[i]);
    }
}

void MCPPExtraWindows::OnOK()
{
    for (int i = 0; i < 4; ++i) {
        const int chosen = m_cbMode[i]->currentIndex();
        // A stored value the list cannot show goes back as it was.
        g_pUserOptions->m_nExtraWinType[i] = chosen >= 0 ? chosen : m_nStoredType[i];
        g_pUserOptions->m_bShowExtraWindow[i] = m_chkVisible[i]->isChecked();
    }
}

// ---------------------------------------------------------------------------------------------
MCGeneralOptionsSheet::MCGeneralOptionsSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("General Options"));
    m_tabs = new QTabWidget(this);
    // The pages are made without a parent; addTab hands them to the tab widget, which owns them
    // from then on.
    m_pageAnnotations = new MCPPAnnotations;
    m_pageExtraWindows = new MCPPExtraWindows;
    m_pageFolderSetup = new MCPPFolderSetup;
    m_pageOthers = new MCPPOthers;
    m_tabs->addTab(m_pageAnnotations, QStringLiteral("Annotations"));
    m_tabs->addTab(m_pageExtraWindows, QStringLiteral("Extra Windows"));
    m_tabs->addTab(m_pageFolderSetup, QStringLiteral("Folder Setup"));
    m_tabs->addTab(m_pageOthers, QStringLiteral("Others"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the accept below, which may refuse to close. Cancel goes straight to
    // QDialog::reject, so no page's OnOK runs.
    connect(buttons, &QDialogButtonBox::accepted, this, &MCGeneralOptionsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_tabs);
    outer->addWidget(buttons);
}

// Translates Qt's result into the IDOK and IDCANCEL codes that callers compare with.
int MCGeneralOptionsSheet::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCGeneralOptionsSheet::accept()
{
    MCOptionsPage* const pages[] = {m_pageAnnotations, m_pageExtraWindows, m_pageFolderSetup, m_pageOthers};
    // Every shown page's values are checked before any page writes.
    for (MCOptionsPage* page : pages) {
        // A page not yet shown has not run InitPage and still holds its defaults. Writing it would
        // replace stored options with, for example, a line width of 1, so it is neither checked
        // nor written.
        if (page->WasShown() && !page->Validate()) {
            // Brings the page with the bad value to the front; returning before QDialog::accept
            // keeps the sheet open with everything typed so far.
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    for (MCOptionsPage* page : pages)
        if (page->WasShown()) page->OnOK();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::OnGeneralOptions()
{
    MCGeneralOptionsSheet sheet(this);
    if (sheet.DoModal() != IDOK) return;
    // Painting is held back while the background changes, then the whole viewport is repainted
    // once.
    m_pMdiClient->setUpdatesEnabled(false);
    m_clrClientBackground = palette().color(QPalette::Dark);   // the button-shadow colour
    m_pMdiClient->SetBackgroundColor(m_clrClientBackground);
    m_pMdiClient->setUpdatesEnabled(true);
    m_pMdiClient->viewport()->update();
    // Runs after any OK, whichever pages were shown, and the pages have finished writing by now. A
    // child frame without an active view is passed over.
    for (CChildFrame* child : ChildFrames())
        if (MCView* view = child->GetActiveView()) view->Commands().OnCommand(vlshell::kCmdOptionsChanged);
}
