/*
 * Shows and edits the active document's foreground and background values together with the
 * eyedropper settings kept in the host. The swatches store no colour: each paint calls back into
 * the pane, which looks up the active document and converts its value through the current window
 * and frame range. Radius and statistic travel from the controls into the members, then into the
 * host, which is asked to sync its panes; SyncSettings carries them the other way. Choosing or
 * swapping colours writes the document's members directly and then asks the host to refresh its
 * panes.
 */
#include "app/dlgcolors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/mainframe.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "ui/dlgselectcolor.h"
#include "ui/smallcontrols.h"

namespace {
// The input has red in the low byte, while QRgb has blue there, so the channels are taken apart
// and rebuilt: 0x0000FF becomes qRgb(255, 0, 0).
QRgb FromColorRef(uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

int32_t ColorFormOfValue(const MCImage* image, int32_t value)
{
    // Multiplying by 0x010101 copies the low byte into all three channels: 0x80 gives 0x808080,
    // and 300 (0x12C) gives 0x2C2C2C. A value already in this form comes out unchanged, so
    // repeated conversion does no harm. A null image also leaves the value as it is.
    if (image && image->GetBitsPerPixel() == 8 && !MCImage::IsColor(image->GetBlock()))
        return static_cast<int32_t>((static_cast<uint32_t>(value) & 0xFF) * 0x010101u);
    return value;
}

uint32_t DocumentDisplayColor(CVarloDICOMDoc& document, int32_t value)
{
    MCImage* image = document.GetCurrentImage();
    if (!image) return 0;
    const auto position = static_cast<uint32_t>(document.GetCurrentFrameIndex());
    return image->GetDisplayColor(image->GetBlock(), value, document.GetWindowCenter(), document.GetWindowWidth(),
                                  document.GetMinPixelValueOfFrame(position),
                                  document.GetMaxPixelValueOfFrame(position));
}

bool ActiveDisplayColor(long value, QRgb* color)
{
    CMainFrame* main = VLMainFrame();
    auto* doc = main ? qobject_cast<CVarloDICOMDoc*>(main->ActiveViewDocument()) : nullptr;
    if (!doc || !doc->GetCurrentImage()) return false;
    // color may be null when the caller only wants the yes or no; on a false return it is left
    // untouched.
    if (color) *color = FromColorRef(DocumentDisplayColor(*doc, static_cast<int32_t>(value)));
    return true;
}

// ---------------------------------------------------------------------------------------------
MCSwatchButton::MCSwatchButton(std::function<QRgb()> color, QWidget* parent)
    : QPushButton(parent), m_color(std::move(color))
{
    // Clicking a swatch must not take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    // Tells Qt not to erase the background first, which holds only as long as paintEvent fills the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MCSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Calling an empty std::function would throw, so a button without a callback is painted black.
    painter.fillRect(rect(), QColor::fromRgb(m_color ? m_color() : qRgb(0, 0, 0)));
    // A hairline edge keeps a white or black swatch visible on any background.
    painter.setPen(palette().color(QPalette::Shadow));
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height; the
    // adjustment keeps the right and bottom edges inside the button.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------
MCDlgColors::MCDlgColors(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("549"));
    m_radiusLabel = new QLabel(QStringLiteral("Radius"), this);
    m_radiusLabel->setObjectName(QStringLiteral("1172"));
    m_edit = new MCEditDisabled(this);
    m_edit->setObjectName(QStringLiteral("1088"));
    m_edit->setReadOnly(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(36);
    m_spin = new MCUpDown(this);
    m_spin->setObjectName(QStringLiteral("1089"));
    m_spin->SetBuddy(m_edit);
    m_valueLabel = new QLabel(QStringLiteral("Value"), this);
    m_valueLabel->setObjectName(QStringLiteral("1174"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("1130"));
    m_combo->addItems({QStringLiteral("Actual"), QStringLiteral("Min"), QStringLiteral("Mean"),
                       QStringLiteral("Median"), QStringLiteral("Max")});

    // Foreground in front, background behind and below it, swap at the top right.
    auto* swatches = new QWidget(this);
    swatches->setFixedSize(66, 54);
    // Created before the foreground button because later siblings lie on top: the two overlap in x
    // 22 to 33 and y 20 to 33, and there the foreground has to win.
    m_back = new MCSwatchButton([this] { return BackgroundSwatchColor(); }, swatches);
    m_back->setObjectName(QStringLiteral("1120"));
    m_back->setGeometry(22, 20, 32, 32);
    m_fore = new MCSwatchButton([this] { return ForegroundSwatchColor(); }, swatches);
    m_fore->setObjectName(QStringLiteral("1119"));
    m_fore->setGeometry(2, 2, 32, 32);
    m_swap = new QToolButton(swatches);
    m_swap->setObjectName(QStringLiteral("1424"));
    m_swap->setIcon(QIcon(QStringLiteral(":/icons/colors_swap.svg")));
    m_swap->setAutoRaise(true);
    m_swap->setGeometry(44, 0, 20, 20);
    m_swap->setToolTip(QStringLiteral("Swap"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->addWidget(m_radiusLabel, 0, 0);
    auto* spinRow = new QHBoxLayout;
    spinRow->setSpacing(0);
    spinRow->addWidget(m_edit);
    spinRow->addWidget(m_spin);
    spinRow->addStretch();
    grid->addLayout(spinRow, 0, 1);
    grid->addWidget(m_valueLabel, 1, 0);
    grid->addWidget(m_combo, 1, 1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 7, 7, 7);
    row->addWidget(swatches, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addLayout(grid, 1);
    grid->setRowStretch(2, 1);

    connect(m_spin, &MCUpDown::deltaPos, this, &MCDlgColors::OnRadiusSpin);
    // activated is emitted for a user's choice only, so the setCurrentIndex calls in this class do
    // not come back through OnValueModeChanged.
    connect(m_combo, &QComboBox::activated, this, &MCDlgColors::OnValueModeChanged);
    connect(m_fore, &QPushButton::clicked, this, &MCDlgColors::OnChooseForeground);
    connect(m_back, &QPushButton::clicked, this, &MCDlgColors::OnChooseBackground);
    connect(m_swap, &QToolButton::clicked, this, &MCDlgColors::OnSwap);

    // SyncSettings writes the controls only when the host's settings differ from the members, so
    // the initial values have to be put in here.
    UpdateData(false);
    m_combo->setEnabled(m_nRadius != 0);
    // A pane made after the shared settings changed starts with them.
    SyncSettings();
}

void MCDlgColors::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // The edit is read-only: its text is always the radius we wrote.
        m_nRadius = std::clamp(m_edit->text().toInt(), 0, kMaxRadius);
        // A combo without a selection reports -1, which is stored as mode 0.
        m_nValueMode = std::max(0, m_combo->currentIndex());
        return;
    }
    m_edit->setText(QString::number(m_nRadius));
    m_combo->setCurrentIndex(std::clamp(m_nValueMode, 0, m_combo->count() - 1));
}

CVarloDICOMDoc* MCDlgColors::ActiveImageDocument() const
{
    auto* doc = m_pHost ? qobject_cast<CVarloDICOMDoc*>(m_pHost->ActiveViewDocument()) : nullptr;
    return doc && doc->GetCurrentImage() ? doc : nullptr;
}

void MCDlgColors::FocusMainWindow()
{
    if (m_pHost) m_pHost->setFocus();
}

void MCDlgColors::OnRadiusSpin(int change)
{
    UpdateData(true);
    // The change is subtracted, so a negative one enlarges the radius: from 4, a change of -1
    // gives 5, and a further -1 stays at 5 because of kMaxRadius.
    m_nRadius = std::clamp(m_nRadius - change, 0, kMaxRadius);
    UpdateData(false);
    // At radius 0 the statistic shows its first entry and cannot be chosen; EnableControls keeps
    // the same rule.
    if (m_nRadius == 0) m_combo->setCurrentIndex(0);
    m_combo->setEnabled(m_nRadius != 0);
    if (m_pHost) {
        // SyncSettings treats the host's values as the valid ones, so the host must hold the new
        // radius before panes are synced.
        m_pHost->m_nEyedropperRadius = m_nRadius;
        m_pHost->SyncColorsPanes();
    }
}

void MCDlgColors::OnValueModeChanged(int index)
{
    UpdateData(true);
    if (m_pHost) {
        m_pHost->m_nEyedropperMode = index;
        m_pHost->SyncColorsPanes();
        FocusMainWindow();
    }
}

void MCDlgColors::EnableControls(bool bEnabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_radiusLabel, m_valueLabel, m_edit, m_spin, m_combo})
        w->setEnabled(bEnabled);
    // Overrides what the loop just did to the combo, which needs a non-zero radius as well as an
    // enabled pane.
    m_combo->setEnabled(bEnabled && m_nRadius != 0);
}

void MCDlgColors::SyncSettings()
{
    const bool enabled = ActiveImageDocument() != nullptr;
    // Only the settings are compared here. Enabling and repainting below run regardless, since the
    // active document can change while radius and statistic stay the same. The members are loaded
    // first because EnableControls tests m_nRadius.
    if (m_pHost && (m_pHost->m_nEyedropperRadius != m_nRadius || m_pHost->m_nEyedropperMode != m_nValueMode)) {
        m_nRadius = m_pHost->m_nEyedropperRadius;
        m_nValueMode = m_pHost->m_nEyedropperMode;
        UpdateData(false);
    }
    EnableControls(enabled);
    RedrawSwatches();
}

void MCDlgColors::RedrawSwatches()
{
    // A view with a document is enough here, even without a current image; ChooseValue checks for
    // the image itself, and OnSwap for the document.
    const bool hasView = m_pHost && m_pHost->ActiveView() && m_pHost->ActiveView()->GetDocument();
    m_fore->setEnabled(hasView);
    m_back->setEnabled(hasView);
    m_swap->setEnabled(true);
    m_fore->update();
    m_back->update();
}

QRgb MCDlgColors::ForegroundSwatchColor() const
{
    CVarloDICOMDoc* doc = ActiveImageDocument();
    return doc ? FromColorRef(DocumentDisplayColor(*doc, doc->GetForegroundValue())) : qRgb(255, 255, 255);
}

QRgb MCDlgColors::BackgroundSwatchColor() const
{
    CVarloDICOMDoc* doc = ActiveImageDocument();
    return doc ? FromColorRef(DocumentDisplayColor(*doc, doc->GetBackgroundValue())) : qRgb(0, 0, 0);
}

void MCDlgColors::ChooseValue(bool bForeground)
{
    CVarloDICOMDoc* doc = ActiveImageDocument();
    if (!doc) return;
    MCImage* image = doc->GetCurrentImage();
    const int32_t value = bForeground ? doc->GetForegroundValue() : doc->GetBackgroundValue();
    const int bits = image->GetBitsPerPixel();
    const bool color = MCImage::IsColor(image->GetBlock());
    QWidget* owner = m_pHost ? static_cast<QWidget*>(m_pHost) : this;
    int32_t chosen = value;
    bool ok = false;
    // Grey 8-bit images and all 16-bit ones store a pixel value and get the value picker; the rest
    // store a colour and get the colour dialog.
    if ((bits == 8 && !color) || bits == 16) {
        const auto position = static_cast<uint32_t>(doc->GetCurrentFrameIndex());
        MCDlgSelectColor picker(owner);
        picker.m_nValue = value;
        picker.m_nMin = doc->GetMinPixelValueOfFrame(position);
        picker.m_nMax = doc->GetMaxPixelValueOfFrame(position);
        // When the frame's values fit a byte, the whole byte range is offered instead of the
        // frame's own. The mask also turns a colour form left by OnSwap back into a grey: 0x808080
        // becomes 128.
        if (bits == 8 && picker.m_nMin >= 0 && picker.m_nMax <= 255) {
            picker.m_nMin = 0;
            picker.m_nMax = 255;
            picker.m_nValue = value & 0xFF;
        } else if (bits == 16 && image->HasColorPalette()) {
            // With a palette the value is an index, so 256 entries give the range 0 to 255. The
            // cap keeps a large unsigned count from turning negative as an int.
            const auto entries = GetBlockField<uint32_t>(image->GetBlock(), MCBlockOffset::PaletteEntries);
            picker.m_nMin = 0;
            picker.m_nMax = static_cast<int>(std::min<uint32_t>(entries, 0x7FFFFFFFu)) - 1;
        }
        ok = picker.DoModal() == IDOK;
        chosen = static_cast<int32_t>(picker.m_nValue);
    } else {
        auto clr = static_cast<uint32_t>(ColorFormOfValue(image, value));
        ok = MCColorDialog::PickColor(owner, clr);
        chosen = static_cast<int32_t>(clr);
    }
    // The document is written only after OK, while the refresh below runs after a cancel too.
    if (ok) (bForeground ? doc->m_nForegroundValue : doc->m_nBackgroundValue) = chosen;
    if (m_pHost) m_pHost->RefreshColorsPanes();
}

void MCDlgColors::OnSwap()
{
    auto* doc = m_pHost ? qobject_cast<CVarloDICOMDoc*>(m_pHost->ActiveViewDocument()) : nullptr;
    if (!doc) return;
    const MCImage* image = doc->GetCurrentImage();
    // Both values are read before either member is written, or one would be lost. On an 8-bit grey
    // image, 200 and 10 come out as background 0xC8C8C8 and foreground 0x0A0A0A.
    const int32_t fore = doc->GetForegroundValue();
    const int32_t back = doc->GetBackgroundValue();
    doc->m_nBackgroundValue = ColorFormOfValue(image, fore);
    doc->m_nForegroundValue = ColorFormOfValue(image, back);
    // Every Colors pane shows the same document's values.
    m_pHost->RefreshColorsPanes();
    update();
    setFocus();
}
