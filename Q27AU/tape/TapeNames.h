#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace q27 {

// The stamp in every take, print and session name: "yyMMdd-HHmmss" in local time, ASCII digits and
// the Gregorian calendar whatever the user's locale, so names sort and read the same everywhere.
QString tapeDateStamp(const QDateTime& date);

// "<app> <NAME> [<bpm>BPM] <stamp>": the name upper-cased and kept to letters, marks, numbers, spaces
// and tabs (everything else, newlines included, goes without a trace), trimmed, "TAKE" when nothing
// is left. Any thread.
QString tapePrintName(const QString& app, const QString& name, std::optional<std::int64_t> bpm,
                      const QDateTime& date);

// A tempo to the nearest whole number, halves away from zero; nothing when it is not a number.
std::optional<std::int64_t> roundedTempo(double bpm);

} // namespace q27
