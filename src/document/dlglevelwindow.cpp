/*
 * A pane that shows and edits the window centre and width of one document, together with its VOI
 * LUT choice. SetDocument loads limits and values; from then on sliders and spin buttons change
 * m_nCenter and m_nWidth, and ApplyToDocument passes both on. ShowWindowLevel runs the other way
 * and only displays. m_bSetting marks slider changes made by the code, so that they are not taken
 * for user input and sent back to the document. Toolbar commands try the document first, then the
 * host frame.
 */
#include "document/dlglevelwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/commandregistry.h"
#include "app/base/controllevelwindow.h"
#include "app/base/frameshell.h"
#include "app/base/commandregistry.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "ui/smallcontrols.h"

namespace {

constexpr int kApplyWindowToAll = 33514, kApplyDefault = 33080, kPresets = 33081, kUndo = 33082, kRedo = 33083,
              kHelp = 33540;

struct ToolButton {
    int id;
    const char* tip;
    const char* label;   // shown while the command has no icon
};
const ToolButton kButtons[] = {{kApplyWindowToAll, "Apply the level-window to all frames", "Apply To All"},
                               {kApplyDefault, "Apply default level-window", "Apply Default"},
                               {kPresets, "Open the level-window presets configuration dialog", "Presets"},
                               {kUndo, "Undo level-window", "Undo"},
                               {kRedo, "Redo level-window", "Redo"},
                               {kHelp, "Get help on level-window", "Help"}};

}  // namespace

// Every control must exist before the closing SetDocument call, which sets both slider ranges and
// disables the VOI controls.
MCDlgLevelWindow::MCDlgLevelWindow(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("664"));
    m_pToolbar = new QToolBar(QStringLiteral("Standard"), this);
    m_pToolbar->setIconSize(QSize(16, 16));
    for (const ToolButton& b : kButtons) {
        IVLFrameShell* shell = VLFrameShellOf(host);
        // Without a shell or a registered command the action has no icon, and the toolbar shows
        // its label.
        QAction* source = shell ? shell->Commands().Action(b.id) : nullptr;
        auto* action = new QAction(source ? source->icon() : QIcon(), QString::fromLatin1(b.label), this);
        action->setToolTip(QString::fromLatin1(b.tip));
        // UpdateToolbar finds the actions again by this property.
        action->setProperty(kPresetIdProperty, b.id);
        if (b.id == kApplyWindowToAll) action->setCheckable(true);
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        if (b.id != kPresets) {
            m_pToolbar->addAction(action);
            continue;
        }
        // Split button: the button opens the dialog, the arrow the presets.
        auto* button = new QToolButton(m_pToolbar);
        button->setDefaultAction(action);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setObjectName(QString::number(kPresets));
        auto* menu = new QMenu(button);
        // A picked preset takes the same way as the buttons, through RunCommand with its own id.
        m_pPresets = new CControlLevelWindow(menu, [this](int preset) { RunCommand(preset); });
        button->setMenu(menu);
        m_pToolbar->addWidget(button);
    }

    // Builds one row and stores the new widgets in the members passed by reference.
    auto makeRow = [this](const char* label, int labelId, int sliderId, int editId, int spinId, QSlider*& slider,
                          MCEditDisabled*& edit, MCUpDown*& spin, QGridLayout* grid, int row) {
        auto* text = new QLabel(QString::fromLatin1(label), this);
        text->setObjectName(QString::number(labelId));
        slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::number(sliderId));
        edit = new MCEditDisabled(this);
        edit->setReadOnly(true);
        edit->setObjectName(QString::number(editId));
        edit->setFixedWidth(52);
        spin = new MCUpDown(this);
        spin->setObjectName(QString::number(spinId));
        spin->SetBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(spin, row, 3);
        // The slider pointer is captured by value, since the reference parameter ends with this
        // call. While the handle is held down only the boxes change; the release signal then
        // applies the values once.
        connect(slider, &QSlider::valueChanged, this, [this, slider] {
            if (m_bSetting) return;
            OnSliderMoved();
            // A click on the track or a key: the capture is released at once.
            if (!slider->isSliderDown()) OnSliderReleased();
        });
        connect(slider, &QSlider::sliderReleased, this, &MCDlgLevelWindow::OnSliderReleased);
    };
    auto* grid = new QGridLayout;
    makeRow("WC", 1169, 1035, 1020, 1107, m_pCenterSlider, m_pCenterEdit, m_pCenterSpin, grid, 0);
    makeRow("WW", 1170, 1038, 1027, 1229, m_pWidthSlider, m_pWidthEdit, m_pWidthSpin, grid, 1);
    connect(m_pCenterSpin, &MCUpDown::deltaPos, this, &MCDlgLevelWindow::OnCenterSpin);
    connect(m_pWidthSpin, &MCUpDown::deltaPos, this, &MCDlgLevelWindow::OnWidthSpin);

    auto* voiBox = new QGroupBox(this);
    auto* voi = new QHBoxLayout(voiBox);
    m_pVOILabel = new QLabel(QStringLiteral("VOI LUT: "), voiBox);
    m_pVOILabel->setObjectName(QStringLiteral("1757"));
    m_pVOILabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pVOICombo = new QComboBox(voiBox);
    m_pVOICombo->setObjectName(QStringLiteral("1756"));
    m_pVOISwitch = new QPushButton(QStringLiteral("Enable"), voiBox);
    m_pVOISwitch->setObjectName(QStringLiteral("1746"));
    m_pVOISwitch->setCheckable(true);
    voi->addWidget(m_pVOILabel);
    voi->addWidget(m_pVOICombo);
    voi->addWidget(m_pVOISwitch);
    connect(m_pVOISwitch, &QPushButton::clicked, this, &MCDlgLevelWindow::OnVOILUTSwitch);
    connect(m_pVOICombo, &QComboBox::activated, this, &MCDlgLevelWindow::OnVOILUTSelChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_pToolbar);
    layout->addLayout(grid);
    layout->addWidget(voiBox);
    layout->addStretch();
    // OnInitDialog: no document yet.
    SetDocument(nullptr);
}

// False without a document, so callers that pass this test may use m_pDocument.
bool MCDlgLevelWindow::HasGreyImage() const { return m_pDocument && m_pDocument->HasGreyCurrentImage(); }

void MCDlgLevelWindow::UpdateBoxes()
{
    m_pCenterEdit->setText(QString::number(m_nCenter));
    m_pWidthEdit->setText(QString::number(m_nWidth));
}

void MCDlgLevelWindow::SetSliders(int32_t centre, int32_t width)
{
    // Both sliders are set under the flag. Otherwise the centre's change signal would run
    // OnSliderMoved, which would read the old width from the second slider, overwrite m_nWidth
    // with it and apply it.
    m_bSetting = true;
    m_pCenterSlider->setValue(centre);
    m_pWidthSlider->setValue(width);
    m_bSetting = false;
}

void MCDlgLevelWindow::SetCenterRange(int32_t a, int32_t b, int32_t value)
{
    // The limits may come in either order: 100 and -50 give the range -50 to 100. The spin
    // handlers need them sorted for std::clamp.
    m_nCenterLower = std::min(a, b);
    m_nCenterUpper = std::max(a, b);
    // Raised before setRange, which can itself move the value and send the change signal.
    m_bSetting = true;
    m_pCenterSlider->setRange(m_nCenterLower, m_nCenterUpper);
    m_pCenterSlider->setValue(value);
    m_bSetting = false;
    m_nCenter = value;
    UpdateBoxes();
}

void MCDlgLevelWindow::SetWidthRange(int32_t a, int32_t b, int32_t value)
{
    m_nWidthLower = std::min(a, b);
    m_nWidthUpper = std::max(a, b);
    m_bSetting = true;
    // Range before value, because setValue cuts to the range in force: with the old range 0 to 0,
    // a width of 400 would end as 0.
    m_pWidthSlider->setRange(m_nWidthLower, m_nWidthUpper);
    m_pWidthSlider->setValue(value);
    m_bSetting = false;
    m_nWidth = value;
    UpdateBoxes();
}

void MCDlgLevelWindow::SetDocument(MCDocument* document)
{
    // A null document or one of another type gives null, and the pane goes to its disabled state.
    m_pDocument = qobject_cast<CVarloDICOMDoc*>(document);
    // A series whose files' value ranges are still coming has no limits to show yet: the
    // pane waits, disabled, rather than holding the first image back or showing others.
    const bool waiting = m_pDocument && m_pDocument->m_ImageSet.IsLearningFileFacts();
    // Asks again every 50 ms until the facts are there. With this pane as the timer's context,
    // nothing fires after the pane is gone.
    if (waiting)
        QTimer::singleShot(50, this, [this, doc = QPointer<CVarloDICOMDoc>(m_pDocument)] {
            // The guarded pointer is null if the document has been deleted, and the comparison
            // drops the retry if the pane has since moved to another one.
            if (doc && doc == m_pDocument)
                SetDocument(doc);
        });
    if (!waiting && HasGreyImage()) {
        CVarloDICOMDoc* doc = m_pDocument;
        setEnabled(true);
        // The sliders were disabled one by one in the other branch, so enabling the pane alone
        // would not bring them back.
        m_pCenterSlider->setEnabled(true);
        m_pWidthSlider->setEnabled(true);
        SetCenterRange(doc->GetWindowCenterMin(), doc->GetWindowCenterMax(), doc->GetWindowCenter());
        SetWidthRange(doc->GetWindowWidthMin(), doc->GetWindowWidthMax(), doc->GetWindowWidth());
        // The VOI controls work on all frames at once, so they need a table in each of them.
        const bool allVOI = doc->m_ImageSet.AllFramesHaveVOILUT();
        m_pVOICombo->setEnabled(allVOI);
        m_pVOILabel->setEnabled(allVOI);
        // Refilling does not run OnVOILUTSelChange, which is tied to activated, a signal only user
        // choices send.
        m_pVOICombo->clear();
        // Shown from 1 but used from 0: entry "1" is table index 0.
        for (int i = 1; i <= doc->m_ImageSet.GetVOILUTCount(); ++i) m_pVOICombo->addItem(QString::number(i));
        const MCEditableFrame* frame = doc->GetCurrentFrame();
        m_pVOICombo->setCurrentIndex(frame && frame->m_pLayer ? int(frame->m_pLayer->m_nVOILUTIndex) : 0);
        m_pVOISwitch->setEnabled(allVOI);
        m_pVOISwitch->setChecked(doc->m_ImageSet.m_bUseVOILUT);
    } else {
        SetCenterRange(0, 0, 0);
        SetWidthRange(0, 0, 0);
        setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{m_pCenterSlider, m_pWidthSlider, m_pVOISwitch, m_pVOICombo,
                                                          m_pVOILabel})
            w->setEnabled(false);
        m_pVOICombo->clear();
        m_pVOISwitch->setChecked(false);
    }
    // The caption names what the next press will do, not the present state.
    m_pVOISwitch->setText(m_pVOISwitch->isChecked() ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    UpdateToolbar();
}

// Displays values without applying them, so a document may report a change here without getting it
// back.
void MCDlgLevelWindow::ShowWindowLevel(int centre, int width)
{
    if (!HasGreyImage() || m_pDocument->m_ImageSet.IsLearningFileFacts()) return;
    CVarloDICOMDoc* doc = m_pDocument;
    // The limits are sorted because std::clamp needs the lower one first: 900 between 500 and -100
    // becomes 500.
    const auto clamp = [](int v, int a, int b) { return std::clamp(v, std::min(a, b), std::max(a, b)); };
    m_nCenter = clamp(centre, doc->GetWindowCenterMin(), doc->GetWindowCenterMax());
    m_nWidth = clamp(width, doc->GetWindowWidthMin(), doc->GetWindowWidthMax());
    SetSliders(m_nCenter, m_nWidth);
    UpdateBoxes();
}

void MCDlgLevelWindow::OnSliderMoved()
{
    // While dragging only the boxes follow.
    m_nCenter = m_pCenterSlider->value();
    m_nWidth = m_pWidthSlider->value();
    UpdateBoxes();
}

void MCDlgLevelWindow::ApplyToDocument()
{
    if (m_pDocument) m_pDocument->SetWindowLevel(m_nCenter, m_nWidth);
    // Asked again after the change, since it may alter which commands the document offers.
    UpdateToolbar();
}

void MCDlgLevelWindow::OnSliderReleased()
{
    // Reads the sliders first, because ApplyToDocument sends the two members and not the slider
    // positions.
    OnSliderMoved();
    ApplyToDocument();
    if (parentWidget()) parentWidget()->setFocus();
}

void MCDlgLevelWindow::OnCenterSpin(int delta)
{
    // The delta is subtracted: -1 takes a centre of 40 to 41, and +1 takes it to 39. At a limit
    // the value stays put.
    m_nCenter = std::clamp(m_nCenter - delta, m_nCenterLower, m_nCenterUpper);
    SetSliders(m_nCenter, m_nWidth);
    UpdateBoxes();
    ApplyToDocument();
}

void MCDlgLevelWindow::OnWidthSpin(int delta)
{
    m_nWidth = std::clamp(m_nWidth - delta, m_nWidthLower, m_nWidthUpper);
    // Guarded inside, so the slider's signal does not apply the values a second time.
    SetSliders(m_nCenter, m_nWidth);
    UpdateBoxes();
    ApplyToDocument();
}

void MCDlgLevelWindow::OnVOILUTSwitch()
{
    if (!m_pDocument) {
        // The click has already toggled the button, so without a document it is set back.
        m_pVOISwitch->setChecked(false);
    } else {
        // An empty combo has index -1, which is passed as 0.
        m_pDocument->SetVOILUT(m_pVOISwitch->isChecked(), uint32_t(std::max(0, m_pVOICombo->currentIndex())));
        if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) host->GetWindow()->setFocus();
    }
    m_pVOISwitch->setText(m_pVOISwitch->isChecked() ? QStringLiteral("Disable") : QStringLiteral("Enable"));
}

void MCDlgLevelWindow::OnVOILUTSelChange()
{
    // While the switch is off nothing is written; OnVOILUTSwitch passes the combo's index when it
    // is turned on. The wait stands last, so it is entered only when there is something to change.
    if (!m_pVOISwitch->isChecked() || !m_pDocument || !m_pDocument->m_ImageSet.WaitForAllFrames()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const uint32_t index = uint32_t(std::max(0, m_pVOICombo->currentIndex()));
    for (MCEditableFrame* frame : m_pDocument->m_ImageSet.m_Frames)
        if (frame && frame->m_pLayer) frame->m_pLayer->m_nVOILUTIndex = index;
    // The cached bitmaps were made with the previous table and must be made anew.
    m_pDocument->DiscardDisplayBitmaps();
    QApplication::restoreOverrideCursor();
}

void MCDlgLevelWindow::RunCommand(int id)
{
    // A command may destroy this pane, so the toolbar is touched afterwards only if the pane still
    // exists.
    const QPointer<MCDlgLevelWindow> self(this);
    // The host gets the command only if there is no document or the document did not handle it.
    if (!(m_pDocument && m_pDocument->Commands().OnCommand(id)))
        if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) host->SendCommand(id);
    if (self) UpdateToolbar();
}

void MCDlgLevelWindow::UpdateToolbar()
{
    // The search is recursive and also meets actions without the id property; these read as 0 and
    // fall out at the range test.
    for (QAction* action : findChildren<QAction*>()) {
        const int id = action->property(kPresetIdProperty).toInt();
        // Presets and Help are skipped and so stay available whatever the document reports.
        if (id < kApplyDefault || id > kHelp || id == kPresets || id == kHelp) continue;
        MCCmdUI ui(id);
        const bool handled = m_pDocument && m_pDocument->Commands().OnUpdateCommand(ui);
        action->setEnabled(handled && ui.m_bEnabled);
        // setChecked does not send triggered, so showing the state never runs the command.
        if (action->isCheckable()) action->setChecked(handled && ui.m_bCheckSet && ui.m_bChecked);
    }
}
