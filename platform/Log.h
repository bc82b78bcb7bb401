#pragma once
#include <QLoggingCategory>

#include <functional>
#include <string>
#include <vector>

namespace q27 {

// Diagnostics under the product identifier with a category ("kit"), at info and error level.
// Messages are printf-style; they go to Qt's logging (stderr or the journal). Errors show by default;
// info lines only when Qt's logging rules turn them on (QT_LOGGING_RULES="<product id>.*.info=true").
class Logger {
public:
    explicit Logger(const char* category);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const QLoggingCategory& category() const { return category_; }

private:
    QByteArray name_;
    QLoggingCategory category_;
};

// The "kit" logger, under which the unit, its kit files and the program's stored files report.
const Logger& kitLog();

// Captures every line logged while it lives, from any thread (for tests).
class LogCapture {
public:
    struct Line {
        std::string category; // "kit"
        bool error;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    std::vector<std::string> texts() const; // the texts alone, in order
    bool contains(const std::string& text) const;
};

} // namespace q27
