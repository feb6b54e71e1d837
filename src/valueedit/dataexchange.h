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
    void UInt(QWidget* edit, uint32_t& value);                        // "%u"
    void Double(QWidget* edit, double& value);                        // "%.15g", "%lf"

    // The value editors' numbers, refused unless the member's type holds them: an integer
    // outside it gives "Enter an integer between %1 and %2.", a real "Enter a number between
    // %1 and %2."; the member keeps its value then.
    void Short(QWidget* edit, int16_t& value);                        // "%hd"
    void Long(QWidget* edit, int32_t& value);                         // "%ld"
    void ULong(QWidget* edit, uint32_t& value);                       // "%u", "Enter a positive integer."
    void LongLong(QWidget* edit, int64_t& value);
    void ULongLong(QWidget* edit, uint64_t& value);
    void Float(QWidget* edit, float& value);                          // "%.6g"
    void FiniteDouble(QWidget* edit, double& value);                  // as Double

    // Shows message as the exchange's failure of edit.
    void Fail(QWidget* edit, const QString& message);

private:
    bool ReadInteger(QWidget* edit, int64_t* value, bool allowSign);
    template <class T>
    void RangedInteger(QWidget* edit, T& value, const char* notANumber);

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
// The same read without a width: the sign and the magnitude, with overflow set when the
// magnitude passes 2^64 - 1.
bool ScanWideInteger(const QString& text, bool* negative, uint64_t* magnitude, bool* overflow);
// "%lf"-style prefix read; false when the text does not start with a number.
bool ScanDouble(const QString& text, double* value);
