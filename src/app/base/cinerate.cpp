/*
 * Converts cine rates to text and back independently of the user's locale, with the rounding built
 * on those texts.
 */
#include "app/base/cinerate.h"

#include <QLocale>
#include <cmath>

namespace vlcine {

double TwoDecimals(double x)
{
    double v = x;
    Read(Text(x), v);
    return v;
}

double Reciprocal(double x)
{
    return x > 0 ? static_cast<int>(1000.0 / x * 100.0 + 0.5) / 100.0 : 0.0;
}

QString Text(double x)
{
    return QString::number(x, 'f', 2);   // QString::number ignores the locale
}

bool Read(const QString& text, double& value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // A failed read leaves value untouched; the dialogs rely on that.
    if (ok) value = v;
    return ok;
}

QByteArray DecimalString(double ms)
{
    constexpr qsizetype kMaxLength = 16;
    if (!std::isfinite(ms))
        return QByteArray();
    QByteArray text;
    // Example: 12345678901234.5 takes 17 characters with two decimals and 16 with one, so one is
    // used.
    for (int decimals = 2; decimals >= 0; --decimals)
        if ((text = QByteArray::number(ms, 'f', decimals)).size() <= kMaxLength)
            return text;
    for (int digits = 10; digits >= 0; --digits)
        if ((text = QByteArray::number(ms, 'e', digits)).size() <= kMaxLength)
            return text;
    return text;
}

}  // namespace vlcine
