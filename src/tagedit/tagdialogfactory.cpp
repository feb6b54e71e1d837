#include "tagedit/tagdialogfactory.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"

bool MCQtTagDialogFactory::ControlKeyDown() { return false; }
TagValueAnswer MCQtTagDialogFactory::RunValueDialog(TagValueDialog, CDicomTag*, const QString&, QWidget*)
{
    return {};
}
void MCQtTagDialogFactory::RunNumberViewer(CDicomTag*, QWidget*) {}
bool MCQtTagDialogFactory::RunHexEditor(QWidget*, const QString&, bool, QByteArray*) { return false; }
bool MCQtTagDialogFactory::PickSex(QWidget*, int*) { return false; }
bool MCQtTagDialogFactory::PickModality(QWidget*, int*) { return false; }
bool MCQtTagDialogFactory::PickTransferSyntax(QWidget*, int*, QString*) { return false; }
bool MCQtTagDialogFactory::RunInsertTag(QWidget*, uint16_t*, uint16_t*, QString*) { return false; }
bool MCQtTagDialogFactory::RunSQSize(QWidget*, int*) { return false; }
void MCQtTagDialogFactory::RunUIDGenerator(QWidget*) {}
int MCQtTagDialogFactory::RunSequenceEditor(CDicomHeader* owner, CDicomTag* sequence, const QString& charset,
                                            QWidget* parent, bool editable)
{
    return RunSequenceItemEditor(*this, owner, sequence, charset, parent, editable);
}
void MCQtTagDialogFactory::ShowError(QWidget*, const QString&) {}
void MCQtTagDialogFactory::ShowInformation(QWidget*, const QString&) {}
void MCQtTagDialogFactory::ShowMessage(QWidget*, const QString&) {}
bool MCQtTagDialogFactory::AskYesNo(QWidget*, const QString&) { return false; }
bool MCQtTagDialogFactory::RunFileDialog(QWidget*, const TagFileDialogRequest&, QString*) { return false; }
