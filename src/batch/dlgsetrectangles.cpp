/*
 * Lets the user edit eight rectangles as 32 text fields, with the values held in four parallel
 * arrays between the fields and the caller. UpdateData is the one bridge between fields and
 * arrays: Clear, Save and OK first read the fields through it and stop when one holds no integer,
 * while Load replaces the arrays without reading them. EditMaskRectangles runs the whole cycle: it
 * fills the arrays, shows them and copies them out only after OK.
 */
#include "batch/dlgsetrectangles.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "valueedit/dataexchange.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDialogId = 134;
constexpr const char* kSection = "Rectangles";

// The edits x1, y1, x2, y2 and the Clear button of each row.
constexpr int kControls[MCMaskRectangles::kCount][5] = {
    {1002, 1003, 1004, 1005, 1018}, {1006, 1007, 1008, 1009, 1019}, {1010, 1011, 1012, 1013, 1020},
    {1014, 1015, 1016, 1017, 1021}, {1022, 1023, 1024, 1025, 1026}, {1027, 1028, 1029, 1030, 1031},
    {1032, 1033, 1034, 1035, 1036}, {1037, 1038, 1039, 1040, 1041}};

// The object name is the control id in decimal, as with the edits, so a control can be found by
// its number. Auto-default is off so that a button that gets the focus does not take the default
// role from OK.
QPushButton* NamedButton(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    b->setMinimumWidth(75);
    return b;
}
}  // namespace

MCDlgSetRectangles::MCDlgSetRectangles(QWidget* parent, MCProfile* profile)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pProfile(profile)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Set Rectangles"));
    auto* groups = new QVBoxLayout;
    const char* const titles[2] = {" Rectangles for single-frame files", " Rectangles for multi-frame files"};
    const char* const labels[4] = {"x1", "y1", "x2", "y2"};
    for (int set = 0; set < 2; ++set) {
        auto* box = new QGroupBox(QString::fromLatin1(titles[set]), this);
        auto* grid = new QGridLayout(box);
        for (int r = 0; r < MCMaskRectangles::kPerSet; ++r) {
            // Rows count on across both groups: r = 2 in the second group is 1 * 4 + 2 = 6, which
            // is m_nUX[6] and profile key "UX7".
            const int row = set * MCMaskRectangles::kPerSet + r;
            for (int c = 0; c < 4; ++c) {
                auto* label = new QLabel(QString::fromLatin1(labels[c]), box);
                auto* edit = new QLineEdit(box);
                edit->setObjectName(QString::number(kControls[row][c]));
                edit->setFixedWidth(60);
                label->setBuddy(edit);
                // Labels take the even columns and edits the odd ones (c = 2 gives 4 and 5), which
                // leaves column 8 for Clear.
                grid->addWidget(label, r, 2 * c);
                grid->addWidget(edit, r, 2 * c + 1);
                m_edits[row][c] = edit;
            }
            QPushButton* clear = NamedButton(box, QStringLiteral("Clear"), kControls[row][4]);
            grid->addWidget(clear, r, 8);
            // row is captured by value, as the loop variable is gone when the click arrives.
            connect(clear, &QPushButton::clicked, this, [this, row] { OnClearRectangle(row); });
        }
        groups->addWidget(box);
    }

    QPushButton* ok = NamedButton(this, QStringLiteral("OK"), IDOK);
    ok->setDefault(true);
    QPushButton* cancel = NamedButton(this, QStringLiteral("Cancel"), IDCANCEL);
    QPushButton* save = NamedButton(this, QStringLiteral("Save"), 356);
    QPushButton* load = NamedButton(this, QStringLiteral("Load"), 375);
    QPushButton* help = NamedButton(this, QStringLiteral("Help..."), 1367);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel}) buttons->addWidget(b);
    buttons->addSpacing(12);
    for (QPushButton* b : {save, load}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(help);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(groups, 1);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // OK goes to the override, which can refuse to close; Cancel goes straight to reject, so a
    // field with bad text does not hold the dialog open.
    connect(ok, &QPushButton::clicked, this, &MCDlgSetRectangles::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &MCDlgSetRectangles::OnSave);
    connect(load, &QPushButton::clicked, this, &MCDlgSetRectangles::OnLoad);
    connect(help, &QPushButton::clicked, this, &MCDlgSetRectangles::OnHelp);
}

int MCDlgSetRectangles::DoModal()
{
    // Members set before this call appear in the fields here; a later direct change to them needs
    // another UpdateData(false).
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgSetRectangles::UpdateData(bool save)
{
    MCDataExchange dx(this, save);
    // Both loops stop at the first failure, so a bad y1 in row 2 leaves rows 0 and 1 and the x1 of
    // row 2 already read.
    for (int row = 0; row < MCMaskRectangles::kCount && !dx.Failed(); ++row) {
        int32_t* members[4] = {&m_nUX[row], &m_nUY[row], &m_nDX[row], &m_nDY[row]};
        for (int c = 0; c < 4 && !dx.Failed(); ++c)
            dx.Int(m_edits[row][c], *members[c]);
    }
    return !dx.Failed();
}

void MCDlgSetRectangles::OnClearRectangle(int row)
{
    // The fields are read first because the write-back below refreshes all 32 of them and would
    // otherwise undo what was typed in other rows. Bad text in any row, even the one to be
    // cleared, therefore stops the clearing.
    if (row < 0 || row >= MCMaskRectangles::kCount || !UpdateData(true))
        return;
    m_nUX[row] = m_nUY[row] = m_nDX[row] = m_nDY[row] = 0;
    UpdateData(false);
}

// Stores the typed values at once; a later Cancel does not take them back from the profile.
void MCDlgSetRectangles::OnSave()
{
    if (!UpdateData(true))
        return;
    MCProfile& profile = Profile();
    ForEachProfileKey([&](const QString& key, int32_t& value) {
        profile.WriteProfileInt(QString::fromLatin1(kSection), key, value);
    });
}

void MCDlgSetRectangles::OnLoad()
{
    const MCProfile& profile = Profile();
    // value refers to the array element itself, so the assignment fills the members. A key that is
    // absent reads as 0, and a row of four zeros is a rectangle switched off.
    ForEachProfileKey([&](const QString& key, int32_t& value) {
        value = profile.GetProfileInt(QString::fromLatin1(kSection), key, 0);
    });
    UpdateData(false);
}

void MCDlgSetRectangles::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kDialogId)); }

void MCDlgSetRectangles::SetRectangles(const MCMaskRectangles& rectangles)
{
    for (int n = 0; n < MCMaskRectangles::kCount; ++n) {
        const MCMaskRectangle& r = rectangles.rect[n];
        m_nUX[n] = r.left;
        m_nUY[n] = r.top;
        m_nDX[n] = r.right;
        m_nDY[n] = r.bottom;
    }
}

// Returns the corners as last read from the fields, neither ordered nor cut to an image;
// FillMaskRectangle does both later.
MCMaskRectangles MCDlgSetRectangles::GetRectangles() const
{
    MCMaskRectangles rectangles;
    for (int n = 0; n < MCMaskRectangles::kCount; ++n)
        rectangles.rect[n] = {m_nUX[n], m_nUY[n], m_nDX[n], m_nDY[n]};
    return rectangles;
}

// The dialog stays open while a field fails the check, so after OK the members match the fields.
void MCDlgSetRectangles::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void MCDlgSetRectangles::ForEachProfileKey(const std::function<void(const QString&, int32_t&)>& f)
{
    // The order in which the keys are written: DX1 to DX8, DY1 to DY8, UX1 to UX8, UY1 to UY8.
    const std::pair<const char*, std::array<int32_t, MCMaskRectangles::kCount>*> keys[] = {
        {"DX", &m_nDX}, {"DY", &m_nDY}, {"UX", &m_nUX}, {"UY", &m_nUY}};
    // Keys count from 1 and the arrays from 0: "DY" with n = 4 gives "DY5" for m_nDY[4]. Save and
    // Load share this loop, so they cannot disagree on names.
    for (const auto& [prefix, values] : keys)
        for (int n = 0; n < MCMaskRectangles::kCount; ++n)
            f(QString::fromLatin1(prefix) + QString::number(n + 1), (*values)[n]);
}

MCProfile& MCDlgSetRectangles::Profile() const { return m_pProfile ? *m_pProfile : AppShell().GetProfile(); }

bool EditMaskRectangles(QWidget* parent, MCMaskRectangles& rectangles, MCProfile* profile)
{
    MCDlgSetRectangles dialog(parent, profile);
    dialog.SetRectangles(rectangles);
    if (dialog.DoModal() != IDOK)
        return false;
    rectangles = dialog.GetRectangles();
    return true;
}
