/*
 * Turns each request of the tag editors into one modal dialog: seed the dialog's fields, run it,
 * and copy the result out when it ends with IDOK. Dialogs live on the stack or in a local pointer,
 * so whatever a caller needs is copied before the method returns. The class has no state of its
 * own; callers tell OK from cancel by the returned bool or by TagValueAnswer::accepted. Message
 * boxes fall back to the main window when no parent is given.
 */
#include "tagedit/tagdialogfactory.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlgpickers.h"
#include "valueedit/dlgtagnumber.h"
#include "valueedit/dlgtagvalue.h"
#include "valueedit/dlguidgenerator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

QWidget* Owner(QWidget* parent) { return parent ? parent : UiShell().MainWindow(); }

// Works for a dialog class whose constructor takes the element, then the extra arguments, then the
// parent, and which offers DoModal and m_strValue. The charset, where a dialog needs one, travels
// in args. After a cancel the text stays empty, which looks like an emptied value, so callers must
// test accepted first.
template <class Dialog, class... Args>
TagValueAnswer RunText(CDicomTag* element, QWidget* parent, Args&&... args)
{
    Dialog dialog(element, std::forward<Args>(args)..., parent);
    TagValueAnswer answer;
    answer.accepted = dialog.DoModal() == IDOK;
    if (answer.accepted)
        answer.text = dialog.m_strValue;
    return answer;
}

}  // namespace

bool MCQtTagDialogFactory::ControlKeyDown()
{
    // queryKeyboardModifiers asks the window system for the keys held at this moment;
    // keyboardModifiers would give the state as of the last event Qt processed.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

TagValueAnswer MCQtTagDialogFactory::RunValueDialog(TagValueDialog kind, CDicomTag* element, const QString& charset,
                                                    QWidget* parent)
{
    switch (kind) {
    case TagValueDialog::AE: return RunText<MCDlgTagAE>(element, parent);
    case TagValueDialog::AS: return RunText<MCDlgTagAS>(element, parent);
    case TagValueDialog::CS: return RunText<MCDlgTagCS>(element, parent);
    case TagValueDialog::DA: return RunText<MCDlgTagDA>(element, parent);
    case TagValueDialog::DS: return RunText<MCDlgTagDS>(element, parent);
    case TagValueDialog::DT: return RunText<MCDlgTagDT>(element, parent);
    case TagValueDialog::TM: return RunText<MCDlgTagTM>(element, parent);
    case TagValueDialog::UI: return RunText<MCDlgTagUI>(element, parent);
    case TagValueDialog::UR: return RunText<MCDlgTagUR>(element, parent);
    case TagValueDialog::LO: return RunText<MCDlgTagLO>(element, parent, charset);
    case TagValueDialog::LT: return RunText<MCDlgTagLT>(element, parent, charset);
    case TagValueDialog::SH: return RunText<MCDlgTagSH>(element, parent, charset);
    case TagValueDialog::ST: return RunText<MCDlgTagST>(element, parent, charset);
    case TagValueDialog::UT: return RunText<MCDlgTagUT>(element, parent, charset);
    case TagValueDialog::PN: return RunText<MCDlgTagPN>(element, parent, charset);
    case TagValueDialog::PNSmall: return RunText<MCDlgTagPNSmall>(element, parent, charset);
    case TagValueDialog::IS: {
        MCDlgTagIS dialog(element, parent);
        TagValueAnswer answer;
        answer.accepted = dialog.DoModal() == IDOK;
        // Copied after a cancel too, so the number means something only when accepted is true.
        answer.integer = dialog.m_nValue;
        return answer;
    }
    case TagValueDialog::AT:
    case TagValueDialog::Number: {
        MCDlgTagNumber dialog(element, parent);
        TagValueAnswer answer;
        // OK without a work tag counts as not accepted, so an accepted answer of these two kinds
        // carries an element. It is a copy because the dialog ends with this block.
        answer.accepted = dialog.DoModal() == IDOK && dialog.m_pWorkTag;
        if (answer.accepted)
            answer.element = std::make_unique<CDicomTag>(*dialog.m_pWorkTag);
        return answer;
    }
    }
    // Reached only by a kind without a case above; the empty answer reads as a cancel.
    return {};
}

void MCQtTagDialogFactory::RunNumberViewer(CDicomTag* element, QWidget* parent)
{
    MCDlgTagNumberSmall dialog(element, parent);
    dialog.DoModal();
}

bool MCQtTagDialogFactory::RunHexEditor(QWidget* parent, const QString& title, bool editable, QByteArray* bytes)
{
    MCDlgHexEditor dialog(parent, true, editable);
    dialog.m_strCaption = title;
    dialog.SetData(reinterpret_cast<const uint8_t*>(bytes->constData()), uint64_t(bytes->size()));
    // In view mode even OK returns false and *bytes stays as it was. After an editable OK the
    // dialog's buffer is deep-copied into *bytes, since the dialog is about to go. A null buffer
    // or a length of 0 gives an empty array and still true, which lets the caller tell an emptied
    // value from a cancelled edit.
    if (dialog.DoModal() != IDOK || !editable)
        return false;
    *bytes = dialog.m_pBuffer && dialog.m_nBufferLength
                 ? QByteArray(reinterpret_cast<const char*>(dialog.m_pBuffer), qsizetype(dialog.m_nBufferLength))
                 : QByteArray();
    return true;
}

// The pickers share one rule: the caller's variable is read to preselect a choice and written only
// after OK.
bool MCQtTagDialogFactory::PickSex(QWidget* parent, int* choice)
{
    MCDlgTagSex dialog(parent);
    dialog.m_nSex = *choice;
    if (dialog.DoModal() != IDOK)
        return false;
    *choice = dialog.m_nSex;
    return true;
}

bool MCQtTagDialogFactory::PickModality(QWidget* parent, int* number)
{
    MCDlgTagModality dialog(parent);
    dialog.m_nModality = *number;
    if (dialog.DoModal() != IDOK)
        return false;
    *number = dialog.m_nModality;
    return true;
}

bool MCQtTagDialogFactory::PickTransferSyntax(QWidget* parent, int* row, QString* uid)
{
    MCDlgTagTransferSyntax dialog(parent);
    // A row of -1 is passed on as it is, so the dialog starts without a preselected syntax. Row
    // and UID are written together after OK.
    dialog.m_nSyntax = *row;
    if (dialog.DoModal() != IDOK)
        return false;
    *row = dialog.m_nSyntax;
    *uid = dialog.m_strUID;
    return true;
}

bool MCQtTagDialogFactory::RunInsertTag(QWidget* parent, uint16_t* group, uint16_t* element, QString* vr)
{
    MCDlgTagInsert dialog;
    // The flags have to be passed along: setParent with the parent alone clears the window flags,
    // and the dialog would become a child drawn inside the parent instead of a window of its own.
    if (parent)
        dialog.setParent(parent, dialog.windowFlags());
    if (dialog.DoModal() != IDOK)
        return false;
    *group = dialog.m_wGroup;
    *element = dialog.m_wElement;
    *vr = dialog.m_strVR;
    return true;
}

bool MCQtTagDialogFactory::RunSQSize(QWidget* parent, int* size)
{
    MCDlgSQSize dialog;
    if (parent)
        dialog.setParent(parent, dialog.windowFlags());
    if (dialog.DoModal() != IDOK)
        return false;
    *size = dialog.m_nSize;
    return true;
}

void MCQtTagDialogFactory::RunUIDGenerator(QWidget* parent)
{
    MCDlgUIDGenerator dialog(parent);
    dialog.DoModal();
}

int MCQtTagDialogFactory::RunSequenceEditor(CDicomHeader* owner, CDicomTag* sequence, const QString& charset,
                                            QWidget* parent, bool editable)
{
    // Passing *this keeps the dialogs opened from within the item editor on the same factory, at
    // any depth of nested sequences.
    return RunSequenceItemEditor(*this, owner, sequence, charset, parent, editable);
}

void MCQtTagDialogFactory::ShowError(QWidget* parent, const QString& text) { UiShell().ShowError(Owner(parent), text); }

void MCQtTagDialogFactory::ShowInformation(QWidget* parent, const QString& text)
{
    UiShell().ShowInformation(Owner(parent), text);
}

void MCQtTagDialogFactory::ShowMessage(QWidget* parent, const QString& text)
{
    // Built directly with NoIcon, while the other message boxes go through UiShell.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, Owner(parent));
    box.exec();
}

bool MCQtTagDialogFactory::AskYesNo(QWidget* parent, const QString& text)
{
    return UiShell().AskYesNo(Owner(parent), text);
}

bool MCQtTagDialogFactory::RunFileDialog(QWidget* parent, const TagFileDialogRequest& request, QString* path)
{
    // The Parts own these dialogs by the main window.
    QWidget* owner = UiShell().MainWindow() ? UiShell().MainWindow() : parent;
    std::unique_ptr<MCFileDialogBase> dialog;
    // Both classes take the same arguments and are driven through MCFileDialogBase from here on,
    // so the choice affects only construction. The title argument is left empty.
    if (request.simple)
        dialog = std::make_unique<MCFileDialogSimple>(request.open, QString(), request.fileName, request.flags,
                                                      request.filter, owner);
    else
        dialog = std::make_unique<MCFileDialog>(request.open, QString(), request.fileName, request.flags,
                                                request.filter, owner);
    dialog->m_strInitialDir = request.folder;
    if (dialog->DoModal() != IDOK)
        return false;
    *path = dialog->GetPathName();
    // OK with no path is reported like a cancel, although *path has then already been overwritten
    // with an empty string.
    return !path->isEmpty();
}
