/*
 * Replaces the dialogs of the tag editors with a log and a set of replaceable handlers, so that a
 * test can drive an editor without a window. A test sets the handlers it needs, runs the editor
 * and then compares calls with the expected lines. Each call is logged before its handler runs, so
 * the log shows the order of the calls and the values as the editor passed them in.
 */
#pragma once
// A scripted stand-in for the tag editors' dialog factory: every call is logged as one line in
// calls ("value CS", "hex Patient's Name", "error <text>", ...) and answered by the handler
// set for it; a call without a handler is cancelled (false, no answer).
#include "tagedit/tagdialogfactory.h"

#include "dicom/dicomtag.h"

#include <QStringList>

#include <functional>

namespace vltagtest {

// The name is found by position, so the table must keep the order of TagValueDialog, and a new
// kind needs its name at the same place. The index is not checked.
inline QString ValueDialogName(TagValueDialog kind)
{
    static const char* const names[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "IS", "LO",
                                        "LT", "PN", "PNSmall", "SH", "ST", "TM", "UI", "UR", "UT", "Number"};
    return QString::fromLatin1(names[int(kind)]);
}

class FakeFactory : public MCTagDialogFactory {
public:
    bool ctrl = false;
    QStringList calls;
    // The character set each value dialog was built with, in call order.
    QStringList charsets;

    // The handlers leave out the parent widget. Results go back through the pointers, which are
    // passed on unchanged, so a handler writes straight into the editor's variables.
    std::function<TagValueAnswer(TagValueDialog, CDicomTag*, const QString&)> onValue;
    std::function<bool(const QString& title, bool editable, QByteArray* bytes)> onHex;
    std::function<bool(int*)> onSex, onModality, onSQSize;
    std::function<bool(int*, QString*)> onTransferSyntax;
    std::function<bool(uint16_t*, uint16_t*, QString*)> onInsert;
    std::function<int(CDicomHeader*, CDicomTag*, const QString&, bool)> onSequence;
    std::function<bool(const QString&)> onAsk;
    std::function<bool(const TagFileDialogRequest&, QString*)> onFile;

    bool ControlKeyDown() override { return ctrl; }
    TagValueAnswer RunValueDialog(TagValueDialog kind, CDicomTag* element, const QString& charset,
                                  QWidget*) override
    {
        calls << QStringLiteral("value ") + ValueDialogName(kind);
        charsets << charset;
        // Without a handler the answer is a default-constructed one.
        return onValue ? onValue(kind, element, charset) : TagValueAnswer{};
    }
    void RunNumberViewer(CDicomTag* element, QWidget*) override
    {
        // A null element is accepted and logged as "numbers " with nothing after it.
        calls << QStringLiteral("numbers ") + (element ? element->GetVR() : QString());
    }
    bool RunHexEditor(QWidget*, const QString& title, bool editable, QByteArray* bytes) override
    {
        // The first word tells an editable call from a view-only one, so a test can check the mode
        // without setting a handler.
        calls << QString::fromLatin1(editable ? "hex " : "hexview ") + title;
        return onHex ? onHex(title, editable, bytes) : false;
    }
    bool PickSex(QWidget*, int* choice) override
    {
        // Logs the choice the editor preset, before a handler can change it. The pointer must not
        // be null, as for the number and the row below.
        calls << QStringLiteral("sex %1").arg(*choice);
        return onSex ? onSex(choice) : false;
    }
    bool PickModality(QWidget*, int* number) override
    {
        calls << QStringLiteral("modality %1").arg(*number);
        return onModality ? onModality(number) : false;
    }
    bool PickTransferSyntax(QWidget*, int* row, QString* uid) override
    {
        calls << QStringLiteral("syntax %1").arg(*row);
        return onTransferSyntax ? onTransferSyntax(row, uid) : false;
    }
    bool RunInsertTag(QWidget*, uint16_t* group, uint16_t* element, QString* vr) override
    {
        calls << QStringLiteral("insert");
        return onInsert ? onInsert(group, element, vr) : false;
    }
    bool RunSQSize(QWidget*, int* size) override
    {
        calls << QStringLiteral("sqsize");
        return onSQSize ? onSQSize(size) : false;
    }
    void RunUIDGenerator(QWidget*) override { calls << QStringLiteral("uidgen"); }
    int RunSequenceEditor(CDicomHeader* owner, CDicomTag* sequence, const QString& charset, QWidget*,
                          bool editable) override
    {
        calls << QString::fromLatin1(editable ? "sequence edit" : "sequence view");
        // The result is an int here, and 2 plays the part that false has in the other calls.
        return onSequence ? onSequence(owner, sequence, charset, editable) : 2;
    }
    // This and the two calls below have no handler, as they return nothing; the log line is their
    // whole effect.
    void ShowError(QWidget*, const QString& text) override { calls << QStringLiteral("error ") + text; }
    void ShowInformation(QWidget*, const QString& text) override { calls << QStringLiteral("info ") + text; }
    void ShowMessage(QWidget*, const QString& text) override { calls << QStringLiteral("message ") + text; }
    bool AskYesNo(QWidget*, const QString& text) override
    {
        calls << QStringLiteral("ask ") + text;
        return onAsk ? onAsk(text) : false;
    }
    bool RunFileDialog(QWidget*, const TagFileDialogRequest& request, QString* path) override
    {
        // Only the proposed file name is logged. A handler sees the whole request and sets the
        // path.
        calls << QString::fromLatin1(request.open ? "open " : "save ") + request.fileName;
        return onFile ? onFile(request, path) : false;
    }
};

}  // namespace vltagtest
