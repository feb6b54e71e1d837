/*
 * Lets the user pick one of three UID types and puts a newly generated UID into an edit, from
 * which it can be copied to the clipboard. The edit and the radio group hold what the user sees,
 * m_strUID and m_nUIDType hold the same state as members, and UpdateData carries it either way.
 * Generation reads the controls first, so a type set in the member counts only once its radio is
 * checked, which DoModal does before showing the window.
 */
#include "valueedit/dlguidgenerator.h"

#include "dicom/uidgen.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

MCDlgUIDGenerator::MCDlgUIDGenerator(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("UID Generator"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("33025"));
    m_edit->setMinimumWidth(420);
    m_group = new QButtonGroup(this);
    auto* radios = new QHBoxLayout;
    // The group's order gives the type; the ids are the controls'.
    const std::pair<const char*, int> types[] = {
        {"SOP Instance UID", 33162}, {"Series Instance UID", 33164}, {"Study Instance UID", 33163}};
    // The loop index becomes the button id, which checkedId returns as m_nUIDType and RootOf takes
    // as its index, so reordering the rows changes the root used.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(types[i].first), this);
        radio->setObjectName(QString::number(types[i].second));
        m_group->addButton(radio, i);
        radios->addWidget(radio);
        // clicked, unlike toggled, stays silent on setChecked from code, so checking a radio in
        // DoModal or UpdateData generates nothing by itself.
        connect(radio, &QRadioButton::clicked, this, &MCDlgUIDGenerator::OnGenerate);
    }
    radios->addStretch();
    auto makeButton = [this](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(id));
        // Without auto-default a focused button does not take over Enter, which stays with
        // Generate.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        return b;
    };
    QPushButton* generate = makeButton("Generate", "1");
    generate->setDefault(true);
    m_btnCopy = makeButton("Copy to Clipboard", "33083");
    QPushButton* close = makeButton("Close", "2");
    QPushButton* help = makeButton("Help...", "33071");
    connect(generate, &QPushButton::clicked, this, &MCDlgUIDGenerator::OnGenerate);
    connect(m_btnCopy, &QPushButton::clicked, this, &MCDlgUIDGenerator::OnCopy);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        UiShell().ShowHelp(HelpContextOfDialog(34434));
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    // Runs for typed and generated text alike, so it is also entered from inside
    // UpdateData(false).
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        UpdateData(true);
        m_btnCopy->setEnabled(!m_strUID.isEmpty());
    });

    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_edit);
    frameLayout->addLayout(radios);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {generate, m_btnCopy, close, help})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

const char* MCDlgUIDGenerator::RootOf(int type)
{
    static const char* const roots[] = {"1.2.276.0.7230010.3.1.4", "1.2.276.0.7230010.3.1.2",
                                        "1.2.276.0.7230010.3.1.3"};
    // Out-of-range types use the nearest end: -1 gives index 0, 7 gives index 2.
    return roots[std::clamp(type, 0, 2)];
}

int MCDlgUIDGenerator::DoModal()
{
    if (QAbstractButton* b = m_group->button(std::clamp(m_nUIDType, 0, 2)))
        b->setChecked(true);
    OnGenerate();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgUIDGenerator::UpdateData(bool save)
{
    if (save) {
        m_strUID = m_edit->text();
        // checkedId is -1 while no radio is checked; that counts as type 0.
        m_nUIDType = std::max(0, m_group->checkedId());
    } else {
        // A changed text emits textChanged at once, and its handler saves the controls again, so
        // m_nUIDType is re-read from the checked radio before the next line uses it. OnGenerate
        // has just read it from there, so the two agree.
        m_edit->setText(m_strUID);
        if (QAbstractButton* b = m_group->button(m_nUIDType))
            b->setChecked(true);
    }
}

void MCDlgUIDGenerator::OnGenerate()
{
    UpdateData(true);
    // GenerateUID is given no size, so the buffer must be large enough for any UID it writes.
    char buffer[128] = {};
    GenerateUID(buffer, RootOf(m_nUIDType));
    m_strUID = QString::fromLatin1(buffer);
    UpdateData(false);
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void MCDlgUIDGenerator::OnCopy()
{
    UpdateData(true);
    // QLineEdit copies only its selection, so the whole text, including manual changes, is
    // selected first.
    m_edit->selectAll();
    m_edit->copy();
    m_edit->setFocus(Qt::OtherFocusReason);
}
