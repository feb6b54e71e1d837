/*
 * Extends the batch dialog with a template picker and replaces its per-file step. OnSelectTemplate
 * loads a file into m_template, and RefreshTemplateControls then shows its path and enables
 * Anonymize accordingly. The inherited OnOK reaches Run, which adjusts the warning and the
 * overwrite question and passes AnonymizeFile to RunBatchAnonymization with the dialog as host.
 * AnonymizeFile turns the standard blanking off and applies m_template through a transform.
 */
#include "batch/dlgbatchanonwithtemplate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/launcherfactories.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "dicom/dicomfile.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

// The base constructor has already built the window, so ExtraLayout() and the Anonymize button are
// there to be used.
MCDlgBatchAnonWithTemplate::MCDlgBatchAnonWithTemplate(QWidget* parent)
    : MCDlgBatchAnon(parent, 531, QStringLiteral("Batch anonymize from template"))
{
    auto* group = new QGroupBox(QStringLiteral("Template"), this);
    auto* grid = new QGridLayout(group);
    m_path = new MCEditDisabled(group);
    m_path->setObjectName(QStringLiteral("1101"));
    auto* select = new QPushButton(QStringLiteral("Select..."), group);
    select->setObjectName(QStringLiteral("1332"));
    select->setAutoDefault(false);
    auto* clear = new QPushButton(QStringLiteral("Clear"), group);
    clear->setObjectName(QStringLiteral("1004"));
    clear->setAutoDefault(false);
    m_additional = new QCheckBox(QStringLiteral("anonymize additional tags (with use of anonymizing options)"), group);
    m_additional->setObjectName(QStringLiteral("1553"));
    m_additional->setChecked(m_bAdditionalTags != 0);
    grid->addWidget(m_path, 0, 0);
    grid->addWidget(select, 0, 1);
    grid->addWidget(clear, 0, 2);
    grid->addWidget(m_additional, 1, 0, 1, 3);
    ExtraLayout()->addWidget(group);
    connect(select, &QPushButton::clicked, this, &MCDlgBatchAnonWithTemplate::OnSelectTemplate);
    connect(clear, &QPushButton::clicked, this, &MCDlgBatchAnonWithTemplate::OnClearTemplate);
    // UpdateData knows only the base dialog's controls, so this box has to be copied to its member
    // separately.
    connect(m_additional, &QCheckBox::clicked, this, [this](bool on) {
        UpdateData(true);
        m_bAdditionalTags = on ? 1 : 0;
    });
    RefreshTemplateControls();
}

void MCDlgBatchAnonWithTemplate::RefreshTemplateControls()
{
    m_path->setText(m_template.Path());
    // The base dialog names its Anonymize button by the same id. As it is also the default button,
    // disabling it stops Enter from starting a run as well.
    Control(IDOK)->setEnabled(m_template.IsLoaded());
}

void MCDlgBatchAnonWithTemplate::OnSelectTemplate()
{
    // The dialog starts in the templates folder; the process's current folder stays.
    const QString folder = AnonTemplatesFolder();
    QString chosen;
    if (m_chooseTemplate) {
        chosen = m_chooseTemplate(folder);
    } else {
        MCFileDialogSimple dialog(true, QStringLiteral("vat"), QString(), MCFileDialog::kHideReadOnly,
                                  QStringLiteral("Varlo Anonymizing Template (*.vat)|*.vat||"), UiShell().MainWindow());
        dialog.m_strInitialDir = folder;
        if (dialog.DoModal() == IDOK)
            chosen = dialog.GetPathName();
    }
    // Cancelling keeps the template that was loaded before.
    if (chosen.isEmpty())
        return;
    // The switches are read now: later changes of the options need a new Select.
    switch (m_template.Load(chosen, MCAnonSwitches::Read(AppShell().GetProfile()))) {
    case MCAnonTemplate::LoadResult::Loaded:
        break;
    case MCAnonTemplate::LoadResult::ReadError:
        AnonPrompt().Error(QStringLiteral("Error in reading file    "));
        break;
    case MCAnonTemplate::LoadResult::MemoryError:
        AnonPrompt().Error(QStringLiteral("Memory allocation error    "));
        break;
    }
    // Runs after failures too, so that the path and the button follow whatever state Load left in
    // m_template.
    RefreshTemplateControls();
}

void MCDlgBatchAnonWithTemplate::OnClearTemplate()
{
    m_template.Clear();
    RefreshTemplateControls();
}

MCBatchFileOutcome MCDlgBatchAnonWithTemplate::AnonymizeFile(int number, const QString& input,
                                                             const QString& output) const
{
    MCBatchAnonParams params;
    params.rectangles = m_rectangles;
    // Blanking and the mark are both off, so the template decides the values; the rectangles are
    // still passed on for masking.
    params.blank = false;
    params.anonMark = false;
    const bool additional = m_bAdditionalTags != 0;
    // Captures this and is meant for the one call below, during which the dialog is alive. The
    // file's number goes to the template with each file, and the reason string carries its
    // explanation back.
    params.transform = [this, number, additional](CDicomFile& file, QString& reason) {
        return m_template.ApplyTemplate(file, uint32_t(number), additional, &reason);
    };
    return AnonymizeBatchFile(input, output, params);
}

MCBatchRunResult MCDlgBatchAnonWithTemplate::Run(MCBatchRunOptions& options)
{
    // The attention step is asked for only when DICOMDIRs are to be made, and then before the
    // files are collected.
    options.attention = options.dicomDir ? MCAttentionPlace::BeforeCollecting : MCAttentionPlace::None;
    // The %s marks the place of the file name in the question.
    options.plainQuestion = QStringLiteral("File %s exists! \nOverwrite existing file?");
    return RunBatchAnonymization(
        options,
        [this](int number, const QString& input, const QString& output) { return AnonymizeFile(number, input, output); },
        *this);
}

void VLRegisterBatchAnonWithTemplate()
{
    MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdBatchAnonymizeWithTemplate];
    // Fills the slot only when it is empty, so a factory registered earlier stays and a repeated
    // call changes nothing. The caller owns the returned dialog through the unique_ptr, even
    // though owner is its Qt parent.
    if (!factory)
        factory = [](QWidget* owner) { return std::make_unique<MCDlgBatchAnonWithTemplate>(owner); };
}
