/*
 * Asks the user whether files may be overwritten and whether an export should apply rescaling.
 * MCDlgQuestion turns each button into four flags plus an accept or reject. MCOverwritePrompt
 * copies those flags and consults them for the next file, so an answer for all ends the questions,
 * while AskOverwriteQuestion returns a single answer and remembers nothing. The rescale dialog
 * stands apart: it loads one number into two radio buttons on show and reads it back on OK.
 */
#include "ui/dlgquestion.h"

#include "ui/dialogids.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const char kAppTitle[] = "Varlo DICOM Viewer";
}

// ---------------------------------------------------------------- MCDlgQuestion

MCDlgQuestion::MCDlgQuestion(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Dialog"));
    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setObjectName(QStringLiteral("527"));

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("1602"));
    m_text->setWordWrap(true);
    // The message can contain file paths; plain text keeps characters such as angle brackets from
    // being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves room for four lines of text, so short and wrapped messages get a similar dialog.
    m_text->setMinimumSize(250, m_text->fontMetrics().height() * 4);

    m_btnYes = new QPushButton(QStringLiteral("Yes"), this);
    m_btnYesToAll = new QPushButton(QStringLiteral("Yes to all"), this);
    m_btnNo = new QPushButton(QStringLiteral("No"), this);
    m_btnNoToAll = new QPushButton(QStringLiteral("No to all"), this);
    m_btnYes->setObjectName(QStringLiteral("1"));
    m_btnYesToAll->setObjectName(QStringLiteral("1603"));
    m_btnNo->setObjectName(QStringLiteral("2"));
    m_btnNoToAll->setObjectName(QStringLiteral("1601"));
    m_btnYes->setDefault(true);
    // Push buttons in a dialog are auto-default unless told otherwise and would take over from Yes
    // as the default on gaining focus.
    for (QPushButton* b : {m_btnYesToAll, m_btnNo, m_btnNoToAll})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_btnYes, m_btnYesToAll, m_btnNo, m_btnNoToAll}) {
        b->setMinimumWidth(80);
        buttons->addWidget(b);
    }
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addSpacing(6);
    outer->addLayout(buttons);

    // The flags are yes, yes to all, no, no to all. An answer for all also sets its plain flag, so
    // m_bYes and m_bNo alone tell the verdict for the current file.
    connect(m_btnYes, &QPushButton::clicked, this, [this] { Answer(1, 0, 0, 0, true); });
    connect(m_btnYesToAll, &QPushButton::clicked, this, [this] { Answer(1, 1, 0, 0, true); });
    connect(m_btnNo, &QPushButton::clicked, this, [this] { Answer(0, 0, 1, 0, false); });
    connect(m_btnNoToAll, &QPushButton::clicked, this, [this] { Answer(0, 0, 1, 1, false); });
}

// Maps the ids used as object names to the buttons; any other id gives null.
QPushButton* MCDlgQuestion::GetButton(int id) const
{
    switch (id) {
    case 1: return m_btnYes;
    case 1603: return m_btnYesToAll;
    case 2: return m_btnNo;
    case 1601: return m_btnNoToAll;
    default: return nullptr;
    }
}

int MCDlgQuestion::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// The message is copied into the label here, so m_strMessage has to be set before the dialog is
// shown.
void MCDlgQuestion::showEvent(QShowEvent* event)
{
    m_text->setText(m_strMessage);
    setWindowTitle(QString::fromLatin1(kAppTitle));
    QDialog::showEvent(event);
}

// Escape and the close box arrive here. The flags are set anew so that a plain No is reported
// whatever they held before.
void MCDlgQuestion::reject()
{
    m_bYes = 0;
    m_bYesToAll = 0;
    m_bNo = 1;
    m_bNoToAll = 0;
    QDialog::reject();
}

// Calls the base class versions by name. Going through the virtual reject would reset the flags
// and turn "No to all" into a plain No.
void MCDlgQuestion::Answer(int yes, int yesToAll, int no, int noToAll, bool ok)
{
    m_bYes = yes;
    m_bYesToAll = yesToAll;
    m_bNo = no;
    m_bNoToAll = noToAll;
    if (ok)
        QDialog::accept();
    else
        QDialog::reject();
}

// ---------------------------------------------------------------- MCOverwritePrompt

MCOverwritePrompt::MCOverwritePrompt(bool prompt, const QString& format, QWidget* parent)
    : m_bPrompt(prompt), m_strFormat(format), m_parent(parent)
{
}

bool MCOverwritePrompt::MayWrite(const QString& path, const QString& shown)
{
    // With prompting off or "Yes to all" given, the disk is not even consulted.
    if (!m_bPrompt || m_bYesToAll)
        return true;
    // This test precedes the one for "No to all", so files that do not exist yet are still written
    // after that answer.
    if (!QFileInfo::exists(path))
        return true;
    if (m_bNoToAll)
        return false;
    QString message = m_strFormat;
    // Only the first %s is replaced, and the name goes in literally. "File %s exists!" with a.dcm
    // becomes "File a.dcm exists!"; a format without %s goes through arg, which fills %1.
    if (message.contains(QLatin1String("%s")))
        message.replace(message.indexOf(QLatin1String("%s")), 2, shown);
    else
        message = message.arg(shown);
    // An asker works directly on this object's flags. Flags it leaves alone keep the answer given
    // for the previous file.
    if (m_asker) {
        m_asker(message, *this);
    } else {
        MCDlgQuestion dlg(m_parent);
        dlg.m_strMessage = message;
        dlg.DoModal();
        m_bYes = dlg.m_bYes;
        m_bYesToAll = dlg.m_bYesToAll;
        m_bNo = dlg.m_bNo;
        m_bNoToAll = dlg.m_bNoToAll;
    }
    // m_bNo starts at 1, so an asker has to clear it for the file to be written.
    return !m_bNo;
}

// ---------------------------------------------------------------- MCDlgUseRescale

MCDlgUseRescale::MCDlgUseRescale(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Export 16-Bit JPEG2000 File"));
    m_radio0 = new QRadioButton(QStringLiteral("Don't use rescale slope and intercept"), this);
    m_radio1 = new QRadioButton(QStringLiteral("Use rescale slope and intercept"), this);
    m_radio0->setObjectName(QStringLiteral("1300"));
    m_radio1->setObjectName(QStringLiteral("1301"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_radio0);
    outer->addWidget(m_radio1);
    outer->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    outer->addLayout(row);
}

int MCDlgUseRescale::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// A value of 1 checks the second button; anything else falls back to the first.
void MCDlgUseRescale::showEvent(QShowEvent* event)
{
    (m_nRescale == 1 ? m_radio1 : m_radio0)->setChecked(true);
    QDialog::showEvent(event);
}

// The choice is stored on OK alone, so Cancel leaves the caller's m_nRescale as it was.
void MCDlgUseRescale::accept()
{
    m_nRescale = m_radio1->isChecked() ? 1 : 0;
    QDialog::accept();
}

MCOverwriteAnswer AskOverwriteQuestion(const QString& text)
{
    MCDlgQuestion dialog(QApplication::activeWindow());
    dialog.m_strMessage = text;
    dialog.DoModal();
    // The answers for all are tested first because they set the plain flags as well; testing
    // m_bYes earlier would report "Yes to all" as Yes.
    if (dialog.m_bYesToAll) return MCOverwriteAnswer::YesToAll;
    if (dialog.m_bNoToAll) return MCOverwriteAnswer::NoToAll;
    if (dialog.m_bYes) return MCOverwriteAnswer::Yes;
    return MCOverwriteAnswer::No;
}
