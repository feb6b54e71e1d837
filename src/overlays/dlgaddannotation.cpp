/*
 * Runs a modal dialog around one text annotation, which the caller reads back from the dialog
 * after OK. The constructor seeds the annotation from the application's style and lays out the
 * controls; exec then calls OnInitDialog, which copies the annotation into them, so a caller's
 * changes made in between are what the user sees. Font, colour and header text go into the
 * annotation as soon as they are chosen, typed text only in accept. After Cancel the annotation
 * may therefore hold changes, and the result of exec decides whether it counts.
 */
#include "overlays/dlgaddannotation.h"

#include "app/base/shelldialogs.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kResource = 149;

QPushButton* MakeButton(const QString& text, const char* id)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(id));
    // With auto-default off, Enter goes to OK, the one button made default below, and not to a
    // button that happens to have the focus.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Its underline and strike-out boxes sit in one group.
void HideFontDialogEffects(QFontDialog& dlg)
{
    // Only boxes that sit directly in a group box count; hiding that group takes its frame and
    // title away together with the boxes.
    for (QCheckBox* box : dlg.findChildren<QCheckBox*>())
        if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget())) group->hide();
}

MCDlgAddAnnotation::MCDlgAddAnnotation(QWidget* parent, CVarloDICOMDoc* doc)
    : QDialog(parent), m_strTitle(QStringLiteral("Add Annotation")), m_pDoc(doc)
{
    setObjectName(QString::number(kResource));
    const MCAnnotationStyle& style = AppShell().m_annotationStyle;
    m_annotation.m_nUSRegion = 0;
    m_annotation.SetFont(style.m_strFaceName, 0.0, ColorRefToRGB(style.m_crColor));
    m_annotation.m_nFontSize = style.m_nHeight;
    // The style knows only bold or not, while the annotation stores a numeric weight, which
    // OnInitDialog later hands to QFont.
    m_annotation.m_pFont->m_nWeight = style.m_bBold ? 800 : 400;
    m_annotation.m_pFont->m_bItalic = style.m_bItalic ? 1 : 0;
    m_annotation.m_pFont->m_bUnderline = style.m_bUnderline ? 1 : 0;
    if (const MCImage* image = doc ? doc->GetCurrentImage() : nullptr) {
        m_annotation.m_nImageWidth = static_cast<int32_t>(image->GetWidth());
        m_annotation.m_nImageHeight = static_cast<int32_t>(image->GetHeight());
    }
    // A style height of 0 sets no size, so the size is left to UpdateFontSize, called once the
    // image dimensions are in place.
    if (m_annotation.m_nFontSize == 0) m_annotation.UpdateFontSize();
    auto* label = new QLabel(QStringLiteral("Text:"));
    m_edtText = new QLineEdit;
    m_edtText->setObjectName(QStringLiteral("1074"));
    m_edtText->setMaxLength(kMaxTextLength);
    m_edtText->setMinimumWidth(320);
    label->setBuddy(m_edtText);
    m_btnFromHeader = MakeButton(QStringLiteral("From Header..."), "1075");
    m_btnFont = MakeButton(QStringLiteral("Font..."), "352");
    m_btnColor = MakeButton(QStringLiteral("Color..."), "369");
    m_chkApplyToAll = new QCheckBox(QStringLiteral("Apply to all frames"));
    m_chkApplyToAll->setObjectName(QStringLiteral("1043"));
    m_btnOk = MakeButton(QStringLiteral("OK"), "1");
    m_btnOk->setDefault(true);
    m_btnCancel = MakeButton(QStringLiteral("Cancel"), "2");
    m_btnHelp = MakeButton(QStringLiteral("Help..."), "1367");

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(m_edtText, 1);
    textRow->addWidget(m_btnFromHeader);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(m_btnFont);
    styleRow->addWidget(m_btnColor);
    styleRow->addSpacing(12);
    styleRow->addWidget(m_chkApplyToAll);
    styleRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnHelp);
    auto* top = new QVBoxLayout(this);
    top->addWidget(label);
    top->addLayout(textRow);
    top->addLayout(styleRow);
    top->addSpacing(6);
    top->addLayout(buttons);

    connect(m_btnFont, &QPushButton::clicked, this, &MCDlgAddAnnotation::OnFont);
    connect(m_btnColor, &QPushButton::clicked, this, &MCDlgAddAnnotation::OnColor);
    connect(m_chkApplyToAll, &QCheckBox::clicked, this, &MCDlgAddAnnotation::OnApplyToAllFrames);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgAddAnnotation::OnHelp);
    connect(m_btnFromHeader, &QPushButton::clicked, this, &MCDlgAddAnnotation::OnFromHeader);
    connect(m_btnOk, &QPushButton::clicked, this, &MCDlgAddAnnotation::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int MCDlgAddAnnotation::exec()
{
    // The controls are filled here and not in the constructor, so an annotation copied in after
    // construction is shown. The -1 is distinct from Rejected (0) and Accepted (1), and setResult
    // makes result() agree with it.
    if (!OnInitDialog()) {
        setResult(-1);
        return -1;
    }
    return QDialog::exec();
}

bool MCDlgAddAnnotation::OnInitDialog()
{
    if (!m_pDoc) return false;
    setWindowTitle(m_strTitle);
    // A text of 70 characters is shown as its first 64, and OK then passes on those 64 even if
    // nothing was typed.
    m_edtText->setText(m_annotation.m_strText.left(kMaxTextLength));
    if (!m_edtText->text().isEmpty()) m_edtText->selectAll();
    // The display resolution the size would go through twice cancels out: the font dialog's
    // size box shows the annotation's size and hands it back unchanged.
    const MCAnnotationFont* f = m_annotation.m_pFont;
    m_font = QFont(f ? f->m_strFaceName : QString());
    // QFont rejects point sizes of 0 or less, so an annotation without a size keeps the default
    // size here.
    if (m_annotation.m_nFontSize > 0) m_font.setPointSize(m_annotation.m_nFontSize);
    if (f) {
        // QFont takes weights from 1 to 1000; a stored 0 becomes 1.
        m_font.setWeight(static_cast<QFont::Weight>(std::clamp(f->m_nWeight, 1, 1000)));
        m_font.setItalic(f->m_bItalic != 0);
        m_font.setUnderline(f->m_bUnderline != 0);
    }
    m_chkApplyToAll->setEnabled(m_pDoc->GetFrameCount() > 1);
    m_chkApplyToAll->setChecked(m_pDoc->m_bAnnotationsToAll);
    // The picker is a hook that may be unset, so the button needs both a series header and an
    // installed picker.
    m_btnFromHeader->setEnabled(m_pDoc->GetSeriesHeader() && VLShellDialogs().pickFromHeader);
    m_edtText->setFocus();
    return true;
}

void MCDlgAddAnnotation::ApplyChosenFont(const QFont& font)
{
    // QFont reports a point size of -1 when its size was set in pixels; a font set to 12 pixels
    // thus stores 12.
    const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    if (size > 0) m_annotation.m_nFontSize = size;
    // An annotation can come without a font, so one is set before the reference below is taken.
    if (!m_annotation.m_pFont) m_annotation.SetFont(QString(), 0.0, m_annotation.m_nColor);
    MCAnnotationFont& f = *m_annotation.m_pFont;
    f.m_nWeight = font.weight();
    f.m_bItalic = font.italic() ? 1 : 0;
    f.m_bUnderline = font.underline() ? 1 : 0;
    f.m_strFaceName = font.family().left(MCAnnotationFont::kMaxFaceLength);
    // Becomes the starting font of the next OnFont, and the source of the underline carried over
    // there.
    m_font = font;
}

void MCDlgAddAnnotation::OnFont()
{
    QFontDialog dlg(m_font, this);
    // The widgets hidden by the next call belong to Qt's own font dialog; a native one would show
    // its own effects regardless.
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    HideFontDialogEffects(dlg);
    if (dlg.exec() == QDialog::Accepted) {
        QFont chosen = dlg.selectedFont();
        chosen.setUnderline(m_font.underline());   // no underline control: it stays as it was
        ApplyChosenFont(chosen);
    }
    m_edtText->setFocus();
}

void MCDlgAddAnnotation::OnColor()
{
    // The colour dialog works on a COLORREF and the annotation on RGB, hence a conversion each
    // way; if no colour is picked, the annotation keeps its own.
    uint32_t color = RGBToColorRef(m_annotation.m_nColor);
    if (MCColorDialog::PickColor(this, color)) m_annotation.m_nColor = ColorRefToRGB(color);
}

void MCDlgAddAnnotation::OnFromHeader()
{
    const CDicomHeader* header = m_pDoc ? m_pDoc->GetSeriesHeader() : nullptr;
    if (!header || !VLShellDialogs().pickFromHeader) return;
    int group = -1, element = -1;
    QString value;
    // A cancelled pick or an element with an empty value leaves the text as it was. In both cases
    // the text ends up selected, ready to be typed over.
    if (VLShellDialogs().pickFromHeader(*header, m_pDoc->GetPathName(), m_pDoc->IsLargeDataset(), UiShell().MainWindow(),
                                        group, element, value) &&
        !value.isEmpty()) {
        m_edtText->setText(value.left(kMaxTextLength));
        m_annotation.SetText(m_edtText->text());
    }
    m_edtText->selectAll();
    m_edtText->setFocus();
}

void MCDlgAddAnnotation::OnApplyToAllFrames() { m_bApplyToAllFrames = m_chkApplyToAll->isChecked(); }

void MCDlgAddAnnotation::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kResource)); }

void MCDlgAddAnnotation::accept()
{
    // Read again because the check mark set by OnInitDialog emits no clicked signal, so
    // OnApplyToAllFrames may not have run.
    m_bApplyToAllFrames = m_chkApplyToAll->isChecked();
    m_annotation.SetText(m_edtText->text());
    QDialog::accept();
}
