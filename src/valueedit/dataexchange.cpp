#include "valueedit/dataexchange.h"

#include "platform/numbertext.h"
#include "ui/uishell.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

QString EditText(const QWidget* edit)
{
    if (auto* line = qobject_cast<const QLineEdit*>(edit))
        return line->text();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(edit))
        return text->toPlainText();
    return QString();
}

void SetEditText(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->setPlainText(text);
}

void SelectAndFocus(QWidget* edit)
{
    if (!edit)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
        line->setCursorPosition(int(line->text().size()));
        line->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        plain->selectAll();
        plain->ensureCursorVisible();
    }
    edit->setFocus(Qt::OtherFocusReason);
}

namespace {
bool IsScanSpace(QChar ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }
}  // namespace

bool ScanInteger(const QString& text, int64_t* value, bool allowSign)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsScanSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (allowSign && i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype first = i;
    int64_t magnitude = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        magnitude = std::min<int64_t>(0xFFFFFFFFll, magnitude * 10 + (text.at(i).unicode() - '0'));
    if (i == first)
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

bool ScanDouble(const QString& text, double* value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    const bool isDigit = *digits >= '0' && *digits <= '9';
    if (!isDigit && !(*digits == '.' && digits[1] >= '0' && digits[1] <= '9'))
        return false;
    *value = ReadDecimalDouble(p);
    return true;
}

void MCDataExchange::Fail(QWidget* edit, const QString& message)
{
    if (m_bFailed)
        return;
    m_bFailed = true;
    UiShell().ShowWarning(m_pDialog, message);
    SelectAndFocus(edit);
}

void MCDataExchange::Text(QWidget* edit, QString& value, int maxChars)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, value);
        return;
    }
    value = EditText(edit);
    if (maxChars > 0 && value.size() > maxChars)
        Fail(edit, QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
}

bool MCDataExchange::ReadInteger(QWidget* edit, int64_t* value, bool allowSign)
{
    return !m_bFailed && ScanInteger(EditText(edit), value, allowSign);
}

void MCDataExchange::Int(QWidget* edit, int32_t& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value));
        return;
    }
    int64_t v = 0;
    if (!ReadInteger(edit, &v, true))
        return Fail(edit, QStringLiteral("Enter an integer."));
    value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void MCDataExchange::IntRange(QWidget* edit, int32_t& value, int32_t min, int32_t max)
{
    Int(edit, value);
    if (m_bSave && !m_bFailed && (value < min || value > max))
        Fail(edit, QStringLiteral("Enter an integer between %1 and %2.").arg(min).arg(max));
}

void MCDataExchange::Short(QWidget* edit, int16_t& value)
{
    int32_t v = value;
    Int(edit, v);
    if (m_bSave && !m_bFailed)
        value = static_cast<int16_t>(v);   // "%hd" keeps the low 16 bits
}

void MCDataExchange::UInt(QWidget* edit, uint32_t& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value));
        return;
    }
    int64_t v = 0;
    if (!ReadInteger(edit, &v, true))
        return Fail(edit, QStringLiteral("Enter a positive integer."));
    value = static_cast<uint32_t>(v);   // "%u" takes "-1" as 4294967295
}

void MCDataExchange::Double(QWidget* edit, double& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value, 'g', 15));
        return;
    }
    double v = 0.0;
    if (!ScanDouble(EditText(edit), &v))
        return Fail(edit, QStringLiteral("Enter a number."));
    value = v;
}

void MCDataExchange::Float(QWidget* edit, float& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(double(value), 'g', 6));
        return;
    }
    double v = 0.0;
    if (!ScanDouble(EditText(edit), &v))
        return Fail(edit, QStringLiteral("Enter a number."));
    value = static_cast<float>(v);
}
