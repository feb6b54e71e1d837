#include "tagedit/tagdispatch.h"

#include "dicom/dicomheader.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/taglist.h"

bool IsSequenceLike(const CDicomHeader*, const CDicomTag&) { return false; }
std::optional<TagValueDialog> ValueDialogForVR(const CDicomTag&, const QString&, TagEditRules) { return {}; }
TagEditResult EditTagByVR(const TagEditContext&, CDicomTag*) { return {}; }
bool EditSpecialTag(const TagEditContext&, CDicomTag*, TagEditResult*) { return false; }
TagEditContext FileEditorContext(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent)
{
    TagEditContext context;
    context.factory = &factory;
    context.parent = parent;
    context.dataSet = list.DataSet();
    context.store = [&list](const CDicomTag& replacement) { list.CommitReplacement(replacement); };
    return context;
}
bool EditTagRow(MCTagListModel&, MCTagDialogFactory&, QWidget*, const std::vector<int>&) { return false; }
void InsertTagByDialog(MCTagListModel&, MCTagDialogFactory&, QWidget*) {}
bool DeleteTagRows(MCTagListModel&, MCTagDialogFactory&, QWidget*, std::vector<int>) { return false; }
void OpenUIDGenerator(MCTagDialogFactory& factory, QWidget* parent) { factory.RunUIDGenerator(parent); }
