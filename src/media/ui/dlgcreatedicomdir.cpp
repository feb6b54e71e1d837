/*
 * Builds the Create DICOMDIR dialog and moves its values between the widgets and the public
 * members. UpdateData does this in both directions: true reads the widgets, false writes them.
 * Clicks on the options save at once, browsing replaces the folder, and OK saves again and demands
 * a folder before accepting. The caller reads the members after DoModal and does the scan itself.
 */
#include "media/ui/dlgcreatedicomdir.h"

#include "media/filenames.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

MCDlgCreateDICOMDIR::MCDlgCreateDICOMDIR(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Create DICOMDIR"));
    // Auto-default is switched off so that a focused button does not take over Enter; OK is made
    // the default explicitly further down.
    auto button = [this](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(id));
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        return b;
    };

    auto* folderBox = new QGroupBox(QStringLiteral("Select Folder"), this);
    m_edFolder = new MCEditDisabled(folderBox);
    m_edFolder->setObjectName(QStringLiteral("1100"));
    m_edFolder->setReadOnly(true);
    m_edFolder->setMinimumWidth(380);
    QPushButton* browse = button("Browse...", "1330");
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->addWidget(m_edFolder, 1);
    folderRow->addWidget(browse);

    auto* destinationBox = new QGroupBox(QStringLiteral("Destination"), this);
    auto* destinationColumn = new QVBoxLayout(destinationBox);
    m_destination = new QButtonGroup(this);
    // The position in this array becomes the button id and so the value of m_nDestination: 0 for
    // the folder itself, 1 for its parent. Reordering the entries would swap the two meanings.
    const std::pair<const char*, const char*> radios[] = {
        {"Create DICOMDIR at selected folder", "1300"},
        {"Create DICOMDIR at the parent of selected folder (one level up)", "1301"}};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(radios[i].first), destinationBox);
        radio->setObjectName(QString::fromLatin1(radios[i].second));
        m_destination->addButton(radio, i);
        destinationColumn->addWidget(radio);
        // clicked comes from the user, not from setChecked, so UpdateData(false) does not trigger
        // a save while it is still writing.
        connect(radio, &QRadioButton::clicked, this, [this] { UpdateData(true); });
    }

    auto* optionsBox = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsColumn = new QVBoxLayout(optionsBox);
    m_chkSubDirs = new QCheckBox(QStringLiteral("Include sub-directories"), optionsBox);
    m_chkSubDirs->setObjectName(QStringLiteral("1674"));
    m_chkOpen = new QCheckBox(QStringLiteral("Open the DICOMDIR"), optionsBox);
    m_chkOpen->setObjectName(QStringLiteral("1604"));
    for (QCheckBox* check : {m_chkSubDirs, m_chkOpen}) {
        optionsColumn->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this] { UpdateData(true); });
    }

    QPushButton* ok = button("OK", "1");
    ok->setDefault(true);
    QPushButton* cancel = button("Cancel", "2");
    QPushButton* help = button("Help...", "1367");
    connect(browse, &QPushButton::clicked, this, &MCDlgCreateDICOMDIR::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &MCDlgCreateDICOMDIR::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &MCDlgCreateDICOMDIR::OnHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderBox);
    layout->addWidget(destinationBox);
    layout->addWidget(optionsBox);
    layout->addLayout(buttons);

    // The members are shown last, as UpdateData needs every widget to exist.
    m_strFolder = GetCurrentFolderPath();
    UpdateData(false);
}

// Writes the members to the widgets again, so values a caller set after construction are shown.
int MCDlgCreateDICOMDIR::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgCreateDICOMDIR::UpdateData(bool save)
{
    if (save) {
        m_strFolder = m_edFolder->text();
        // checkedId() is -1 when no radio is checked; the clamp turns that into 0, the selected
        // folder.
        m_nDestination = std::max(0, m_destination->checkedId());
        m_bIncludeSubDirs = m_chkSubDirs->isChecked() ? 1 : 0;
        m_bOpenDicomdir = m_chkOpen->isChecked() ? 1 : 0;
    } else {
        m_edFolder->setText(m_strFolder);
        // Any value other than 0 selects the second radio, so a stray number still checks a
        // button.
        if (QAbstractButton* b = m_destination->button(m_nDestination == 0 ? 0 : 1))
            b->setChecked(true);
        m_chkSubDirs->setChecked(m_bIncludeSubDirs != 0);
        m_chkOpen->setChecked(m_bOpenDicomdir != 0);
    }
}

void MCDlgCreateDICOMDIR::OnBrowse()
{
    // Saves the widgets first, so that UpdateData(false) at the end does not bring back older
    // option values.
    UpdateData(true);
    QFileDialog dialog(this, QStringLiteral("Select folder"));
    dialog.setFileMode(QFileDialog::Directory);
    // Folders only, and read-only so that it offers no new-folder button.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    if (!m_strFolder.isEmpty())
        dialog.setDirectory(m_strFolder);
    // Cancelling leaves the folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Guards against a typed name that is no existing directory; the earlier folder then stays.
    if (!QFileInfo(chosen).isDir())
        return;
    m_strFolder = AppendBackslash(chosen);
    UpdateData(false);
}

// Without a folder the dialog stays open after the message. The edit is read-only, so the user can
// fill it only through Browse.
void MCDlgCreateDICOMDIR::OnOK()
{
    UpdateData(true);
    if (m_strFolder.isEmpty()) {
        UiShell().ShowInformation(this, QStringLiteral("Please, select a folder    "));
        return;
    }
    accept();
}

// The help page is looked up by the dialog id.
void MCDlgCreateDICOMDIR::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(kDialogId));
}
