/*
 * Text helpers that lean on Qt and ICU for Unicode rules: counting and cutting by grapheme,
 * ordering names, classifying characters and formatting numbers.
 */
#include "platform/Text.h"

#include <QCollator>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

#include <cstdio>

namespace q27::text {

int graphemeCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    // The finder starts at 0 and answers -1 past the end, so each positive answer closes one
    // cluster and an empty string counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString& s, int count) {
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        // With fewer clusters than asked for, end stays at the last boundary and the whole string
        // is returned.
        if (next < 0) break;
        end = next;
    }
    return s.left(end);
}

bool naturalLess(const QString& a, const QString& b) {
    // Built once per thread, so no collator is shared between threads. With numeric mode "take2"
    // sorts before "take10".
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

QString uppercased(const QString& s) {
    return s.toUpper();
}

QString printed(const char* format, double value) {
    // Longer output is cut to 63 bytes; the format must consume exactly one double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

bool isLetterMarkOrNumber(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace q27::text
