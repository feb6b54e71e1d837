#pragma once
// The filtering edits of the value editors: each lets only the characters of its
// value representation be typed. The filters act on key presses only, so text
// pasted through the context menu passes unfiltered; control characters (and
// with them Ctrl+C, Ctrl+V and Ctrl+X) are refused by every filter but the LO one.
#include <QLineEdit>
#include <QPlainTextEdit>

// A single-line edit with a typing limit that, unlike QLineEdit's maximum length,
// never cuts a text set by the program: a longer stored value opens whole and the
// dialog's check refuses it. Without a filter every character passes.
class MCEditFiltered : public QLineEdit {
    Q_OBJECT
public:
    explicit MCEditFiltered(QWidget* parent = nullptr);
    // 0: no limit.
    void SetLimitText(int limit) { m_nLimit = limit; }
    int GetLimitText() const { return m_nLimit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // May change ch (case mapping); true when it may be typed.
    virtual bool AcceptCharacter(QChar& ch);

private:
    int m_nLimit = 0;
};

class MCEditAge : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditHex : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
    // The text read as "%X"; -1 when it is empty or starts with no hexadecimal digit.
    int GetValue() const;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditCodeString : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditDate : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditDecimalString : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditDateTime : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditInteger : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditLOString : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditTime : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

class MCEditUI : public MCEditFiltered {
    Q_OBJECT
public:
    using MCEditFiltered::MCEditFiltered;
protected:
    bool AcceptCharacter(QChar& ch) override;
};

// The multi-line edit of the LT, ST and UT dialogs: a typing limit that never
// cuts a stored text, and Enter left to the dialog's default button.
class MCTextEditLimited : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MCTextEditLimited(QWidget* parent = nullptr);
    void SetLimitText(int limit) { m_nLimit = limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nLimit = 0;
};
