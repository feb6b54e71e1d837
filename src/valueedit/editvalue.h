#pragma once
// Edit controls of the value editors: the in-place editor that tells its parent
// when an edit ends, the tag-number edit, and the character filtering that the
// filtering edits share.
#include <QLineEdit>

#include <functional>

class QKeyEvent;

// The tag number (group or element) in a text typed in hexadecimal: plain
// ("28", "0028"), with an "H" suffix ("0028H") or with a "0x" prefix
// ("0x0028"); -1 when the text is no tag number. An incomplete "0x" form of
// two to five characters ("0x28") is refused.
int ParseTagNumber(const QString& text);
// "%X" from pos: white space, an optional "0x" prefix, hexadecimal digits; what
// follows them is ignored. -1 when no digit is read.
int ReadHexNumber(const QString& text, qsizetype pos = 0);

// Runs a key press through a character filter the way the character message of
// an edit control would see it. Returns false for keys the caller gives to the
// default key processing: keys that type no character (arrows, Delete, Enter,
// ...), backspace (which every filter accepts) and control characters the filter
// accepts. Otherwise the key is taken: each typed character is offered to accept,
// which may change it; accepted ones are inserted at the caret, refused ones are
// dropped without a sound. Ctrl with a letter types its control character, so
// the cut, copy and paste shortcuts reach accept as characters 24, 3 and 22;
// Alt and Meta chords type nothing. Pasting through the context menu is not a
// key press and stays unfiltered.
bool TakeFilteredKey(QLineEdit& edit, QKeyEvent& event, const std::function<bool(QChar&)>& accept);

// The in-place value editor. When it loses the keyboard focus it emits
// command(ID_EDITVALUE_DONE), once per loss; a context menu opening over it is
// no loss. Enter gives the focus to its parent, which ends the edit that way.
// With the want-return style (as list controls create it) Enter stays in the
// editor; without it, Enter goes on to the dialog's default button.
class MCEditValue : public QLineEdit {
    Q_OBJECT
public:
    explicit MCEditValue(QWidget* parent = nullptr);

    void SetWantReturn(bool wantReturn) { m_bWantReturn = wantReturn; }
    bool WantReturn() const { return m_bWantReturn; }

signals:
    void command(int id);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_bWantReturn = false;
};

// A tag number edit: only the forms ParseTagNumber reads can be typed. Every
// typed character but backspace first cuts the selection to the clipboard.
class MCEditTag : public MCEditValue {
    Q_OBJECT
public:
    explicit MCEditTag(QWidget* parent = nullptr);

    int GetTagNumber() const { return ParseTagNumber(text()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool AcceptCharacter(QChar& ch);
};
