#pragma once
// Add Annotation: writes the text annotation that the Annotation Text tool (or the popup's
// Edit...) hands to the document, in the application's annotation style, with its font,
// colour and the apply-to-all-frames choice.
#include "frame/annotation.h"

#include <QDialog>
#include <QFont>
#include <QString>

class CVarloDICOMDoc;
class QCheckBox;
class QFontDialog;
class QLineEdit;
class QPushButton;

// The annotation font dialogs offer no effects box.
void HideFontDialogEffects(QFontDialog& dlg);

class MCDlgAddAnnotation : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 64;

    // doc may be null: exec then returns -1 without showing.
    MCDlgAddAnnotation(QWidget* parent, CVarloDICOMDoc* doc);

    // QDialog::Accepted after OK, Rejected after Cancel, -1 without a document.
    int exec() override;
    // Fills the controls (what exec does before it shows the dialog); false without a document.
    bool OnInitDialog();

    void OnFont();
    void OnColor();
    // "From Header...": the text of an element picked in the series header's File Header view.
    void OnFromHeader();
    void OnApplyToAllFrames();
    void OnHelp();
    // Takes a font chosen in the font dialog: pixel size, weight, italic, underline and face.
    void ApplyChosenFont(const QFont& font);
    // OK: the check state and the edit's text go into the members.
    void accept() override;

    // The text annotation to add (id, region and style set at construction; a caller editing
    // an annotation copies it in, id and region included, before exec).
    MCAnnotationObject m_annotation{kAnnotationText};
    bool m_bApplyToAllFrames = false;
    QString m_strTitle;   // "Add Annotation", or the caller's title

    QLineEdit* m_edtText = nullptr;          // 1074
    QCheckBox* m_chkApplyToAll = nullptr;    // 1043
    QPushButton* m_btnFont = nullptr;        // 352
    QPushButton* m_btnFromHeader = nullptr;  // 1075
    QPushButton* m_btnColor = nullptr;       // 369
    QPushButton* m_btnHelp = nullptr;        // 1367
    QPushButton* m_btnOk = nullptr;          // 1
    QPushButton* m_btnCancel = nullptr;      // 2

private:
    CVarloDICOMDoc* m_pDoc;
    QFont m_font;   // the font dialog's starting description
};
