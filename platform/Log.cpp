#include "platform/Log.h"

#include "platform/Paths.h"

#include <QString>

#include <algorithm>
#include <cstdarg>
#include <mutex>

namespace q27 {
namespace {

struct Captures {
    std::mutex mutex;
    std::vector<std::pair<const LogCapture*, std::vector<LogCapture::Line>>> active;
};
Captures& captures() {
    static Captures c;
    return c;
}

std::string shortCategory(const QByteArray& fullName) {
    const auto dot = fullName.lastIndexOf('.');
    return fullName.mid(dot + 1).toStdString();
}

void emitLine(const Logger& logger, bool error, const char* format, va_list args) {
    const QString text = QString::vasprintf(format, args);
    {
        auto& c = captures();
        std::lock_guard lock(c.mutex);
        for (auto& [owner, lines] : c.active)
            lines.push_back({shortCategory(logger.category().categoryName()), error, text.toStdString()});
    }
    // The printf form: the stream form makes a QTextStream, which gives the logging thread Qt's thread
    // data, and the engine's threads log.
    if (error)
        qCCritical(logger.category(), "%s", qUtf8Printable(text));
    else
        qCInfo(logger.category(), "%s", qUtf8Printable(text));
}

} // namespace

// The full category name is "<product id>.<category>", as the unified log shows subsystem and category.
// Info lines are routine (every launch, every JACK rejoin, every plug-in host logs some), so they are
// off until asked for: rules such as QT_LOGGING_RULES="<product id>.kit.info=true" override this
// default, which only sets where a category starts.
Logger::Logger(const char* category)
    : name_((paths::productId() + "." + category).toUtf8()), category_(name_.constData(), QtWarningMsg) {}

void Logger::info(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    emitLine(*this, false, format, args);
    va_end(args);
}

void Logger::error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    emitLine(*this, true, format, args);
    va_end(args);
}

const Logger& kitLog() {
    static const Logger logger("kit");
    return logger;
}

LogCapture::LogCapture() {
    auto& c = captures();
    std::lock_guard lock(c.mutex);
    c.active.push_back({this, {}});
}

LogCapture::~LogCapture() {
    auto& c = captures();
    std::lock_guard lock(c.mutex);
    std::erase_if(c.active, [this](const auto& entry) { return entry.first == this; });
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    auto& c = captures();
    std::lock_guard lock(c.mutex);
    for (const auto& [owner, lines] : c.active)
        if (owner == this) return lines;
    return {};
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines())
        out.push_back(line.text);
    return out;
}

bool LogCapture::contains(const std::string& text) const {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
}

} // namespace q27
