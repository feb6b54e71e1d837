/*
 * Shows display palettes as colour bars and lists and lets the user choose one. A palette is
 * passed around as an integer id that doubles as its position in the combos, so filling, selecting
 * and listing all depend on one order. In the pane, a user's choice runs from the combo through
 * OnPaletteSelChange to the bar, the active document and the navigator, while SelectPalette
 * changes no document. The viewer dialog fills a bar and a table from either a palette id or an
 * image's own palette, and the last dialog just asks for a name.
 */
#include "document/dlgpalettes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>

#include "app/base/frameshell.h"
#include "app/base/useroptions.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "platform/codepage.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

namespace {

constexpr int kApplyPalettesToAll = 33658;

// The index is the palette id, so the order of the names is fixed. The caller keeps i below
// kBuiltinPaletteCount.
QString BuiltinName(int i)
{
    // The combo's spelling of the built-in names.
    static const char* const names[kBuiltinPaletteCount] = {"Grayscale", "Blackbody", "Cardiac", "Fiveramp",
                                                            "Flow",      "Fusion16",  "GE_Color", "GrayRain",
                                                            "Hotiron",   "NIH",       "Spectrum", "Slope"};
    return QString::fromLatin1(names[i]);
}

// The image's own palette (at most 256 entries) as red, green, blue, 0.
int ImagePaletteColors(const MCImage* image, std::array<uint8_t, 1024>& rgb0)
{
    // Clearing first leaves the unused entries black when the palette is shorter than 256 or
    // absent.
    rgb0.fill(0);
    const MCImageBlock* block = image ? image->GetBlock() : nullptr;
    const unsigned char* entries = GetImageBlockPalette(block);
    if (!entries) return 0;
    uint32_t count = GetBlockField<uint32_t>(block, MCBlockOffset::PaletteEntries);
    // A count of 0 in an 8-bit image stands for the full 256 entries; at other depths it stays 0
    // and the caller shows an empty list.
    if (count == 0 && GetBlockField<uint8_t>(block, MCBlockOffset::Bits) == 8) count = 256;
    // The cap keeps the copy within rgb0: 256 entries of 4 bytes fill its 1024 bytes exactly, and
    // 16 entries copy 64.
    const int n = int(std::min<uint32_t>(count, 256));
    std::memcpy(rgb0.data(), entries, size_t(n) * 4);
    return n;
}

}  // namespace

std::array<uint8_t, 1024> PaletteColors(int32_t palette)
{
    std::array<uint8_t, 1024> rgb0{};
    GetDisplayPalette(palette < 0 ? 0 : palette, rgb0.data());
    return rgb0;
}

void DrawVerticalPaletteBar(QPainter& painter, const QRect& rect, const uint8_t* rgb0, int count)
{
    for (int i = 0; i < count && i < 256; ++i) {
        // QRect::bottom() is the last row inside the rectangle, so entry 0 lands on it. In a bar
        // 259 pixels high that is row 258, entry 255 is on row 3, and rows 0 to 2 stay unpainted.
        const int y = rect.bottom() - i;   // bottom − 1 − i in exclusive terms
        if (y < rect.top()) break;
        painter.setPen(QColor(rgb0[4 * i], rgb0[4 * i + 1], rgb0[4 * i + 2]));
        painter.drawLine(rect.left(), y, rect.right(), y);
    }
}

void DrawHorizontalPaletteBar(QPainter& painter, const QRect& rect, const uint8_t* rgb0, int count)
{
    // Centres the 256 columns. A width of 260 gives an offset of 2, so columns 2 to 257 are used.
    // A width of 200 gives -28, so entries 0 to 27 and 228 to 255 fall outside the rectangle.
    const int x0 = rect.left() + (rect.width() - 256) / 2;
    for (int i = 0; i < count && i < 256; ++i) {
        painter.setPen(QColor(rgb0[4 * i], rgb0[4 * i + 1], rgb0[4 * i + 2]));
        painter.drawLine(x0 + i, rect.top(), x0 + i, rect.bottom());
    }
}

// Refills from scratch, which loses the combo's selection, so callers set the current index again
// afterwards.
void FillPaletteNames(QComboBox* combo)
{
    combo->clear();
    // The built-in names must come first, because handlers use the item's position as the palette
    // id: with twelve of them, custom palette 3 is item 15.
    for (int i = 0; i < kBuiltinPaletteCount; ++i) combo->addItem(BuiltinName(i));
    const int32_t count = GetCustomPaletteCount();
    for (int32_t n = 0; n < count; ++n) {
        MCCustomPalette p;
        if (GetCustomPalette(n, p)) combo->addItem(BytesToText(kAnsiCodePage, QByteArrayView(p.name)));
    }
}

// ---- MCPaletteBar ---------------------------------------------------------------------------
MCPaletteBar::MCPaletteBar(bool bVertical, QWidget* parent) : QWidget(parent), m_bVertical(bVertical)
{
    // Not opaque: what lies outside the entries (above entry 255, beside a centred bar) shows
    // the window's background instead of whatever the backing store held.
    setObjectName(QStringLiteral("1236"));
    m_colors = PaletteColors(0);
}

void MCPaletteBar::SetColors(const std::array<uint8_t, 1024>& rgb0, int count)
{
    // Keeps its own copy, so callers may pass a temporary; update() only schedules the repaint.
    m_colors = rgb0;
    m_nCount = count;
    update();
}

void MCPaletteBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bVertical)
        DrawVerticalPaletteBar(painter, rect(), m_colors.data(), m_nCount);
    else
        DrawHorizontalPaletteBar(painter, rect(), m_colors.data(), m_nCount);
}

// ---- MCDlgColorScheme -----------------------------------------------------------------------
MCDlgColorScheme::MCDlgColorScheme(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("660"));
    m_pApplyToAll = new QCheckBox(QStringLiteral("Apply to all frames"), this);
    m_pApplyToAll->setObjectName(QStringLiteral("1703"));
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName(QStringLiteral("1235"));
    m_pGrayscale = new QPushButton(QStringLiteral("Grayscale"), this);
    m_pGrayscale->setObjectName(QStringLiteral("1512"));
    m_pBar = new MCPaletteBar(true, this);
    m_pBar->setFixedSize(21, 259);
    auto* controls = new QVBoxLayout;
    controls->addStretch();
    controls->addWidget(m_pApplyToAll);
    controls->addWidget(m_pCombo);
    controls->addWidget(m_pGrayscale);
    controls->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_pBar);
    // activated fires for a user's choice and not for setCurrentIndex, so the methods below can
    // move the selection without applying a palette by accident.
    connect(m_pCombo, &QComboBox::activated, this, [this] { OnPaletteSelChange(); });
    connect(m_pGrayscale, &QPushButton::clicked, this, [this] { OnGrayscale(); });
    // clicked, unlike toggled, is not emitted by setChecked, so SetApplyToAll can show the option
    // without sending the command again.
    connect(m_pApplyToAll, &QCheckBox::clicked, this, [this] { OnApplyToAll(); });
    // OnInitDialog.
    FillPaletteCombo();
    // Without user options the box starts unchecked.
    SetApplyToAll(g_pUserOptions && g_pUserOptions->m_bApplyPalettesToAll);
}

void MCDlgColorScheme::SetApplyToAll(bool bOn) { m_pApplyToAll->setChecked(bOn); }

bool MCDlgColorScheme::DocumentHasGreyImage()
{
    // The QPointer becomes null when the document is destroyed, so this also answers false after
    // the document has gone.
    return m_pDocument && m_pDocument->HasGreyCurrentImage();
}

void MCDlgColorScheme::ShowTable()
{
    // A custom id that names no loaded palette shows the grey ramp.
    m_pBar->SetColors(PaletteColors(m_nPalette));
}

void MCDlgColorScheme::FocusMainWindow()
{
    // Gives the keyboard focus back to the main window after a choice in the pane; does nothing
    // when there is no frame shell.
    if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) host->GetWindow()->setFocus();
}

void MCDlgColorScheme::FillPaletteCombo()
{
    FillPaletteNames(m_pCombo);
    // Only the combo: the shown id is selected, nothing is applied.
    m_pCombo->setCurrentIndex(m_nPalette < m_pCombo->count() ? m_nPalette : -1);
    m_pGrayscale->setEnabled(m_nPalette != 0);
    ShowTable();
}

// Applies the combo's current item. Besides the user's choice, SetDocument and OnGrayscale come
// through here, and they must set the combo first because the id is read back from it.
void MCDlgColorScheme::OnPaletteSelChange()
{
    m_nPalette = m_pCombo->currentIndex();
    m_pGrayscale->setEnabled(m_nPalette != 0);
    ShowTable();
    if (IVLFrameShell* host = VLFrameShellOf(m_pHost))
        if (MCDocument* doc = host->GetActiveDicomDocument()) {
            // The target is the frame's active document, not m_pDocument. The palette is set
            // before the navigator is redrawn so that the redraw can use it.
            doc->SetPalette(m_nPalette);
            host->RedrawNavigator(false);
        }
    FocusMainWindow();
}

// Shows a palette chosen elsewhere. It does not call SetPalette, so the document is not changed
// from here.
void MCDlgColorScheme::SelectPalette(int palette)
{
    const bool enabled = DocumentHasGreyImage();
    // Set before the early return, because the image may have changed while the palette id stayed
    // the same.
    m_pCombo->setEnabled(enabled);
    if (palette == m_nPalette) return;
    m_nPalette = palette;
    // An id without an item clears the selection: with 14 items, id 13 selects the last one and id
    // 14 gives -1.
    m_pCombo->setCurrentIndex(palette >= 0 && palette < m_pCombo->count() ? palette : -1);
    m_pGrayscale->setEnabled(enabled && palette != 0);
    ShowTable();
    FocusMainWindow();
}

void MCDlgColorScheme::SetDocument(MCDocument* document)
{
    // The cast gives null for a null document or one of another type, which leads to the branch
    // without a grey image.
    m_pDocument = qobject_cast<CVarloDICOMDoc*>(document);
    if (DocumentHasGreyImage()) {
        m_pCombo->setEnabled(true);
        // Takes over the document's own palette before OnPaletteSelChange runs, so that switching
        // documents does not carry over the previous document's palette.
        m_nPalette = m_pDocument->GetCurrentPaletteIndex();
        m_pCombo->setCurrentIndex(m_nPalette < m_pCombo->count() ? m_nPalette : -1);
        OnPaletteSelChange();
    } else {
        OnGrayscale();
        m_pCombo->setEnabled(false);
    }
}

void MCDlgColorScheme::OnGrayscale()
{
    // The combo has to move to item 0 before the handler runs, since the handler overwrites
    // m_nPalette with the combo's index.
    m_nPalette = 0;
    m_pCombo->setCurrentIndex(0);
    OnPaletteSelChange();
}

void MCDlgColorScheme::OnApplyToAll()
{
    // The frame toggles the option and shows it here again.
    if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) host->SendCommand(kApplyPalettesToAll);
    FocusMainWindow();
}

// ---- MCDlgPalettes --------------------------------------------------------------------------
MCDlgPalettes::MCDlgPalettes(int32_t palette, MCImage* image, QWidget* parent)
    : QDialog(parent), m_nPalette(palette), m_pImage(image)
{
    setObjectName(QStringLiteral("235"));
    setWindowTitle(QStringLiteral("Palettes"));
    auto* group = new QGroupBox(QString(53, QLatin1Char(' ')), this);
    group->setObjectName(QStringLiteral("1230"));
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName(QStringLiteral("1235"));
    m_pBar = new MCPaletteBar(false, this);
    m_pBar->setFixedHeight(24);
    m_pBar->setMinimumWidth(260);
    m_pList = new QTableWidget(0, 5, this);
    m_pList->setObjectName(QStringLiteral("1754"));
    m_pList->setHorizontalHeaderLabels({"#", "Red", "Green", "Blue", "Color"});
    m_pList->verticalHeader()->hide();
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 4);
    m_pList->setColumnWidth(0, 30);
    for (int c = 1; c < 5; ++c) m_pList->setColumnWidth(c, 50);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(m_pCombo);
    inner->addWidget(m_pBar);
    inner->addWidget(m_pList);
    auto* select = new QPushButton(QStringLiteral("Select"), this);
    select->setObjectName(QStringLiteral("1"));
    select->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    help->setObjectName(QStringLiteral("1367"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(select, &QPushButton::clicked, this, [this] {
        // The chosen id is stored before done() ends the modal loop, so it is ready when DoModal
        // returns.
        m_nPalette = m_pCombo->currentIndex();
        done(IDOK);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(235)); });
    connect(m_pCombo, &QComboBox::activated, this, [this] { OnPaletteSelChange(); });
    resize(320, 440);

    // The image form has no choice to make: it lists the image's palette once and leaves
    // m_nPalette alone. Its one visible button is the cancel button renamed, so closing it makes
    // DoModal return IDCANCEL.
    if (m_pImage) {
        m_pCombo->hide();
        select->hide();
        help->hide();
        cancel->setText(QStringLiteral("Close"));
        group->setTitle(QString());
        setWindowTitle(QStringLiteral("Image Palette"));
        FillList();
        return;
    }
    FillPaletteNames(m_pCombo);
    // An id of -1 is shown as the first palette, grayscale.
    if (m_nPalette == -1) m_nPalette = 0;
    m_pCombo->setCurrentIndex(m_nPalette < m_pCombo->count() ? m_nPalette : -1);
    OnPaletteSelChange();
}

int MCDlgPalettes::DoModal()
{
    const int r = exec();
    // Results other than IDOK count as cancel, including the 0 that QDialog returns on Escape.
    return r == IDOK ? IDOK : IDCANCEL;
}

void MCDlgPalettes::OnPaletteSelChange()
{
    // m_nPalette follows the combo while the user browses, so callers should use it as the choice
    // only after IDOK.
    m_nPalette = m_pCombo->currentIndex();
    FillList();
}

void MCDlgPalettes::FillList()
{
    std::array<uint8_t, 1024> colors{};
    int count = 256;
    MCCustomPalette custom;
    // Custom ids start after the built-in ones: with twelve built-ins, id 14 reads custom record
    // 2. The record is needed only for the numbers in the table; the colours come from
    // PaletteColors.
    const bool isCustom = !m_pImage && m_nPalette >= kBuiltinPaletteCount
        && GetCustomPalette(m_nPalette - kBuiltinPaletteCount, custom);
    if (m_pImage)
        count = ImagePaletteColors(m_pImage, colors);
    else
        colors = PaletteColors(m_nPalette);
    m_pBar->SetColors(colors, count);
    // Dropping to zero rows first deletes the old items. An image without a palette has count 0
    // and leaves both the table and the bar empty.
    m_pList->setRowCount(0);
    m_pList->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        // A custom palette shows its stored 32-bit values; the colour uses their low bytes.
        const int32_t values[3] = {isCustom ? custom.red[r] : colors[4 * r], isCustom ? custom.green[r] : colors[4 * r + 1],
                                   isCustom ? custom.blue[r] : colors[4 * r + 2]};
        // The table takes ownership of each item passed to setItem.
        m_pList->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        for (int c = 0; c < 3; ++c) m_pList->setItem(r, c + 1, new QTableWidgetItem(QString::number(values[c])));
        auto* cell = new QTableWidgetItem;
        cell->setBackground(QColor(colors[4 * r], colors[4 * r + 1], colors[4 * r + 2]));
        m_pList->setItem(r, 4, cell);
    }
}

// ---- MCDlgSavePalette -----------------------------------------------------------------------
MCDlgSavePalette::MCDlgSavePalette(const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("255"));
    setWindowTitle(QStringLiteral("Save As Custom Palette"));
    auto* group = new QGroupBox(QStringLiteral("Palette's Name"), this);
    m_pEdit = new QLineEdit(name, group);
    m_pEdit->setObjectName(QStringLiteral("1167"));
    // The record keeps 254 bytes of Windows-1252, one per character.
    m_pEdit->setMaxLength(254);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(m_pEdit);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Save..."), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(IDOK); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // Selecting comes after setMaxLength, because truncating a long name would drop the selection.
    // Typing then replaces the suggested name.
    m_pEdit->selectAll();
    m_pEdit->setFocus();
}

int MCDlgSavePalette::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

// Reads the edit box directly, so it can still be called after DoModal has returned, while the
// dialog object exists.
QString MCDlgSavePalette::Name() const { return m_pEdit->text(); }
