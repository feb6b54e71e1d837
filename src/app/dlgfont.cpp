/*
 * Edits the font styles shared through theApp, one for annotations and one for measurements, with
 * the current tool deciding which is shown and which is changed. Refresh loads the controls from
 * theApp; a user's choice goes back into theApp, after which the panes are refreshed and the focus
 * returns to the main window. Bold, italic, underline and colour also go to the host as commands
 * when there is a document to act on. The small toolbar runs through a command registry of the
 * pane's own.
 */
#include "app/dlgfont.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "app/varlodicomapp.h"
#include "ui/colordialog.h"
#include "ui/fontcombo.h"

using namespace vlshell;

const int MCDlgFont::kSizes[23] = {1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 64, 72, 96};

namespace {
constexpr int kToolDistance = 14;
constexpr int kToolAngle = 15;
constexpr int kToolText = 17;
constexpr int kToolArrow = 18;

// This test and the next split the tools into three groups: 14 and 15 belong to measurements, 17
// and 18 to annotations. A tool in neither group shows the annotation style, but OnStyleFlag and
// OnColor then write both styles.
bool UsesMeasurementStyle(int tool) { return tool == kToolDistance || tool == kToolAngle; }
bool ChangesOnlyAnnotationStyle(int tool) { return tool == kToolText || tool == kToolArrow; }

// The colour label answers a click like the swatch beside it.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), m_click(std::move(click)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Acts on release, as a button does, and returns true so that the label does not
            // handle the event as well. Everything else passes through.
            m_click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_click;
};

QToolButton* StyleButton(const QString& name, const QString& icon, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // A checkable button toggles before it emits clicked, so OnStyleFlag already reads the new
    // state.
    b->setCheckable(true);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(tip);
    b->setFixedSize(24, 22);
    return b;
}
}  // namespace

MCDlgFont::MCDlgFont(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("690"));
    // The pane's own route: its document first, then the main window's route.
    m_pRegistry = new MCCommandRegistry(this);
    // The lambda looks at m_pDocument and m_pHost each time it runs, so a document set later is
    // found without setting the route again. Without a host, the application's own target ends the
    // route.
    m_pRegistry->SetRoute([this] {
        std::vector<IVLCommandTarget*> route;
        if (m_pDocument) route.push_back(&m_pDocument->Commands());
        if (m_pHost)
            for (IVLCommandTarget* t : m_pHost->CommandRoute()) route.push_back(t);
        else
            route.push_back(&VLAppCommandTarget());
        return route;
    });
    m_toolbar = new QToolBar(QStringLiteral("Standard"), this);
    m_toolbar->setObjectName(QStringLiteral("141"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : {kCmdAnnotationsApplyToAll, kCmdAnnotationUndo, kCmdAnnotationRedo})
        m_toolbar->addAction(m_pRegistry->Action(id));

    const QFont guiFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_face = new MCFontCombo(this);
    m_face->setObjectName(QStringLiteral("1542"));
    m_face->setFont(guiFont);
    m_face->setMinimumContentsLength(10);
    // Bases the width on the ten characters set above rather than on the longest font name, so the
    // combo can fit a narrow pane.
    m_face->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (m_face->count() > 0) m_face->setCurrentIndex(0);
    m_size = new MCSizeCombo(this);
    m_size->setObjectName(QStringLiteral("1273"));
    m_size->setFont(guiFont);
    m_size->LimitText(4);
    for (int s : kSizes) m_size->addItem(QString::number(s));
    // Entry 3 is size 4. It is only a starting selection, since Refresh at the end of the
    // constructor selects the size of the current style.
    m_size->setCurrentIndex(3);
    m_size->setFixedWidth(56);

    m_bold = StyleButton(QStringLiteral("1545"), QStringLiteral(":/icons/style_bold.svg"), QStringLiteral("Bold"), this);
    m_italic = StyleButton(QStringLiteral("1546"), QStringLiteral(":/icons/style_italic.svg"), QStringLiteral("Italic"), this);
    m_underline =
        StyleButton(QStringLiteral("1547"), QStringLiteral(":/icons/style_underline.svg"), QStringLiteral("Underline"), this);
    m_swatch = new MCColorButton(this);
    m_swatch->setObjectName(QStringLiteral("1050"));
    m_swatch->setFixedSize(36, 20);
    m_colorLabel = new QLabel(QStringLiteral("Color"), this);
    m_colorLabel->setObjectName(QStringLiteral("1544"));
    // installEventFilter does not take ownership; the label as parent deletes the filter.
    m_colorLabel->installEventFilter(new ClickFilter(m_colorLabel, [this] { OnColor(); }));

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(m_face, 1);
    fontRow->addWidget(m_size);
    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(2);
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addWidget(m_underline);
    styleRow->addSpacing(10);
    styleRow->addWidget(m_swatch);
    styleRow->addSpacing(4);
    styleRow->addWidget(m_colorLabel);
    styleRow->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(7, 0, 7, 7);
    body->addLayout(fontRow);
    body->addLayout(styleRow);
    body->addStretch();
    column->addLayout(body, 1);

    // activated and clicked come from the user and not from setCurrentIndex or setChecked, so
    // loading the controls in Refresh does not write the styles again.
    connect(m_face, &QComboBox::activated, this, &MCDlgFont::OnFaceChosen);
    connect(m_size, &QComboBox::activated, this, &MCDlgFont::OnSizeChosen);
    connect(m_bold, &QToolButton::clicked, this, &MCDlgFont::OnBold);
    connect(m_italic, &QToolButton::clicked, this, &MCDlgFont::OnItalic);
    connect(m_underline, &QToolButton::clicked, this, &MCDlgFont::OnUnderline);
    connect(m_swatch, &QPushButton::clicked, this, &MCDlgFont::OnColor);

    // Has to come last, because it touches the combos, the style buttons, the swatch and the
    // registry.
    Refresh();
}

MCDlgFont::~MCDlgFont() = default;

void MCDlgFont::showEvent(QShowEvent* event)
{
    // Command states may have changed while the pane was hidden, so the toolbar is brought up to
    // date before it appears.
    m_pRegistry->UpdateAllActions();
    QWidget::showEvent(event);
}

// Moves only the three style flags between buttons and members; face, size and colour have their
// own paths.
void MCDlgFont::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_bBold = m_bold->isChecked();
        m_bItalic = m_italic->isChecked();
        m_bUnderline = m_underline->isChecked();
        return;
    }
    m_bold->setChecked(m_bBold);
    m_italic->setChecked(m_bItalic);
    m_underline->setChecked(m_bUnderline);
}

void MCDlgFont::Refresh()
{
    const int tool = theApp.m_nCurrentTool;
    QString face;
    int size = 0;
    if (UsesMeasurementStyle(tool)) {
        const MCMeasurementStyle& s = theApp.m_measurementStyle;
        face = GetMeasurementFontFace();
        size = s.m_nHeight;
        m_bBold = s.m_bBold;
        m_bItalic = s.m_bItalic;
        m_bUnderline = s.m_bUnderline;
        // Distance and angle share one measurement style except for the colour, of which each has
        // its own.
        m_swatch->m_color = tool == kToolDistance ? s.m_crDistanceColor : s.m_crAngleColor;
    } else {
        const MCAnnotationStyle& s = theApp.m_annotationStyle;
        face = GetAnnotationFontFace();
        size = s.m_nHeight;
        m_bBold = s.m_bBold;
        m_bItalic = s.m_bItalic;
        m_bUnderline = s.m_bUnderline;
        m_swatch->m_color = s.m_crColor;
    }
    m_face->SelectFace(face);
    m_size->SelectSize(size);
    m_swatch->update();
    // Pushes the flags loaded above into the buttons, so it has to follow both branches.
    UpdateData(false);
    m_pRegistry->UpdateAllActions();
}

void MCDlgFont::FocusMainWindow()
{
    if (m_pHost) m_pHost->setFocus();
}

void MCDlgFont::RefreshPanes()
{
    // Without a host, this pane is the only one that can be reloaded.
    if (m_pHost)
        m_pHost->RefreshFontPanes();
    else
        Refresh();
}

void MCDlgFont::OnFaceChosen(int index)
{
    // An index of -1 means no entry, and then no style is changed; the focus goes back either way.
    if (index >= 0) {
        ApplyFontFaceForCurrentTool(m_face->itemText(index));
        RefreshPanes();
    }
    FocusMainWindow();
}

void MCDlgFont::OnSizeChosen(int index)
{
    int size = 0;
    // The style is changed only if EntrySize accepts the entry's text.
    if (index >= 0 && MCSizeCombo::EntrySize(m_size->itemText(index), &size)) {
        ApplyFontSizeForCurrentTool(size);
        RefreshPanes();
    }
    FocusMainWindow();
}

void MCDlgFont::OnStyleFlag(int which)
{
    UpdateData(true);
    // which is 0 for bold and 1 for italic; any other number means underline.
    const bool flag = which == 0 ? m_bBold : which == 1 ? m_bItalic : m_bUnderline;
    const int tool = theApp.m_nCurrentTool;
    const auto store = [which, flag](bool& bold, bool& italic, bool& underline) {
        (which == 0 ? bold : which == 1 ? italic : underline) = flag;
    };
    MCAnnotationStyle& a = theApp.m_annotationStyle;
    MCMeasurementStyle& m = theApp.m_measurementStyle;
    // Tool 14 skips this line and writes only the measurement style, tool 17 skips the next and
    // writes only the annotation style, and a tool outside both groups runs both.
    if (!UsesMeasurementStyle(tool)) store(a.m_bBold, a.m_bItalic, a.m_bUnderline);
    if (!ChangesOnlyAnnotationStyle(tool)) store(m.m_bBold, m.m_bItalic, m.m_bUnderline);
    // Sent after the styles are stored, so that whatever handles the command finds the new flag in
    // theApp.
    if (m_pHost && m_pHost->ActiveViewDocument())
        m_pHost->SendCommand(which == 0 ? kCmdAnnotationBold : which == 1 ? kCmdAnnotationItalic : kCmdAnnotationUnderline);
    if (m_pHost) {
        m_pHost->RefreshFontPanes();
        FocusMainWindow();
    }
}

void MCDlgFont::OnColor()
{
    // With a document and a host, the colour choice is left to the command, and nothing below
    // runs. The rest serves a pane that lacks one of them and edits the shared styles directly.
    if (m_pDocument && m_pHost) {
        m_pHost->SendCommand(kCmdAnnotationColor);
        m_pHost->RefreshFontPanes();
        FocusMainWindow();
        return;
    }
    const int tool = theApp.m_nCurrentTool;
    MCAnnotationStyle& a = theApp.m_annotationStyle;
    MCMeasurementStyle& m = theApp.m_measurementStyle;
    // The dialog opens with the colour Refresh shows for this tool: distance, angle, or the
    // annotation colour for every other tool.
    uint32_t color = tool == kToolDistance ? m.m_crDistanceColor : tool == kToolAngle ? m.m_crAngleColor : a.m_crColor;
    QWidget* owner = m_pHost ? static_cast<QWidget*>(m_pHost) : this;
    // A cancelled dialog leaves the styles and panes as they were.
    if (MCColorDialog::PickColor(owner, color)) {
        if (tool == kToolDistance) {
            m.m_crDistanceColor = color;
        } else if (tool == kToolAngle) {
            m.m_crAngleColor = color;
        } else if (ChangesOnlyAnnotationStyle(tool)) {
            a.m_crColor = color;
        } else {
            // A tool outside both groups sets one colour for annotations, distances and angles
            // alike.
            a.m_crColor = color;
            m.m_crDistanceColor = color;
            m.m_crAngleColor = color;
        }
        RefreshPanes();
    }
    FocusMainWindow();
}
