/*
 * Shows progress windows during long operations on the UI thread and hands a user's cancel back as
 * a flag. Create() builds the controls through the virtual BuildControls(), copies the members in
 * through PushData() and then shows the window if the dialog wants that. Afterwards a changed
 * message member reaches its label through UpdateData(false), while MCProgressCtrl pushes range
 * and position to its bar at once. Escape, the close box and the Cancel button lead to OnCancel(),
 * which never destroys the window; the caller's loop has to see the flag and call DestroyWindow().
 */
#include "ui/dlgwait.h"

#include "ui/uishell.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char kPleaseWait[] = "Please wait...";
constexpr int kMinWidth = 260;
}  // namespace

// ---------------------------------------------------------------- MCProgressCtrl

void MCProgressCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // std::clamp is undefined when its bounds are reversed, hence the std::max. A position of 80
    // becomes 50 when the range changes to 0..50, and a reversed range of 5..3 pins it to 5.
    m_pos = std::clamp(m_pos, lower, std::max(lower, upper));
    Push();
}

int MCProgressCtrl::SetPos(int pos)
{
    const int old = m_pos;
    m_pos = std::clamp(pos, m_lower, std::max(m_lower, m_upper));
    Push();
    return old;
}

int MCProgressCtrl::SetStep(int step)
{
    const int old = m_step;
    m_step = step;
    return old;
}

// Carries what exceeds the upper bound over to the lower one: with range 0..100, step 10 and
// position 95 the sum 105 becomes 0 + 5 = 5. Landing exactly on 100 stays at 100, and the step
// after that gives 10.
int MCProgressCtrl::StepIt()
{
    const int old = m_pos;
    // Added in 64 bits, since position plus step can exceed an int.
    long long next = static_cast<long long>(m_pos) + m_step;
    if (next > m_upper)
        next = m_lower + (next - m_upper);
    // A negative step, or one longer than the range, can still leave the value outside: a sum of
    // 250 in 0..100 wraps to 150 and ends at 100.
    m_pos = static_cast<int>(std::clamp<long long>(next, m_lower, std::max(m_lower, m_upper)));
    Push();
    return old;
}

// Pushes the stored values straight away, so a range or position set before the window was built
// appears on the new bar. The window owns the bar; the QPointer turns null when the bar is
// deleted.
void MCProgressCtrl::Attach(QProgressBar* bar)
{
    m_bar = bar;
    Push();
}

void MCProgressCtrl::Push()
{
    if (!m_bar)
        return;
    // An empty range would make the bar a busy indicator; show it empty instead.
    if (m_upper > m_lower) {
        m_bar->setRange(m_lower, m_upper);
        m_bar->setValue(m_pos);
    } else {
        m_bar->setRange(0, 1);
        m_bar->setValue(0);
    }
}

// ---------------------------------------------------------------- window

// The window of a wait dialog: Escape and the close box reach the owner's
// cancel operation and never close the window by themselves.
class MCWaitWindow : public QDialog {
public:
    MCWaitWindow(MCWaitDialogBase* owner, QWidget* parent, Qt::WindowFlags flags)
        : QDialog(parent, flags), m_owner(owner)
    {
    }
    // Cuts the link before teardown, so that a close or Escape arriving while the window is going
    // no longer reaches the owner.
    void Detach() { m_owner = nullptr; }

    // QDialog turns Escape into reject(). The base version is left out because it would hide the
    // window while the caller's operation still runs.
    void reject() override
    {
        if (m_owner)
            m_owner->OnCancel();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Refused in either case. Without a system menu, a close request such as Alt+F4 is dropped
        // and does not count as a cancel.
        event->ignore();
        if (m_owner && m_owner->HasSystemMenu())
            m_owner->OnCancel();
    }

private:
    MCWaitDialogBase* m_owner;
};

// ---------------------------------------------------------------- base

MCWaitDialogBase::~MCWaitDialogBase()
{
    // Derived destructors already ran DestroyWindow(); nothing left to reach.
    if (m_window)
        delete m_window.data();
}

bool MCWaitDialogBase::Create(QWidget* parent)
{
    if (m_window)
        return false;
    if (!parent)
        parent = UiShell().MainWindow();
    Qt::WindowFlags flags;
    if (HasSystemMenu())
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    else
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // The parent widget owns the window too. If the parent is deleted first, m_window turns null
    // by itself and the other methods act as if there were no window.
    auto* window = new MCWaitWindow(this, parent, flags);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Modal to its window so that the user can neither close that window nor
    // start the running command again while the caller pumps messages.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Set before BuildControls(), so a dialog can replace it there, as MCDlgWaitForDICOMDIR does
    // with 320 and MCDlgCancel with 210.
    window->setMinimumWidth(kMinWidth);
    m_window = window;
    BuildControls(window);
    // The texts go in before adjustSize(), which then measures the labels with their content.
    PushData();
    window->adjustSize();
    if (VisibleOnCreate())
        window->show();
    return true;
}

// Deletes the window immediately, so it must not be called from a handler of one of its own
// controls, such as the Cancel click. A second call, or one without Create(), does nothing.
void MCWaitDialogBase::DestroyWindow()
{
    if (!m_window)
        return;
    QDialog* window = m_window;
    // Cleared first, so HasWindow() is already false for whatever runs while the window is hidden
    // and deleted.
    m_window = nullptr;
    static_cast<MCWaitWindow*>(window)->Detach();
    window->hide();
    delete window;
}

void MCWaitDialogBase::SetWindowText(const QString& caption)
{
    if (m_window)
        m_window->setWindowTitle(caption);
}

void MCWaitDialogBase::ShowWindow(bool show)
{
    if (m_window)
        m_window->setVisible(show);
}

void MCWaitDialogBase::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate && m_window)
        PushData();
}

// Reserves height for the given number of lines whatever the text is: a font height of 16 and two
// lines give at least 32 pixels. Only labels with more than one line wrap.
QLabel* MCWaitDialogBase::MakeText(QWidget* parent, int lines, bool centred)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(lines > 1);
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setMinimumHeight(label->fontMetrics().height() * lines);
    label->setMinimumWidth(220);
    return label;
}

QProgressBar* MCWaitDialogBase::MakeBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(bar->fontMetrics().height() + 6);
    return bar;
}

namespace {
// The etched frame that surrounds the texts and bars.
QFrame* MakeFrame(QDialog* window, QVBoxLayout** inner)
{
    auto* frame = new QFrame(window);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    *inner = new QVBoxLayout(frame);
    (*inner)->setContentsMargins(10, 8, 10, 8);
    (*inner)->setSpacing(6);
    return frame;
}

QPushButton* MakeCancel(QDialog* window, QVBoxLayout* outer)
{
    auto* button = new QPushButton(QStringLiteral("Cancel"), window);
    button->setObjectName(QStringLiteral("2"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press Cancel by
    // accident.
    button->setAutoDefault(false);
    button->setMinimumWidth(80);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    outer->addLayout(row);
    return button;
}
}  // namespace

// ---------------------------------------------------------------- MCDlgWait

MCDlgWait::MCDlgWait() : m_strMessage(QString::fromLatin1(kPleaseWait)) {}
// The window must go while the derived object is still whole; by the time the base destructor
// runs, m_text and the overrides are gone.
MCDlgWait::~MCDlgWait() { DestroyWindow(); }

void MCDlgWait::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    QVBoxLayout* inner = nullptr;
    outer->addWidget(MakeFrame(window, &inner));
    m_text = MakeText(window, 1, true);
    m_text->setObjectName(QStringLiteral("1001"));
    inner->addStretch();
    inner->addWidget(m_text);
    inner->addStretch();
    window->setMinimumHeight(90);
}

void MCDlgWait::PushData()
{
    if (m_text)
        m_text->setText(m_strMessage);
}

// ---------------------------------------------------------------- MCDlgWaitProgress

MCDlgWaitProgress::MCDlgWaitProgress() : m_strMessage(QString::fromLatin1(kPleaseWait)) {}
MCDlgWaitProgress::~MCDlgWaitProgress() { DestroyWindow(); }

void MCDlgWaitProgress::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    QVBoxLayout* inner = nullptr;
    outer->addWidget(MakeFrame(window, &inner));
    m_text = MakeText(window, 2, false);
    m_text->setObjectName(QStringLiteral("1001"));
    inner->addWidget(m_text);
    QProgressBar* bar = MakeBar(window);
    bar->setObjectName(QStringLiteral("1167"));
    inner->addWidget(bar);
    m_progress.Attach(bar);
}

void MCDlgWaitProgress::PushData()
{
    if (m_text)
        m_text->setText(m_strMessage);
}

// ---------------------------------------------------------------- MCDlgWaitCancel

MCDlgWaitCancel::MCDlgWaitCancel() : m_strMessage(QString::fromLatin1(kPleaseWait)) {}
MCDlgWaitCancel::~MCDlgWaitCancel() { DestroyWindow(); }

void MCDlgWaitCancel::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    QVBoxLayout* inner = nullptr;
    outer->addWidget(MakeFrame(window, &inner));
    m_text = MakeText(window, 1, false);
    m_text->setObjectName(QStringLiteral("1001"));
    inner->addWidget(m_text);
    QProgressBar* bar = MakeBar(window);
    bar->setObjectName(QStringLiteral("1167"));
    inner->addWidget(bar);
    m_progress.Attach(bar);
    m_btnCancel = MakeCancel(window, outer);
    // The window is the context object, so the connection ends with it and the lambda cannot run
    // on this object after DestroyWindow().
    QObject::connect(m_btnCancel, &QPushButton::clicked, window, [this] { OnCancel(); });
}

void MCDlgWaitCancel::PushData()
{
    if (m_text)
        m_text->setText(m_strMessage);
}

// The loop may report a few more steps before it notices the flag; dropping their texts keeps the
// message that OnCancel() put up.
void MCDlgWaitCancel::SetMessage(const QString& text)
{
    if (m_pCancelFlag && *m_pCancelFlag)
        return;
    m_strMessage = text;
    if (HasWindow())
        UpdateData(false);
}

// Runs inside the caller's message pumping, so the int behind m_pCancelFlag must live as long as
// the window can take input.
void MCDlgWaitCancel::OnCancel()
{
    if (m_pCancelFlag)
        *m_pCancelFlag = 1;
    // Escape can still bring a second call after this, which just repeats the same assignments.
    if (m_btnCancel)
        m_btnCancel->setEnabled(false);
    m_strMessage = QString::fromLatin1(kPleaseWait);
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    // Fills the bar, to 100 with the default range. SetPos() is not blocked by a cancel, so a
    // caller that keeps stepping moves it again.
    m_progress.SetPos(upper);
    UpdateData(false);
}

// ---------------------------------------------------------------- MCDlgWaitCancel2

MCDlgWaitCancel2::MCDlgWaitCancel2() = default;
MCDlgWaitCancel2::~MCDlgWaitCancel2() { DestroyWindow(); }

void MCDlgWaitCancel2::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    QVBoxLayout* inner = nullptr;
    outer->addWidget(MakeFrame(window, &inner));
    m_text1 = MakeText(window, 1, false);
    m_text1->setObjectName(QStringLiteral("1744"));
    inner->addWidget(m_text1);
    QProgressBar* bar1 = MakeBar(window);
    bar1->setObjectName(QStringLiteral("1167"));
    inner->addWidget(bar1);
    inner->addSpacing(6);
    m_text2 = MakeText(window, 1, false);
    m_text2->setObjectName(QStringLiteral("1002"));
    inner->addWidget(m_text2);
    QProgressBar* bar2 = MakeBar(window);
    bar2->setObjectName(QStringLiteral("1168"));
    inner->addWidget(bar2);
    m_progress1.Attach(bar1);
    m_progress2.Attach(bar2);
    m_btnCancel = MakeCancel(window, outer);
    QObject::connect(m_btnCancel, &QPushButton::clicked, window, [this] { OnCancel(); });
}

void MCDlgWaitCancel2::PushData()
{
    if (m_text1)
        m_text1->setText(m_strMessage1);
    if (m_text2)
        m_text2->setText(m_strMessage2);
}

// Neither Create() nor DestroyWindow() resets m_bCancelled, so a caller that reuses the object
// must set it to 0 or both texts stay frozen.
void MCDlgWaitCancel2::SetMessage1(const QString& text)
{
    if (m_bCancelled)
        return;
    m_strMessage1 = text;
    if (HasWindow())
        UpdateData(false);
}

void MCDlgWaitCancel2::SetMessage2(const QString& text)
{
    if (m_bCancelled)
        return;
    m_strMessage2 = text;
    if (HasWindow())
        UpdateData(false);
}

void MCDlgWaitCancel2::OnCancel()
{
    m_bCancelled = 1;
    if (m_btnCancel)
        m_btnCancel->setEnabled(false);
    m_strMessage1 = QString::fromLatin1(kPleaseWait);
    m_strMessage2.clear();
    // One pair of variables serves both bars, so each range is read just before its own bar is
    // filled.
    int lower = 0, upper = 0;
    m_progress1.GetRange(lower, upper);
    m_progress1.SetPos(upper);
    m_progress2.GetRange(lower, upper);
    m_progress2.SetPos(upper);
    if (HasWindow())
        UpdateData(false);
}

// ---------------------------------------------------------------- MCDlgWaitForDICOMDIR

MCDlgWaitForDICOMDIR::MCDlgWaitForDICOMDIR() : m_strCaption(QStringLiteral("Open DICOMDIR contents")) {}
MCDlgWaitForDICOMDIR::~MCDlgWaitForDICOMDIR() { DestroyWindow(); }

void MCDlgWaitForDICOMDIR::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(12, 12, 12, 12);
    m_text1 = MakeText(window, 1, false);
    m_text1->setObjectName(QStringLiteral("1580"));
    outer->addWidget(m_text1);
    QProgressBar* bar1 = MakeBar(window);
    bar1->setObjectName(QStringLiteral("1633"));
    outer->addWidget(bar1);
    outer->addSpacing(8);
    m_text2 = MakeText(window, 1, false);
    m_text2->setObjectName(QStringLiteral("1442"));
    outer->addWidget(m_text2);
    QProgressBar* bar2 = MakeBar(window);
    bar2->setObjectName(QStringLiteral("1168"));
    outer->addWidget(bar2);
    m_progress1.Attach(bar1);
    m_progress2.Attach(bar2);
    m_btnCancel = MakeCancel(window, outer);
    QObject::connect(m_btnCancel, &QPushButton::clicked, window, [this] { OnCancel(); });
    window->setMinimumWidth(320);
    // The caption is read once, here; after Create() a new one has to go through SetWindowText().
    window->setWindowTitle(m_strCaption);
}

void MCDlgWaitForDICOMDIR::PushData()
{
    if (m_text1)
        m_text1->setText(m_strText1);
    if (m_text2)
        m_text2->setText(m_strText2);
}

// Texts, bars and button stay as they are. The close box ends here as well, because this dialog
// has a system menu.
void MCDlgWaitForDICOMDIR::OnCancel() { m_bCancelled = 1; }

// ---------------------------------------------------------------- MCDlgCancel

MCDlgCancel::MCDlgCancel() = default;
MCDlgCancel::~MCDlgCancel() { DestroyWindow(); }

void MCDlgCancel::BuildControls(QDialog* window)
{
    auto* outer = new QVBoxLayout(window);
    QVBoxLayout* inner = nullptr;
    outer->addWidget(MakeFrame(window, &inner));
    QLabel* text = MakeText(window, 1, true);
    text->setObjectName(QStringLiteral("1001"));
    // Written directly, since PushData() is empty in this dialog.
    text->setText(QString::fromLatin1(kPleaseWait));
    inner->addWidget(text);
    m_btnCancel = MakeCancel(window, outer);
    QObject::connect(m_btnCancel, &QPushButton::clicked, window, [this] { OnCancel(); });
    window->setMinimumWidth(210);
}

// Hiding also lifts the window's modality, so the parent takes input again before the owner's loop
// has ended. HasWindow() stays true until the owner destroys the window.
void MCDlgCancel::OnCancel()
{
    if (m_pCancelFlag)
        *m_pCancelFlag = 1;
    if (m_window)
        m_window->hide();
}
