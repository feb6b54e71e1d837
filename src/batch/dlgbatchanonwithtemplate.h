#pragma once
// "Batch anonymize from template" (command 33413): the batch anonymizer whose values come from
// a template (MCAnonTemplate) instead of the blanking rule. Anonymize is enabled exactly while
// a template is loaded.
#include "batch/anontemplate.h"
#include "batch/dlgbatchanon.h"

#include <functional>

class QCheckBox;
class QLineEdit;

class MCDlgBatchAnonWithTemplate : public MCDlgBatchAnon {
    Q_OBJECT
public:
    explicit MCDlgBatchAnonWithTemplate(QWidget* parent = nullptr);

    void OnSelectTemplate();
    void OnClearTemplate();
    // The per-file step: the template applied to the file opened from input, written to output.
    MCBatchFileOutcome AnonymizeFile(int number, const QString& input, const QString& output) const;

    int m_bAdditionalTags = 1;
    MCAnonTemplate m_template;
    // Tests: the template file the open-file dialog would give (empty: cancelled).
    std::function<QString(const QString& folder)> m_chooseTemplate;

protected:
    MCBatchRunResult Run(MCBatchRunOptions& options) override;

private:
    void RefreshTemplateControls();
    QLineEdit* m_path = nullptr;
    QCheckBox* m_additional = nullptr;
};

// Registers the dialog as command 33413's.
void VLRegisterBatchAnonWithTemplate();
