#pragma once
// Editing one element: the special pickers (Patient's Sex, Modality, and in the sequence item
// editor the Transfer Syntax UID), then the editor its VR calls for (sequence item editor, hex
// editor or one value dialog), and the replacement element built from the answer. Also the
// Edit/Insert/Delete/UID Generator operations of the File Editor's list. Every dialog opens
// through the factory; the host stores the replacement.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CDicomHeader;
class CDicomTag;
class MCTagDialogFactory;
class MCTagListModel;
class QWidget;
enum class TagValueDialog;

// Which variant of the dispatch runs.
enum class TagEditRules {
    // File Editor (and the later top-level editors): the (0002,0010) refusal, the two PN
    // dialogs, the Modality pick also sets (0002,0002) and (0008,0016).
    FileEditor,
    // Sequence item editor: Transfer Syntax picker, group lengths not edited, PN always one
    // line, (0002,0010) opens the UI dialog (Ctrl), Sex "none" stores an empty value, the
    // Modality pick changes nothing else.
    SequenceItem,
};

struct TagEditContext {
    MCTagDialogFactory* factory = nullptr;
    QWidget* parent = nullptr;
    // The owner data set: its VR mode decides what is a sequence; under FileEditor rules its
    // (0002,0002) and (0008,0016) follow a Modality pick.
    CDicomHeader* dataSet = nullptr;
    // The character set of the text dialogs and of the new texts.
    QString charset;
    TagEditRules rules = TagEditRules::FileEditor;
    // Stores a finished replacement (VR and padding applied): the host puts a copy into its data
    // set or item and rewrites its rows. The replacement is deleted after the call.
    std::function<void(const CDicomTag& replacement)> store;
};

struct TagEditResult {
    bool special = false;   // a special picker took the element
    int stored = 0;         // replacements handed to store
};

// The element is edited as a sequence: VR "SQ"; "UN" of undefined length; any element of
// undefined length in an implicit-VR data set.
bool IsSequenceLike(const CDicomHeader* dataSet, const CDicomTag& element);
// The value dialog a VR opens under the rules (PN by its value text), none for the VRs that
// have none (and for SQ, OB, OW, UN, empty: those go to other editors).
std::optional<TagValueDialog> ValueDialogForVR(const CDicomTag& element, const QString& charset,
                                               TagEditRules rules);

// Nothing happens for no element. The element itself is not changed.
TagEditResult EditTagByVR(const TagEditContext& context, CDicomTag* element);
// Runs first inside EditTagByVR; true when it took the element (changed or not). Ctrl held
// (factory->ControlKeyDown()) makes nothing special.
bool EditSpecialTag(const TagEditContext& context, CDicomTag* element, TagEditResult* result = nullptr);

// The context of the File Editor's list: its data set and character set, stores through
// MCTagListModel::CommitReplacement.
TagEditContext FileEditorContext(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent);

// "Edit Tag..." and a double click: the first selected row, when the list may edit it.
// False when nothing was edited (no row, refused, element gone).
bool EditTagRow(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent,
                const std::vector<int>& selectedRows);
// "Insert Tag...": Insert Tag dialog, SQ Size for a new SQ, then the element's editor; the new
// element enters the data set only when its editor is accepted.
void InsertTagByDialog(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent);
// "Delete Tag": asks "Are you sure?    "; on Yes deletes the selected rows in ascending order up
// to the first that may not be deleted, sets the changed flag and refills. False on No or no
// selection.
bool DeleteTagRows(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent,
                   std::vector<int> selectedRows);
// "UID Generator...".
void OpenUIDGenerator(MCTagDialogFactory& factory, QWidget* parent);
