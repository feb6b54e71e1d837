#pragma once
// The frame-time arithmetic of the cine dialogs: frame time in milliseconds and frames per
// second, each the other's 1000 / x rounded to two decimals, exchanged as "%.2f" texts in the
// C locale whatever the user's locale.
#include <QByteArray>
#include <QString>

namespace vlcine {

// x formatted with two decimals and read back.
double TwoDecimals(double x);
// int(1000 / x x 100 + 0.5) / 100 when x is above 0, else 0.
double Reciprocal(double x);
// "%.2f" in the C locale.
QString Text(double x);
// The number of a typed text (C locale, surrounding spaces allowed); false when it is none.
bool Read(const QString& text, double& value);
// The frame time as a DICOM DS value: "%.2f" in the C locale, fewer decimals or an exponent
// where that would pass the 16 characters a DS holds; empty for infinity and NaN.
QByteArray DecimalString(double ms);

}  // namespace vlcine
