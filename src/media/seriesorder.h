#pragma once
// The order in which the series picker lists open documents: by the acquisition time of each
// document's current frame, when every document has one.
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// The sort key of an acquisition time text: every "." and ":" removed, then read as a plain
// decimal number (0 when the text does not start with one); none for an empty text. So
// "09:30:00" is 93000 and "101500.25" is 10150025: a fraction weighs as more digits.
std::optional<double> AcquisitionTimeKey(const QString& time);

// The new order of rows given their keys (entry i the row that goes to position i). Only when
// every row has a key are the rows sorted ascending, by an exchange sort: for each position p,
// every later position whose key is below the key at p is exchanged with p at once, so equal
// keys may change places (5, 3, 5, 1 gives the rows 3, 1, 2, 0). Otherwise the order stays.
std::vector<std::size_t> AcquisitionTimeOrder(const std::vector<std::optional<double>>& keys);
