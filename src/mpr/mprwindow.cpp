/*
 * Runs the orthogonal MPR window and the small dialog that asks which plane to take. The starter
 * creates the frame and runs it hosted until closeEvent emits finished. Commands go through Route
 * to the document and then to the view, while the frame's own command map handles import, closing
 * the document, help and the info bar's slider. SetDocument is the one way a document enters or
 * leaves: it moves the image set to its middle frame and reslices before the info bar and the view
 * receive the document.
 */
#include "mpr/mprwindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/base/infobar.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "mpr/mprplanes.h"
#include "mpr/viewmpr.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

using namespace vlshell;

// ---- routing ---------------------------------------------------------------------------------

// The document first, then the view; a command either took is followed by a redraw.
class MCFrameMPR::Route : public IVLCommandTarget {
public:
    // Keeps only a reference to the frame and reads its document and view on each call, so a
    // change made by SetDocument takes effect at once. The frame owns the route.
    explicit Route(MCFrameMPR& frame) : m_frame(frame) {}
    bool OnCommand(int id) override { return m_frame.RouteCommand(id); }
    bool OnUpdateCommand(MCCmdUI& ui) override
    {
        if (MCDocument* doc = m_frame.m_pDocument)
            if (doc->Commands().OnUpdateCommand(ui)) return true;
        MCView* view = m_frame.m_pView;
        // Reached only when the document did not answer for the command, the same order as in
        // RouteCommand.
        return view && view->Commands().OnUpdateCommand(ui);
    }
    bool HasCommandHandler(int id) const override
    {
        MCDocument* doc = m_frame.m_pDocument;
        MCView* view = m_frame.m_pView;
        return (doc && doc->Commands().HasCommandHandler(id)) || (view && view->Commands().HasCommandHandler(id));
    }

private:
    MCFrameMPR& m_frame;
};

// The view gets the command only if the document did not take it, so one command never runs in
// both.
bool MCFrameMPR::RouteCommand(int id)
{
    MCView* view = m_pView;
    bool handled = false;
    if (MCDocument* doc = m_pDocument; doc && doc->Commands().OnCommand(id)) handled = true;
    if (!handled && view && view->Commands().OnCommand(id)) handled = true;
    // Tests the member again instead of the copy taken before the command ran.
    if (handled && m_pView) m_pView->Redraw(false);
    return handled;
}

std::vector<IVLCommandTarget*> MCFrameMPR::CommandRoute()
{
    return RouteThrough({m_pRoute.get()});
}

// ---- the frame -------------------------------------------------------------------------------

MCFrameMPR::MCFrameMPR(QWidget* parent) : MCSecondaryFrame(Kind::MPR, parent)
{
    m_bHides = false;
    m_pRoute = std::make_unique<Route>(*this);
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    setWindowTitle(QStringLiteral("Orthogonal MPR Window"));
    CreateStatusBar();
    // The list is put together in steps because the zoom buttons come from a shared function and
    // must sit between the zoom combo and the annotation commands.
    std::vector<int> main{vlmpr::kCmdImportSeries, vlmpr::kCmdSaveMPR, vlmpr::kCmdExportMPR, vlmpr::kCmdCopyMPR,
                          vlmpr::kCmdCopyAnnotatedMPR, vlmpr::kCmdResetMPR, vlmpr::kCmdCloseMPR, 0,
                          kCmdZoomApplyToAll, kCmdZoomCombo};
    for (int id : vlsecwin::ZoomButtons()) main.push_back(id);
    main.insert(main.end(), {0, kCmdShowAnnotations, vlmpr::kCmdToggleLines, 0, vlmpr::kCmdMPRHelp});
    AddToolbar(kMainToolbar, QStringLiteral("Main"), main, Qt::TopToolBarArea);
    AddToolbar(kToolColumn, QStringLiteral("Toolbar"),
               {kCmdToolPan, kCmdToolLevelWindow, kCmdToolZoomInOut, kCmdToolZoomWindow, kCmdToolDynamicZoom,
                kCmdToolDistance, kCmdToolAngle, kCmdToolAnnotationText, kCmdToolAnnotationArrow,
                kCmdToolEraseAnnotation, kCmdToolMoveAnnotation},
               Qt::TopToolBarArea);
    // Starts a new row at the tool bar, so the two top toolbars lie one below the other.
    insertToolBarBreak(GetToolbar(kToolColumn));

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pInfoBar = new MCInfoBar(client);
    layout->addWidget(m_pInfoBar);
    auto* view = new MCViewMPR(this, client);
    view->setMinimumSize(10, 10);
    // The stretch factor of 1 gives the view the height that the info bar does not need.
    layout->addWidget(view, 1);
    setCentralWidget(client);
    SetView(view);
    connect(view, &CVarloDICOMView::zoomShown, this, [this](double zoom) { UpdateZoomCombo(zoom); });

    MCCommandMap& m = m_commands;
    m.On(vlmpr::kCmdImportSeries, [this] {
        MCDlgLoadIntoMPR dialog(this);
        dialog.DoModal();
        if (m_pView) m_pView->setFocus();
    });
    m.OnUpdate(vlmpr::kCmdImportSeries, [](MCCmdUI& ui) { ui.Enable(true); });
    // Drops the document but leaves the window open; closeEvent is what ends the window.
    m.On(vlmpr::kCmdCloseMPR, [this] { SetDocument(nullptr); });
    m.OnUpdate(vlmpr::kCmdCloseMPR, [this](MCCmdUI& ui) { ui.Enable(m_pView && m_pDocument); });
    m.On(vlmpr::kCmdMPRHelp, [] { UiShell().ShowHelp(0x10000 + kCmdOrthoMPRWindow); });
    m.OnUpdate(vlmpr::kCmdMPRHelp, [](MCCmdUI& ui) { ui.Enable(true); });
    // The info bar sends its commands to this map, which is how the slider handler below is
    // reached.
    m_pInfoBar->SetCommandHost(&m_commands);
    m.On(kCmdInfoBarSliderMoved, [this] {
        if (m_pView) m_pView->Redraw(false);
    });
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(false);
    if (IVLFrameShell* host = VLFrameShell()) host->SetMPRFrame(this);
}

MCFrameMPR::~MCFrameMPR() { Unregister(); }

// Clears the main frame's entry only if it still points to this window, so another registered
// window is left alone. Both closeEvent and the destructor call it.
void MCFrameMPR::Unregister()
{
    if (IVLFrameShell* main = VLFrameShell(); main && main->MPRFrame() == this) main->SetMPRFrame(nullptr);
}

MCViewMPR* MCFrameMPR::MPRView() const { return static_cast<MCViewMPR*>(m_pView.data()); }

void MCFrameMPR::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    // Null for no document and for one of another type; the steps after this block run in either
    // case.
    auto* doc = dynamic_cast<CVarloDICOMDoc*>(document);
    if (doc) {
        const uint32_t n = doc->m_ImageSet.GetFrameCount();
        // Picks the middle frame: 7 frames give 3, 2 give 1 and 1 gives 0. With no frames c is 0,
        // and the test below fails, so the position is not touched.
        const uint32_t c = n == 0 ? 0 : std::min(n - 1, n / 2);
        if (c < n) {
            doc->m_ImageSet.m_nCurrentPosition = static_cast<int32_t>(c);
            doc->m_ImageSet.UpdateFileIndex();
        }
        doc->OnCurrentFrameChanged();
        // Comes after the position is set, so the planes are rebuilt for the new current frame.
        vlmpr::ResetReslice(doc->m_ImageSet);
    }
    if (m_pInfoBar) m_pInfoBar->SetDocument(document);
    if (MCViewMPR* view = MPRView()) {
        view->SetDocument(document);
        UpdateZoomCombo(view->GetZoom());
    }
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(document != nullptr);
    VLActivateChildOf(document);
    m_pRegistry->UpdateAllActions();
}

// Unregisters first, so the main frame no longer knows the window while its document is detached.
// finished comes last, because it ends the starter's loop.
void MCFrameMPR::closeEvent(QCloseEvent* event)
{
    Unregister();
    SetDocument(nullptr);
    event->accept();
    emit finished();
}

// ---- the starter -----------------------------------------------------------------------------

int MCDlgMPRStarter::DoModal(QWidget& host)
{
    auto* frame = new MCFrameMPR(&host);
    // Held in a QPointer, so Frame() returns null once the window is destroyed.
    m_pFrame = frame;
    VLRunHostedFrame<MCFrameMPR>(frame, host, m_onShown);
    return IDOK;
}

// ---- Select MPR Image ------------------------------------------------------------------------

MCDlgMPROperations::MCDlgMPROperations(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kResource));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral(" Select MPR Image "), this);
    auto* radios = new QVBoxLayout(box);
    m_pGroup = new QButtonGroup(this);
    const char* texts[3] = {"Left MPR Image", "Right MPR Image", "Left and Right MPR Image"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(texts[i]), box);
        radio->setObjectName(QString::number(kLeft + i));
        // The button id equals the choice, so checkedId can be stored in m_nChoice without
        // translation. The object names run in step from kLeft: 1692, 1693, 1694.
        m_pGroup->addButton(radio, i);
        radios->addWidget(radio);
    }
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The selection must be stored before done ends the loop, as the caller reads m_nChoice
        // right after.
        UpdateData(true);
        done(IDOK);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Choices 0 and 1 are stored on the click itself, choice 2 only with OK.
        if (id == 0 || id == 1) UpdateData(true);
    });
}

QRadioButton* MCDlgMPROperations::Radio(int choice) const
{
    return qobject_cast<QRadioButton*>(m_pGroup->button(choice));
}

void MCDlgMPROperations::UpdateData(bool save)
{
    if (save) {
        const int id = m_pGroup->checkedId();
        // checkedId is -1 when no button is checked; the earlier choice is then kept.
        if (id >= 0) m_nChoice = id;
    } else if (QRadioButton* radio = Radio(m_nChoice)) {
        radio->setChecked(true);
    }
}

// Called from DoModal and not from the constructor, since callers set m_strTitle in between.
void MCDlgMPROperations::OnInitDialog()
{
    setWindowTitle(m_strTitle);
    // Hidden but still in the group, so the ids 0 and 2 of the other buttons keep matching their
    // choices.
    if (QRadioButton* right = Radio(1)) right->hide();
    UpdateData(false);
}

int MCDlgMPROperations::DoModal()
{
    OnInitDialog();
    return exec();
}
