#pragma once
// Dialog data exchange of the value editors: members to edits and back, with the
// framework's checks. On saving, the first failure shows its message once (as a
// warning through the UI shell), selects and focuses the offending edit and stops
// the rest of the exchange. Numbers are read and written without the locale.
#include <QString>
#include <cstdint>

class QWidget;

class MCDataExchange {
public:
    MCDataExchange(QWidget* dialog, bool saveAndValidate) : m_pDialog(dialog), m_bSave(saveAndValidate) {}

    bool Saving() const { return m_bSave; }
    bool Failed() const { return m_bFailed; }

    // edit is a QLineEdit or a QPlainTextEdit. maxChars 0: no limit.
    void Text(QWidget* edit, QString& value, int maxChars = 0);
    void Int(QWidget* edit, int32_t& value);                          // "%d"
    void IntRange(QWidget* edit, int32_t& value, int32_t min, int32_t max);
    void Short(QWidget* edit, int16_t& value);                        // "%hd"
    void UInt(QWidget* edit, uint32_t& value);                        // "%u"
    void Double(QWidget* edit, double& value);                        // "%.15g", "%lf"
    void Float(QWidget* edit, float& value);                          // "%.6g"

    // Shows message as the exchange's failure of edit.
    void Fail(QWidget* edit, const QString& message);

private:
    bool ReadInteger(QWidget* edit, int64_t* value, bool allowSign);

    QWidget* m_pDialog;
    bool m_bSave;
    bool m_bFailed = false;
};

// The text of a QLineEdit or QPlainTextEdit, and the selection and focus that a
// refused value gets.
QString EditText(const QWidget* edit);
void SetEditText(QWidget* edit, const QString& text);
void SelectAndFocus(QWidget* edit);

// "%d"-style prefix read: white space, an optional sign (when allowSign), digits;
// false when no digit follows. The magnitude saturates at 2^32 - 1.
bool ScanInteger(const QString& text, int64_t* value, bool allowSign = true);
// "%lf"-style prefix read; false when the text does not start with a number.
bool ScanDouble(const QString& text, double* value);
