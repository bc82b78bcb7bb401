#pragma once
#include <QString>

namespace q27::text {

// User-perceived characters (grapheme clusters).
int graphemeCount(const QString& s);
QString graphemePrefix(const QString& s, int count);

// The order a file browser shows: numbers compare by value, case is ignored.
bool naturalLess(const QString& a, const QString& b);

// True for any character with a Unicode numeric value (digits, ideographic numerals, fractions ...).
bool isNumeric(char32_t c);

// True for letters, combining marks and numbers of any script: what names keep when they are cleaned.
bool isLetterMarkOrNumber(char32_t c);

// Full upper-case mapping ("ß" -> "SS").
QString uppercased(const QString& s);

// One number through a C printf format, with printf's own rounding (halves to even), which the
// readouts follow: "%.0f%%" of 12.5 reads "12%" (QString::asprintf would round it up).
QString printed(const char* format, double value);

} // namespace q27::text
