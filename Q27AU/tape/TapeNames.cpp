#include "Q27AU/tape/TapeNames.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace q27 {

namespace {

bool isNameSpace(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool keptInName(char32_t c) {
    return text::isLetterMarkOrNumber(c) || isNameSpace(c);
}

// Per code point, so characters beyond the Basic Multilingual Plane are judged whole.
QString cleanedName(const QString& name) {
    std::u32string kept;
    for (const uint c : text::uppercased(name).toUcs4())
        if (keptInName(c)) kept.push_back(c);
    // Trim by the same spaces the name keeps.
    std::size_t first = 0;
    std::size_t last = kept.size();
    while (first < last && isNameSpace(kept[first]))
        ++first;
    while (last > first && isNameSpace(kept[last - 1]))
        --last;
    return QString::fromUcs4(kept.data() + first, static_cast<qsizetype>(last - first));
}

} // namespace

QString tapeDateStamp(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("yyMMdd-HHmmss"));
}

QString tapePrintName(const QString& app, const QString& name, std::optional<std::int64_t> bpm,
                      const QDateTime& date) {
    const QString cleaned = cleanedName(name);
    QString out = app + ' ' + (cleaned.isEmpty() ? QStringLiteral("TAKE") : cleaned);
    if (bpm) out += ' ' + QString::number(*bpm) + QStringLiteral("BPM");
    return out + ' ' + tapeDateStamp(date);
}

std::optional<std::int64_t> roundedTempo(double bpm) {
    // Beyond ±2^53 every double is whole already; clamping there keeps lround in range.
    if (!std::isfinite(bpm)) return std::nullopt;
    return static_cast<std::int64_t>(std::lround(std::clamp(bpm, -0x1p53, 0x1p53)));
}

} // namespace q27
