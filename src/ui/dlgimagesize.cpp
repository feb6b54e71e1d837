/*
 * Runs a modal dialog that turns an edit of width, height or either percentage into a matching set
 * of all four numbers and reports whether the size changed. The caller fills the public members
 * first; the first show clamps the size and keeps it as the original, together with its aspect
 * ratio. After that a typed change or an arrow step goes through Apply, which reads the controls
 * into the members, derives the dependent values and writes everything back. A shared exchange
 * flag keeps those writes from starting another round.
 */
#include "ui/dlgimagesize.h"

#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// x + 0.5 truncated toward zero, kept inside the unsigned range.
quint32 Round(double x)
{
    // The finiteness test is needed for NaN, which would pass the comparison with zero and then
    // reach the cast, where the result is undefined.
    if (!std::isfinite(x) || x <= 0)
        return 0;
    // The cap comes before the cast because converting a double beyond the 32-bit range is
    // undefined. 2.4 becomes 2.9 and then 2; 2.5 becomes 3.
    return static_cast<quint32>(std::min(x + 0.5, 4294967295.0));
}

// a / b in single precision, then times 100 in double.
quint32 Percent(quint32 a, quint32 b)
{
    // A zero divisor counts as unchanged size, so the result is 100 and not a division by zero.
    if (!b)
        return 100;
    // For 300 of 512 the ratio is 0.5859375, times 100 is 58.59, and Round gives 59.
    return Round(static_cast<double>(static_cast<float>(a) / static_cast<float>(b)) * 100.0);
}

// Takes a signed 64-bit value so that a subtraction that went below zero arrives as a negative
// number and ends at 1, where unsigned arithmetic would wrap to a huge size.
quint32 ClampSize(qint64 v) { return static_cast<quint32>(std::clamp<qint64>(v, 1, MCDlgImageSizeSmall::kMaxSize)); }
quint32 ClampPercent(qint64 v)
{
    return static_cast<quint32>(std::clamp<qint64>(v, 1, MCDlgImageSizeSmall::kMaxPercent));
}

// The parent owns the returned edit. The id becomes the object name, by which the control can be
// looked up.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* id, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Apply writes all four edits back after every keystroke it handles. Calling setText on the edit
// being typed into would move its cursor to the end, so equal text is left alone.
void SetTextKeepingCursor(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}
}  // namespace

// Builds the controls without any numbers in them; those arrive in OnInitDialog at the first show,
// after the caller has set the members.
MCDlgImageSizeSmall::MCDlgImageSizeSmall(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_strWidth(QStringLiteral("Width :")),
      m_strHeight(QStringLiteral("Height :")),
      m_strCurrentSize(QStringLiteral("Current Size:")),
      m_strNewSize(QStringLiteral("New Size:"))
{
    setWindowTitle(QStringLiteral("Image Size"));

    m_grpCurrent = new QGroupBox(m_strCurrentSize, this);
    m_grpCurrent->setObjectName(QStringLiteral("33104"));
    m_lblWidth = new QLabel(m_strWidth, m_grpCurrent);
    m_lblWidth->setObjectName(QStringLiteral("33102"));
    m_lblHeight = new QLabel(m_strHeight, m_grpCurrent);
    m_lblHeight->setObjectName(QStringLiteral("33101"));
    auto* current = new QVBoxLayout(m_grpCurrent);
    current->addWidget(m_lblWidth);
    current->addWidget(m_lblHeight);

    m_grpNew = new QGroupBox(m_strNewSize, this);
    m_grpNew->setObjectName(QStringLiteral("33103"));
    m_edWidth = MakeNumberEdit(m_grpNew, "33019", 80);
    m_edWidthPercent = MakeNumberEdit(m_grpNew, "33020", 60);
    m_edHeight = MakeNumberEdit(m_grpNew, "33017", 80);
    m_edHeightPercent = MakeNumberEdit(m_grpNew, "33018", 60);
    auto* spinWidth = new MCUpDown(m_grpNew);
    auto* spinWidthPercent = new MCUpDown(m_grpNew);
    auto* spinHeight = new MCUpDown(m_grpNew);
    auto* spinHeightPercent = new MCUpDown(m_grpNew);
    spinWidth->setObjectName(QStringLiteral("33254"));
    spinWidthPercent->setObjectName(QStringLiteral("33252"));
    spinHeight->setObjectName(QStringLiteral("33251"));
    spinHeightPercent->setObjectName(QStringLiteral("33253"));
    spinWidth->SetBuddy(m_edWidth);
    spinWidthPercent->SetBuddy(m_edWidthPercent);
    spinHeight->SetBuddy(m_edHeight);
    spinHeightPercent->SetBuddy(m_edHeightPercent);
    m_cbResample = new QComboBox(m_grpNew);
    m_cbResample->setObjectName(QStringLiteral("33062"));
    // The item order defines m_nResample: UpdateData stores the index as it is, so a reordered
    // list would change what the caller receives.
    m_cbResample->addItems({QStringLiteral("Nearest Neighbour"), QStringLiteral("Bilinear Interpolation"),
                            QStringLiteral("Bicubic Interpolation")});
    m_chkConstrain = new QCheckBox(QStringLiteral("Constrain Proportions"), m_grpNew);
    m_chkConstrain->setObjectName(QStringLiteral("33202"));

    auto* grid = new QGridLayout(m_grpNew);
    grid->setHorizontalSpacing(4);
    // Lays out one line as label, pixel edit with its arrows, a narrow gap, then percent edit with
    // its arrows and the sign. Width and height share it so that their columns line up.
    auto addRow = [&](int row, const QString& label, QLineEdit* px, MCUpDown* pxSpin, QLineEdit* pc, MCUpDown* pcSpin) {
        grid->addWidget(new QLabel(label, m_grpNew), row, 0);
        grid->addWidget(px, row, 1);
        grid->addWidget(pxSpin, row, 2);
        grid->addItem(new QSpacerItem(8, 1), row, 3);
        grid->addWidget(pc, row, 4);
        grid->addWidget(pcSpin, row, 5);
        grid->addWidget(new QLabel(QStringLiteral("%"), m_grpNew), row, 6);
    };
    addRow(0, m_strWidth, m_edWidth, spinWidth, m_edWidthPercent, spinWidthPercent);
    addRow(1, m_strHeight, m_edHeight, spinHeight, m_edHeightPercent, spinHeightPercent);
    grid->addWidget(new QLabel(QStringLiteral("Resample :"), m_grpNew), 2, 0);
    grid->addWidget(m_cbResample, 2, 1, 1, 6);
    grid->addWidget(m_chkConstrain, 3, 1, 1, 6);
    // The empty column 7 takes up spare width, which keeps the edits and their arrows together
    // when the dialog grows.
    grid->setColumnStretch(7, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    help->setObjectName(QStringLiteral("33071"));
    ok->setDefault(true);
    for (QPushButton* b : {ok, cancel, help})
        b->setMinimumWidth(80);
    // accept is virtual, so this connection reaches the override below with its validation,
    // although it names the base class.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(34431)); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_grpCurrent);
    left->addWidget(m_grpNew);
    auto* right = new QVBoxLayout;
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addSpacing(4);
    right->addWidget(help);
    right->addStretch();
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addLayout(right);

    // Zero means typed text, a nonzero change means an arrow step. The check box and the resample
    // combo have no connection: their state is read at the next edit or on OK, so ticking the box
    // does not by itself alter the numbers.
    connect(m_edWidth, &QLineEdit::textChanged, this, [this] { Apply(WidthEdit, 0); });
    connect(m_edHeight, &QLineEdit::textChanged, this, [this] { Apply(HeightEdit, 0); });
    connect(m_edWidthPercent, &QLineEdit::textChanged, this, [this] { Apply(WidthPercentEdit, 0); });
    connect(m_edHeightPercent, &QLineEdit::textChanged, this, [this] { Apply(HeightPercentEdit, 0); });
    connect(spinWidth, &MCUpDown::deltaPos, this, [this](int c) { Apply(WidthEdit, c); });
    connect(spinHeight, &MCUpDown::deltaPos, this, [this](int c) { Apply(HeightEdit, c); });
    connect(spinWidthPercent, &MCUpDown::deltaPos, this, [this](int c) { Apply(WidthPercentEdit, c); });
    connect(spinHeightPercent, &MCUpDown::deltaPos, this, [this](int c) { Apply(HeightPercentEdit, c); });
}

// Apply stores into the public members while the user edits, so after IDCANCEL they can differ
// from what the caller put in.
int MCDlgImageSizeSmall::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Initialises once, at the first show, so the members count as they stand then. Showing the same
// object again keeps the original size from the first time.
void MCDlgImageSizeSmall::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgImageSizeSmall::OnInitDialog()
{
    // Clamping comes first because the originals and the aspect ratio are taken from the result. A
    // height of 0 becomes 1, so the division below has a nonzero divisor.
    m_nWidth = ClampSize(m_nWidth);
    m_nHeight = ClampSize(m_nHeight);
    m_nOrigWidth = m_nWidth;
    m_nOrigHeight = m_nHeight;
    // Percentages relate to the size at opening, so values the caller left in these members are
    // replaced.
    m_nWidthPercent = 100;
    m_nHeightPercent = 100;
    UpdateData(false);
    m_fAspect = static_cast<float>(m_nWidth) / static_cast<float>(m_nHeight);
    // KB here means 1000 bytes: 512 x 512 pixels at 3 bytes give 786.432. Both group titles start
    // with this same figure.
    const double kb = static_cast<double>(m_nOrigWidth) * m_nOrigHeight * m_dBytesPerPixel / 1000.0;
    m_lblWidth->setText(QString::asprintf("%s %u", qPrintable(m_strWidth), m_nOrigWidth));
    m_lblHeight->setText(QString::asprintf("%s %u", qPrintable(m_strHeight), m_nOrigHeight));
    m_grpCurrent->setTitle(QString::asprintf("%s %.3f KB", qPrintable(m_strCurrentSize), kb));
    m_grpNew->setTitle(QString::asprintf("%s %.3f KB", qPrintable(m_strNewSize), kb));
}

// Moves the values between controls and members in one direction per call. When reading, numbers
// ahead of a bad one are already stored, while the bad one and those after it keep their former
// member values.
bool MCDlgImageSizeSmall::UpdateData(bool bSaveAndValidate)
{
    // Setting an edit's text emits textChanged, which is connected to Apply; the flag makes Apply
    // return at once during the exchange.
    m_bExchanging = true;
    bool ok = true;
    if (bSaveAndValidate) {
        m_bConstrain = m_chkConstrain->isChecked() ? 1 : 0;
        // In exchange order; the first bad number stops the exchange.
        for (auto [edit, member] : {std::pair{m_edHeightPercent, &m_nHeightPercent},
                                    std::pair{m_edWidthPercent, &m_nWidthPercent}, std::pair{m_edWidth, &m_nWidth},
                                    std::pair{m_edHeight, &m_nHeight}}) {
            quint32 v = 0;
            if (!ParseUnsignedText(edit->text(), &v)) {
                ok = false;
                break;
            }
            *member = v;
        }
        // The combo is read only after all four numbers parsed. An index of -1, meaning no current
        // item, is stored as 0.
        if (ok)
            m_nResample = std::max(0, m_cbResample->currentIndex());
    } else {
        m_chkConstrain->setChecked(m_bConstrain != 0);
        SetTextKeepingCursor(m_edHeightPercent, QString::number(m_nHeightPercent));
        SetTextKeepingCursor(m_edWidthPercent, QString::number(m_nWidthPercent));
        SetTextKeepingCursor(m_edWidth, QString::number(m_nWidth));
        SetTextKeepingCursor(m_edHeight, QString::number(m_nHeight));
        // The bounds match the three items added in the constructor; change them together.
        m_cbResample->setCurrentIndex(std::clamp(m_nResample, 0, 2));
    }
    m_bExchanging = false;
    if (!ok)
        UiShell().ShowWarning(this, QStringLiteral("Enter a positive integer."));
    return ok;
}

// Recomputes the size after one field changed; rule names that field, and the other values follow
// from it. With an original of 512 x 256 and proportions kept, a typed width of 300 gives 59
// percent, height 150 and again 59 percent.
void MCDlgImageSizeSmall::Apply(Rule rule, int spinChange)
{
    // Ignores changes made by UpdateData itself and any that come before the original size is
    // known.
    if (m_bExchanging || !m_bInitialised)
        return;
    // The result is not tested: after a failed parse the rule works with the former member value,
    // and the write-back at the end replaces the rejected text with it.
    UpdateData(true);
    const bool keep = m_bConstrain != 0;
    const float aspect = m_fAspect;
    switch (rule) {
    case WidthEdit:
        // Arrow steps are subtracted, so a change of -1 raises a width of 100 to 101.
        if (spinChange)
            m_nWidth = ClampSize(static_cast<qint64>(m_nWidth) - spinChange);
        m_nWidth = ClampSize(m_nWidth);
        m_nWidthPercent = ClampPercent(Percent(m_nWidth, m_nOrigWidth));
        // Deriving the height divides by the ratio, hence the test for zero; the height rules
        // multiply and do not need it.
        if (keep && aspect != 0.0f) {
            m_nHeight = ClampSize(Round(static_cast<float>(m_nWidth) / aspect));
            m_nHeightPercent = ClampPercent(Percent(m_nHeight, m_nOrigHeight));
        }
        break;
    case HeightEdit:
        if (spinChange)
            m_nHeight = ClampSize(static_cast<qint64>(m_nHeight) - spinChange);
        m_nHeight = ClampSize(m_nHeight);
        m_nHeightPercent = ClampPercent(Percent(m_nHeight, m_nOrigHeight));
        if (keep) {
            // With a ratio of 2, a height of 100 gives a width of 200.
            m_nWidth = ClampSize(Round(static_cast<float>(m_nHeight) * aspect));
            m_nWidthPercent = ClampPercent(Percent(m_nWidth, m_nOrigWidth));
        }
        break;
    case WidthPercentEdit:
        if (spinChange)
            m_nWidthPercent = ClampPercent(static_cast<qint64>(m_nWidthPercent) - spinChange);
        m_nWidthPercent = ClampPercent(m_nWidthPercent);
        // A small percentage can round to nothing: 1 percent of 20 is 0.2, Round gives 0, and
        // ClampSize lifts it to 1.
        m_nWidth = ClampSize(Round(static_cast<double>(static_cast<quint64>(m_nWidthPercent) * m_nOrigWidth) / 100.0));
        if (keep && aspect != 0.0f) {
            // The percentage is copied, not worked out from the rounded height, so both percent
            // edits show the same number. The height itself follows the new width through the
            // ratio.
            m_nHeightPercent = m_nWidthPercent;
            m_nHeight = ClampSize(Round(static_cast<float>(m_nWidth) / aspect));
        }
        break;
    case HeightPercentEdit:
        if (spinChange)
            m_nHeightPercent = ClampPercent(static_cast<qint64>(m_nHeightPercent) - spinChange);
        m_nHeightPercent = ClampPercent(m_nHeightPercent);
        m_nHeight =
            ClampSize(Round(static_cast<double>(static_cast<quint64>(m_nHeightPercent) * m_nOrigHeight) / 100.0));
        if (keep) {
            m_nWidthPercent = m_nHeightPercent;
            m_nWidth = ClampSize(Round(static_cast<float>(m_nHeight) * aspect));
        }
        break;
    }
    // Shows the clamped results too, so a typed width of 70000 turns into 65535 in the edit.
    UpdateData(false);
    ShowNewSize();
}

// Uses the same formula as the opening titles: 256 x 128 at 3 bytes per pixel shows 98.304 KB.
void MCDlgImageSizeSmall::ShowNewSize()
{
    const double kb = static_cast<double>(m_nWidth) * m_nHeight * m_dBytesPerPixel / 1000.0;
    m_grpNew->setTitle(QString::asprintf("%s %.3f KB", qPrintable(m_strNewSize), kb));
}

void MCDlgImageSizeSmall::accept()
{
    // A number that does not parse keeps the dialog open, with the warning already shown by
    // UpdateData.
    if (!UpdateData(true))
        return;
    m_nWidth = ClampSize(m_nWidth);
    m_nHeight = ClampSize(m_nHeight);
    // An unchanged size closes as a cancel, so DoModal returns IDCANCEL and the caller has nothing
    // to resize, even if another resampling was chosen.
    if (m_nWidth == m_nOrigWidth && m_nHeight == m_nOrigHeight)
        QDialog::reject();
    else
        QDialog::accept();
}
