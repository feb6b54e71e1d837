#pragma once
// Every dialog the tag editors open goes through one factory: the value dialogs, the pickers,
// Insert Tag, SQ Size, the hex editor, the sequence item editor, message boxes and file
// dialogs. The editors' logic then runs headless under a scripted fake (tests/tagedit).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class CDicomHeader;
class CDicomTag;
class QWidget;

// The per-VR value dialogs the dispatch opens.
enum class TagValueDialog {
    AE,
    AS,
    AT,        // the list of tags, each edited in the AT dialog
    CS,
    DA,
    DS,
    DT,
    IS,
    LO,
    LT,
    PN,        // five name components
    PNSmall,   // one line
    SH,
    ST,
    TM,
    UI,
    UR,
    UT,
    Number,    // FD, FL, SL, UL, SS, US, SV, UV: the list of binary numbers
};

// What a value dialog gives back after OK; which field counts depends on the dialog.
struct TagValueAnswer {
    bool accepted = false;
    QString text;                          // the text dialogs (AE .. UT, PN, PNSmall)
    int32_t integer = 0;                   // IS: the one integer typed
    std::unique_ptr<CDicomTag> element;    // AT and Number: the list dialog's own edited copy
};

// A file dialog as the tag editors ask for one.
struct TagFileDialogRequest {
    bool open = true;         // open or save
    bool simple = false;      // without the preview pane (MCFileDialogSimple)
    QString fileName;         // initial file name
    QString folder;           // initial folder; empty: the current one
    int flags = 0x0004;       // MCFileDialogBase flags (hide read-only by default)
    QString filter;           // "description|patterns||"
};

class MCTagDialogFactory {
public:
    virtual ~MCTagDialogFactory() = default;

    // The keyboard state when an edit starts: Ctrl held skips the special pickers.
    virtual bool ControlKeyDown() = 0;

    // One value dialog on the element; charset for the dialogs that decode texts.
    virtual TagValueAnswer RunValueDialog(TagValueDialog kind, CDicomTag* element, const QString& charset,
                                          QWidget* parent) = 0;
    // The read-only list of an element's binary or numeric-text values.
    virtual void RunNumberViewer(CDicomTag* element, QWidget* parent) = 0;
    // The hex editor in element mode, titled with the element's name. Editable: true after OK,
    // with bytes holding the edited buffer; not editable: shows the bytes, returns false.
    virtual bool RunHexEditor(QWidget* parent, const QString& title, bool editable, QByteArray* bytes) = 0;

    // Pickers: the value passed in is preselected; true after OK with the choice.
    virtual bool PickSex(QWidget* parent, int* choice) = 0;         // 0 none, 1 M, 2 F, 3 O
    virtual bool PickModality(QWidget* parent, int* number) = 0;    // a modality number, 0 none
    // row: transfer syntax table row, -1 none; uid: the chosen UID after OK.
    virtual bool PickTransferSyntax(QWidget* parent, int* row, QString* uid) = 0;

    // Insert Tag: the tag and a two-letter VR after OK.
    virtual bool RunInsertTag(QWidget* parent, uint16_t* group, uint16_t* element, QString* vr) = 0;
    // SQ Size: 0 explicit, 1 undefined after OK.
    virtual bool RunSQSize(QWidget* parent, int* size) = 0;
    virtual void RunUIDGenerator(QWidget* parent) = 0;

    // The sequence item editor on sequence (changed in place); owner gives the VR mode.
    // IDOK or IDCANCEL.
    virtual int RunSequenceEditor(CDicomHeader* owner, CDicomTag* sequence, const QString& charset,
                                  QWidget* parent, bool editable) = 0;

    // Message boxes: error, information, plain (OK only), and a Yes/No question.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;

    // True with the chosen full path after OK.
    virtual bool RunFileDialog(QWidget* parent, const TagFileDialogRequest& request, QString* path) = 0;
};

// The real dialogs of src/valueedit and src/media/ui; message boxes with the program's icons;
// file dialogs owned by the main window when parent is null.
class MCQtTagDialogFactory : public MCTagDialogFactory {
public:
    bool ControlKeyDown() override;
    TagValueAnswer RunValueDialog(TagValueDialog kind, CDicomTag* element, const QString& charset,
                                  QWidget* parent) override;
    void RunNumberViewer(CDicomTag* element, QWidget* parent) override;
    bool RunHexEditor(QWidget* parent, const QString& title, bool editable, QByteArray* bytes) override;
    bool PickSex(QWidget* parent, int* choice) override;
    bool PickModality(QWidget* parent, int* number) override;
    bool PickTransferSyntax(QWidget* parent, int* row, QString* uid) override;
    bool RunInsertTag(QWidget* parent, uint16_t* group, uint16_t* element, QString* vr) override;
    bool RunSQSize(QWidget* parent, int* size) override;
    void RunUIDGenerator(QWidget* parent) override;
    // Calls RunSequenceItemEditor (below) with this factory.
    int RunSequenceEditor(CDicomHeader* owner, CDicomTag* sequence, const QString& charset, QWidget* parent,
                          bool editable) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& text) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    bool RunFileDialog(QWidget* parent, const TagFileDialogRequest& request, QString* path) override;
};

// Builds MCDlgSQListTag over the sequence with the factory for everything it opens, runs it
// modally and gives its result. Defined with the sequence item editor (dlgsqlisttag.cpp).
int RunSequenceItemEditor(MCTagDialogFactory& factory, CDicomHeader* owner, CDicomTag* sequence,
                          const QString& charset, QWidget* parent, bool editable);
