/*
 * Edits three colour weights as texts and keeps them in the profile. The first show loads the
 * stored texts and passes them through Show into both the members and the edits. Numbers are
 * parsed only to check the sum on OK; what is stored and handed to the caller is the text as
 * typed. The profile is written only once that check has passed, so Cancel leaves it as it was.
 * The members are final only after OK, since loading and the default button change them too.
 */
#include "imgcmd/dlgdiscoloration.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "platform/numbertext.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("Settings");
// Same order as kDefaults: Load pairs key and default by index, so both arrays must stay red,
// green, blue.
const QString kKeys[3] = {QStringLiteral("Red Factor"), QStringLiteral("Green Factor"), QStringLiteral("Blue Factor")};

}  // namespace

const char* const MCDiscolorationFactors::kDefaults[3] = {"0.299", "0.587", "0.114"};

double MCDiscolorationFactors::Factor(const QString& text)
{
    // Characters beyond Latin-1 end the number just as any other letter does.
    return ReadDecimalDouble(text.toLatin1().constData());
}

bool MCDiscolorationFactors::UsableSum(const QString& red, const QString& green, const QString& blue)
{
    const double sum = Factor(red) + Factor(green) + Factor(blue);
    // Only the sum counts, not the single weights: "", "1" and "" give 0 + 1 + 0 = 1 and pass,
    // while three zeros fail. The finite test also refuses a weight so large that the sum
    // overflows to infinity.
    return std::isfinite(sum) && sum > 0.0;
}

void MCDiscolorationFactors::Load(const MCProfile& profile)
{
    red = profile.GetProfileString(kSection, kKeys[0], QString::fromLatin1(kDefaults[0]));
    green = profile.GetProfileString(kSection, kKeys[1], QString::fromLatin1(kDefaults[1]));
    blue = profile.GetProfileString(kSection, kKeys[2], QString::fromLatin1(kDefaults[2]));
}

void MCDiscolorationFactors::Store(MCProfile& profile) const
{
    profile.WriteProfileString(kSection, kKeys[0], red);
    profile.WriteProfileString(kSection, kKeys[1], green);
    profile.WriteProfileString(kSection, kKeys[2], blue);
}

// Fills only this struct. From the dialog, the defaults reach the profile when OK stores them.
void MCDiscolorationFactors::LoadDefaults()
{
    red = QString::fromLatin1(kDefaults[0]);
    green = QString::fromLatin1(kDefaults[1]);
    blue = QString::fromLatin1(kDefaults[2]);
}

MCDlgDiscolorationFactors::MCDlgDiscolorationFactors(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("334"));
    setWindowTitle(QStringLiteral("Discoloration Factors"));
    auto edit = [this](const char* id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(id));
        e->setMinimumWidth(100);
        return e;
    };
    m_edRed = edit("1349");
    m_edGreen = edit("1350");
    m_edBlue = edit("1351");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Red"), m_edRed);
    form->addRow(QStringLiteral("Green"), m_edGreen);
    form->addRow(QStringLiteral("Blue"), m_edBlue);
    auto* defaults = new QPushButton(QStringLiteral("Load default values"), this);
    defaults->setObjectName(QStringLiteral("1352"));
    // Keeps Enter from pressing this button when it has the focus; the key goes to the dialog's
    // default button instead.
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this, &MCDlgDiscolorationFactors::OnLoadDefaults);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(defaults, 0, Qt::AlignLeft);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QPushButton* help = buttons->addButton(QStringLiteral("Help..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1367"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The 334 is also this dialog's object name; the two belong together.
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(0x20000 + 334); });
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addWidget(buttons);
}

int MCDlgDiscolorationFactors::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Brings members and edits into step. Typing afterwards changes the edits alone, until accept
// copies them back.
void MCDlgDiscolorationFactors::Show(const MCDiscolorationFactors& f)
{
    m_strRed = f.red;
    m_strGreen = f.green;
    m_strBlue = f.blue;
    m_edRed->setText(m_strRed);
    m_edGreen->setText(m_strGreen);
    m_edBlue->setText(m_strBlue);
}

void MCDlgDiscolorationFactors::showEvent(QShowEvent* event)
{
    // Runs once, as a later show event would replace typed text with the stored one. Texts a
    // caller puts in the members before DoModal are overwritten here.
    if (!m_bInitialised) {
        m_bInitialised = true;
        MCDiscolorationFactors f;
        f.Load(AppShell().GetProfile());
        Show(f);
        m_edRed->selectAll();
        m_edRed->setFocus();
    }
    QDialog::showEvent(event);
}

void MCDlgDiscolorationFactors::OnLoadDefaults()
{
    MCDiscolorationFactors f;
    f.LoadDefaults();
    Show(f);
}

void MCDlgDiscolorationFactors::accept()
{
    // The braces fill the struct in its declared order: red, green, blue.
    MCDiscolorationFactors f{m_edRed->text(), m_edGreen->text(), m_edBlue->text()};
    // The engine divides by the sum of the three weights.
    if (!MCDiscolorationFactors::UsableSum(f.red, f.green, f.blue)) {
        UiShell().ShowWarning(this, QStringLiteral("The sum of the three factors must be a positive number."));
        // The dialog stays open for a correction, with members and profile not yet touched.
        return;
    }
    m_strRed = f.red;
    m_strGreen = f.green;
    m_strBlue = f.blue;
    f.Store(AppShell().GetProfile());
    QDialog::accept();
}
