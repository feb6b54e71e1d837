/*
 * Builds a list of filter masks from an editable grid and runs the list over the image as a batch,
 * with a processing mode and an optional threshold. Controls and members are kept level by a pair
 * of methods: ReadAll pulls the controls into the members and ShowAll pushes them back, so a
 * handler reads first, changes members, then shows. The mask list carries its own copy of mode,
 * threshold code and percentage, and the preview is computed from that list alone. Add, remove and
 * edit mark the list as changed, which leads to the save question on closing or loading.
 */
#include "imgcmd/dlgcustommask.h"

#include "app/base/appmessages.h"
#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "imgcmd/dialogrows.h"
#include "imgcmd/dlgsimplemask.h"
#include "imgcmd/maskgridcontrols.h"
#include "imgcmd/masklistfile.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/smallcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using namespace vlimgcmd;

namespace {

// Pairs of description and pattern separated by bars, with a double bar at the end.
const char kMaskListFilter[] = "Custom Mask list (*.cml)|*.cml||";
const char kSaveQuestion[] = "Do you wish to save the current filter?    ";

QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    // In a dialog Qt makes push buttons auto-default, so Enter would press whichever has the
    // focus; with this off, Enter stays with OK.
    b->setAutoDefault(false);
    return b;
}

QComboBox* Combo(QWidget* parent, const char* id)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(id));
    return c;
}

QString CustomMasksFolder() { return MaskListFolder(AppShell().GetDataFolder()); }

}  // namespace

MCDlgCustomMask::MCDlgCustomMask(QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Custom Mask"));
    setObjectName(QStringLiteral("273"));
    m_pGrid = new MCMaskGridControls(this);

    m_pPreset = Combo(this, "1266");
    for (int p = 0; p < kMaskPresetCount; ++p)
        m_pPreset->addItem(QString::fromLatin1(MaskPresetText(p)));
    m_pAdd = Button(this, "Add >>", "1276");
    m_pRemove = Button(this, "<< Remove", "1003");
    m_pClear = Button(this, "Clear List", "1004");
    m_pLoad = Button(this, "Load List...", "375");
    m_pSave = Button(this, "Save List...", "356");

    auto* batch = new QGroupBox(QStringLiteral("Batch Processing"), this);
    m_pLines = new QListWidget(batch);
    m_pLines->setObjectName(QStringLiteral("1277"));
    auto* batchLayout = new QVBoxLayout(batch);
    batchLayout->addWidget(m_pLines);

    auto* modeBox = new QGroupBox(QStringLiteral("Processing Mode"), this);
    m_pMode = Combo(modeBox, "1024");
    for (int m = 0; m < kMaskModeCount; ++m)
        m_pMode->addItem(QString::fromLatin1(MaskModeText(m)));
    auto* modeLayout = new QVBoxLayout(modeBox);
    modeLayout->addWidget(m_pMode);

    auto* threshold = new QGroupBox(this);
    m_pUseThreshold = new QCheckBox(QStringLiteral("Use Threshold"), threshold);
    m_pUseThreshold->setObjectName(QStringLiteral("1106"));
    m_pAboveBelow = Combo(threshold, "1118");
    m_pAboveBelow->addItems({QStringLiteral("Above"), QStringLiteral("Below")});
    m_pSlider = new QSlider(Qt::Horizontal, threshold);
    m_pSlider->setObjectName(QStringLiteral("1177"));
    m_pSlider->setRange(0, 100);
    m_pPercent = new MCEditDisabled(threshold);
    m_pPercent->setObjectName(QStringLiteral("1105"));
    // Up to nine digits, so the largest entry, 999999999, still fits a 32-bit int. The empty text
    // is accepted too; ReadAll then keeps the previous percentage.
    m_pPercent->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_pPercent));
    m_pPercent->setFixedWidth(50);
    m_pPercent->setAlignment(Qt::AlignRight);
    m_pSpin = new MCUpDown(threshold);
    m_pSpin->setObjectName(QStringLiteral("1227"));
    m_pSpin->SetBuddy(m_pPercent);
    auto* thresholdLayout = new QGridLayout(threshold);
    thresholdLayout->addWidget(m_pUseThreshold, 0, 0, 1, 3);
    thresholdLayout->addWidget(new QLabel(QStringLiteral("When pixel's value is"), threshold), 1, 0);
    thresholdLayout->addWidget(m_pAboveBelow, 1, 1);
    thresholdLayout->addWidget(new QLabel(QStringLiteral("the threshold"), threshold), 1, 2);
    auto* percentRow = new QHBoxLayout;
    percentRow->addWidget(m_pSlider, 1);
    percentRow->addLayout(EditWithSpin(m_pPercent, m_pSpin));
    percentRow->addWidget(new QLabel(QStringLiteral("%"), threshold));
    thresholdLayout->addLayout(percentRow, 2, 0, 1, 3);

    m_pOk = Button(this, "OK", "1");
    m_pOk->setDefault(true);
    m_pCancel = Button(this, "Cancel", "2");
    m_pPreview = Button(this, "Preview", "365");
    // The help context is 0x20000 plus the dialog's number: 131072 + 273 = 131345.
    QPushButton* help = AddHelpButton(this, 0x20000 + 273);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Preset"), this));
    presetRow->addWidget(m_pPreset, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_pGrid->CellBox());
    left->addLayout(presetRow);
    left->addWidget(m_pGrid->ValueBox());
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {m_pAdd, m_pRemove, m_pClear, m_pLoad, m_pSave})
        middle->addWidget(b);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(batch, 1);
    right->addWidget(modeBox);
    right->addWidget(threshold);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_pOk, m_pCancel, m_pPreview, help})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(middle);
    top->addLayout(right);
    top->addLayout(buttons);

    connect(m_pGrid, &MCMaskGridControls::CellEdited, this, &MCDlgCustomMask::OnCellEdited);
    // A divisor of 0 is replaced by 1 and shown at once, so the grid does not keep a zero to
    // divide by.
    connect(m_pGrid, &MCMaskGridControls::DivisorEdited, this, [this] {
        ReadAll();
        if (m_Grid.divisor == 0) {
            m_Grid.divisor = 1;
            ShowAll();
        }
    });
    connect(m_pGrid, &MCMaskGridControls::SizeChosen, this, &MCDlgCustomMask::OnSizeChosen);
    connect(m_pGrid, &MCMaskGridControls::ResetClicked, this, &MCDlgCustomMask::ResetArray);
    // The combo handlers use activated, which setCurrentIndex does not emit, so ShowAll can set
    // the combos without running these rules again.
    connect(m_pPreset, &QComboBox::activated, this, [this] {
        PresetRule();
        m_pCancel->setFocus();
    });
    connect(m_pMode, &QComboBox::activated, this, [this] {
        ModeCheck();
        setFocus();
    });
    // clicked is not emitted by setChecked, so only the user's own click gets here. The list's
    // threshold code is refreshed after ReadAll has brought the members up to date.
    connect(m_pUseThreshold, &QCheckBox::clicked, this, [this] {
        ReadAll();
        ThresholdFollows();
        m_List.thresholdCode = ThresholdCode();
    });
    connect(m_pAboveBelow, &QComboBox::activated, this, [this] {
        ReadAll();
        m_pOk->setFocus();
        m_List.thresholdCode = ThresholdCode();
    });
    connect(m_pSpin, &MCUpDown::deltaPos, this, &MCDlgCustomMask::OnSpin);
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        // Positions set from code under m_bExchange are ignored here; otherwise they would be
        // written back into the percentage and the list as if the user had dragged the slider.
        if (m_bExchange)
            return;
        m_nPercent = position;
        ShowAll();
        m_List.percent = m_nPercent;
    });
    connect(m_pAdd, &QPushButton::clicked, this, &MCDlgCustomMask::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &MCDlgCustomMask::OnRemove);
    connect(m_pClear, &QPushButton::clicked, this, &MCDlgCustomMask::OnClearList);
    connect(m_pLines, &QListWidget::itemDoubleClicked, this, &MCDlgCustomMask::OnEditListMask);
    // "<< Remove" follows the selection before anything else is handled.
    connect(m_pLines, &QListWidget::itemSelectionChanged, this,
            [this] { m_pRemove->setEnabled(!m_List.Empty() && SelectedLine() >= 0); });
    connect(m_pLoad, &QPushButton::clicked, this, &MCDlgCustomMask::OnLoadList);
    connect(m_pSave, &QPushButton::clicked, this, &MCDlgCustomMask::OnSaveList);
    connect(m_pPreview, &QPushButton::clicked, this, &MCDlgCustomMask::OnPreview);
    connect(m_pOk, &QPushButton::clicked, this, &MCDlgCustomMask::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &MCDlgCustomMask::reject);
}

void MCDlgCustomMask::showEvent(QShowEvent* event)
{
    // Only the first show puts the members into the controls; showing the dialog again keeps what
    // the user has entered.
    if (!m_bInitialised) {
        m_bInitialised = true;
        ShowAll();
        m_pGrid->ApplyCellRule(m_Grid.sizeIndex);
        EnableRules();
        ThresholdFollows();
        // ShowAll does not move the slider, so it is set separately, and ShowAll has cleared the
        // flag on its way out, so it is raised again.
        m_bExchange = true;
        m_pSlider->setValue(m_nPercent);
        m_bExchange = false;
    }
    MCPreviewDialog::showEvent(event);
}

void MCDlgCustomMask::ReadAll()
{
    m_pGrid->Read(m_Grid);
    // A combo without a selection has index -1, which is read as the first entry.
    m_nPreset = std::max(0, m_pPreset->currentIndex());
    m_nMode = std::max(0, m_pMode->currentIndex());
    m_nAboveBelow = std::max(0, m_pAboveBelow->currentIndex());
    m_bUseThreshold = m_pUseThreshold->isChecked();
    if (!m_pPercent->text().isEmpty())
        m_nPercent = MaskCellValue(m_pPercent->text());
}

void MCDlgCustomMask::ShowAll()
{
    // The flag is a plain switch, not a counter: it is false on return whatever it was before. A
    // caller that needs it afterwards must set it again.
    m_bExchange = true;
    m_pGrid->Show(m_Grid);
    m_pPreset->setCurrentIndex(m_nPreset);
    m_pMode->setCurrentIndex(m_nMode);
    m_pAboveBelow->setCurrentIndex(m_nAboveBelow);
    m_pUseThreshold->setChecked(m_bUseThreshold);
    m_pPercent->setText(QString::number(m_nPercent));
    m_bExchange = false;
}

// Applies the enable rules for the present grid size, list length and selection. A preset or mode
// that is no longer permitted goes back to 0 before its combo is greyed, so a disabled combo does
// not hold a value still in force. Call it after each change to the list or the size.
void MCDlgCustomMask::EnableRules()
{
    const MCCustomMaskEnables e = CustomMaskEnables(m_Grid.sizeIndex, m_List.Count(), SelectedLine() >= 0);
    if (!e.preset && m_nPreset != 0) {
        m_nPreset = 0;
        ShowAll();
    }
    if (!e.mode && m_nMode != 0) {
        m_nMode = 0;
        ShowAll();
    }
    m_pPreset->setEnabled(e.preset);
    m_pMode->setEnabled(e.mode);
    m_pRemove->setEnabled(e.remove);
    m_pClear->setEnabled(e.clear);
    m_pSave->setEnabled(e.clear);
    m_pGrid->SizeCombo()->setEnabled(e.size);
    m_pOk->setEnabled(e.okPreview);
    m_pPreview->setEnabled(e.okPreview);
    m_pLoad->setEnabled(true);
}

void MCDlgCustomMask::ThresholdFollows()
{
    // Takes the state from the check box, not from m_bUseThreshold, so a changed member must go
    // through ShowAll first.
    const bool on = m_pUseThreshold->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pAboveBelow), static_cast<QWidget*>(m_pSlider),
                       static_cast<QWidget*>(m_pPercent), static_cast<QWidget*>(m_pSpin)})
        w->setEnabled(on);
}

void MCDlgCustomMask::AutomaticDivisor()
{
    // Set while ResetArray rewrites the cells, so that the divisor from the reset is not
    // recomputed halfway through.
    if (m_bSuppressDivisor)
        return;
    ReadAll();
    m_Grid.divisor = m_Grid.AutomaticDivisor();
    ShowAll();
}

void MCDlgCustomMask::ResetArray()
{
    ReadAll();
    // Raised before ShowAll, because cell changes reported while the grid is being rewritten would
    // otherwise reach OnCellEdited and count as typing.
    m_bSuppressDivisor = true;
    m_Grid.Reset();
    ShowAll();
    m_bSuppressDivisor = false;
}

void MCDlgCustomMask::PresetRule()
{
    ReadAll();
    ApplyMaskPreset(m_Grid, m_nPreset);
    // The preset's weights must be in the controls before the divisor is worked out:
    // AutomaticDivisor starts with ReadAll, which would bring back the old cells.
    ShowAll();
    AutomaticDivisor();
}

void MCDlgCustomMask::OnCellEdited()
{
    if (m_bSuppressDivisor)
        return;
    AutomaticDivisor();
    // A hand-edited grid no longer matches a preset. This has to follow AutomaticDivisor, whose
    // ReadAll would fetch the old preset index from the combo again.
    m_nPreset = 0;
    ShowAll();
}

void MCDlgCustomMask::OnSizeChosen()
{
    ReadAll();
    // Only size index 1 keeps the chosen preset; for other sizes it falls back to 0.
    if (m_Grid.sizeIndex != 1) {
        m_nPreset = 0;
        ShowAll();
    }
    m_pGrid->ApplyCellRule(m_Grid.sizeIndex);
    ResetArray();
    EnableRules();
    ThresholdFollows();
    // The reset has emptied the grid of the preset's weights, so the preset still selected is
    // applied again, and the divisor follows from it.
    PresetRule();
}

void MCDlgCustomMask::ModeCheck()
{
    ReadAll();
    // Whether a mode is allowed depends on the number of masks in the list. A refused mode is
    // already back at 0 on screen when the message appears.
    if (!MaskModeAllowed(m_nMode, m_List.Count())) {
        m_nMode = 0;
        ShowAll();
        VLShowMessage(QStringLiteral("This processing mode requires even number of masks.    "),
                      MCMessageIcon::Information);
    }
}

void MCDlgCustomMask::OnSpin(int delta)
{
    ReadAll();
    // A positive delta lowers the value: 40 with delta 1 gives 39. The subtraction is done in
    // signed 64 bits, so 0 with delta 1 is -1 and is clamped to 0 instead of wrapping.
    m_nPercent = std::clamp<int64_t>(int64_t(m_nPercent) - delta, 0, 100);
    ShowAll();
    // ShowAll has just lowered the flag; raised again, it keeps the slider's valueChanged from
    // handling the same change twice.
    m_bExchange = true;
    m_pSlider->setValue(m_nPercent);
    m_bExchange = false;
    m_List.percent = m_nPercent;
}

void MCDlgCustomMask::OnAdd()
{
    ReadAll();
    // All masks in a list share one size. The first mask may have any size; a later one of another
    // size is not added.
    if (!m_List.Empty() && m_Grid.sizeIndex != m_List.sizeIndex)
        return;
    // A typed divisor gives way to the grid's automatic one.
    m_Grid.divisor = m_Grid.AutomaticDivisor();
    ShowAll();
    m_List.Append(m_Grid);
    m_List.thresholdCode = ThresholdCode();
    m_List.percent = m_nPercent;
    m_List.mode = m_nMode;
    m_pLines->addItem(MaskLineText(m_List.Count()));
    EnableRules();
    ThresholdFollows();
    m_bChanged = true;
}

int MCDlgCustomMask::SelectedLine() const
{
    const QList<QListWidgetItem*> selected = m_pLines->selectedItems();
    // Returns the zero-based row, which is also the mask's index in the list, or -1 with nothing
    // selected.
    return selected.isEmpty() ? -1 : m_pLines->row(selected.first());
}

void MCDlgCustomMask::OnRemove()
{
    // The row must be taken before the lines change. The mask leaves the list at that index while
    // the last text line goes: removing row 1 of three leaves the lines for 1 and 2, now standing
    // for the old masks 1 and 3.
    const int a = SelectedLine();
    if (a < 0 || a >= m_List.Count())
        return;
    m_List.Remove(a);
    // The lines stay numbered 1 up to the new count.
    delete m_pLines->takeItem(m_pLines->count() - 1);
    EnableRules();
    ThresholdFollows();
    m_bChanged = true;
}

// Empties the list and its lines together, since a row number is used directly as a mask index.
void MCDlgCustomMask::ClearListLines()
{
    m_List.Clear();
    m_pLines->clear();
    EnableRules();
    ThresholdFollows();
}

void MCDlgCustomMask::OnClearList() { ClearListLines(); }

void MCDlgCustomMask::OnEditListMask()
{
    const int a = SelectedLine();
    if (a < 0 || a >= m_List.Count())
        return;
    MCDlgSimpleMask edit(this);
    edit.SetEditMode(MaskLineText(a + 1), m_List.Mask(a));
    if (edit.DoModal() != IDOK)
        return;
    // The edited mask comes back as the first entry of the edit dialog's own list; on Cancel the
    // stored mask stays as it was.
    m_List.Store(a, edit.MaskList().Mask(0));
    m_bChanged = true;
}

// Copies the batch settings into the list, because Compute takes its mask set from the list and
// does not look at the controls.
void MCDlgCustomMask::ReadValues()
{
    ReadAll();
    m_List.thresholdCode = ThresholdCode();
    m_List.percent = m_nPercent;
    m_List.mode = m_nMode;
}

MCImage* MCDlgCustomMask::Compute(MCImageProcessor& engine)
{
    if (m_List.Empty())
        return nullptr;
    // The set is local and is passed by address, so it lives only as long as this call.
    const MCMaskSet set = m_List.Set();
    return engine.ApplyMasks(&set);
}

void MCDlgCustomMask::AskToSave()
{
    // The tests run from left to right, so the question appears only for a list that is both
    // changed and not empty.
    if (m_bChanged && !m_List.Empty() && VLAskYesNo(QString::fromLatin1(kSaveQuestion)))
        OnSaveList();
}

void MCDlgCustomMask::accept()
{
    ReadAll();
    // OK without an earlier preview runs one now, so that the current settings are processed
    // before the dialog closes.
    if (!m_Preview.HasPreview())
        OnPreview();
    AskToSave();
    MCPreviewDialog::accept();
}

void MCDlgCustomMask::reject()
{
    // The preview is cancelled before the save question, so it is already withdrawn while the user
    // answers.
    m_Preview.Cancel();
    AskToSave();
    MCPreviewDialog::reject();
}

void MCDlgCustomMask::OnSaveList()
{
    // The dialog starts in the folder; the process's current directory stays as it is.
    MCFileDialogSimple dialog(false, QStringLiteral("cml"), QStringLiteral("customlist"),
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QString::fromLatin1(kMaskListFilter), this);
    dialog.m_strInitialDir = CustomMasksFolder();
    if (dialog.DoModal() != IDOK)
        return;
    SaveListTo(dialog.GetPathName());
}

bool MCDlgCustomMask::SaveListTo(const QString& path)
{
    ReadAll();
    m_List.mode = m_nMode;
    // On a failed write the changed mark stays set and the folder is not recorded, so the question
    // can come up again later.
    if (!WriteMaskListFile(path, m_List)) {
        VLShowMessage(QStringLiteral("File creation error"), MCMessageIcon::Error);
        return false;
    }
    AppShell().GetProfile().WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Mask List Directory"),
                                           MaskListFolderPart(path));
    m_bChanged = false;
    return true;
}

void MCDlgCustomMask::OnLoadList()
{
    // Asked before a file is chosen, because loading replaces the masks in m_List.
    AskToSave();
    m_bChanged = false;
    MCFileDialogSimple dialog(true, QStringLiteral("cml"), QString(),
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QString::fromLatin1(kMaskListFilter), this);
    dialog.m_strInitialDir = CustomMasksFolder();
    if (dialog.DoModal() != IDOK) {
        EnableRules();
        ThresholdFollows();
        return;
    }
    LoadListFrom(dialog.GetPathName());
}

void MCDlgCustomMask::LoadListFrom(const QString& path)
{
    // A file that cannot be opened or is ignored leaves the lines on screen alone. A truncated one
    // empties list and lines, so no partly read list is offered. Only a loaded file goes on to the
    // controls.
    switch (ReadMaskListFile(path, m_List)) {
    case MCMaskListRead::CannotOpen:
        VLShowMessage(QStringLiteral("Can not open file"), MCMessageIcon::Error);
        return;
    case MCMaskListRead::Ignored:
        return;
    case MCMaskListRead::Truncated:
        ClearListLines();
        return;
    case MCMaskListRead::Loaded:
        break;
    }
    m_nMode = m_List.mode;
    m_Grid.sizeIndex = m_List.sizeIndex;
    m_nPreset = 0;
    // The code joins check box and combo: 0 is off, 1 is on with index 0 (Above), 2 is on with
    // index 1 (Below).
    m_bUseThreshold = m_List.thresholdCode != 0;
    m_nAboveBelow = m_List.thresholdCode != 0 ? m_List.thresholdCode - 1 : 0;
    m_nPercent = m_List.percent;

    m_pLines->clear();
    for (int n = 1; n <= m_List.Count(); ++n)
        m_pLines->addItem(MaskLineText(n));
    m_pLines->setCurrentRow(0);

    // The grid shows the first mask of the list: divisor and offset go through the members and
    // ShowAll, the weights straight into the cells below.
    const MCMaskGrid first = m_List.Mask(0);
    m_Grid.divisor = first.divisor;
    m_Grid.offset = first.offset;
    ShowAll();
    m_pGrid->ApplyCellRule(m_Grid.sizeIndex);
    // Outside an exchange, so that each changed cell takes the cell-change path.
    for (int i = 0; i < kMaskGridCells; ++i)
        m_pGrid->Cell(i)->setText(QString::number(first.weights[size_t(i)]));
    // Brings the members level with the cells just written, before the enable rules use them.
    ReadAll();
    EnableRules();
    ThresholdFollows();
}
