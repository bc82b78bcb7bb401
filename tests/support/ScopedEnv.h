/*
 * Overrides an environment variable of the process while an object lives, then restores the
 * earlier state.
 */
#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace q27::test {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the string must outlive this object.
    const char* name_;
    QByteArray old_;
    // Tells a variable that was unset from one that was empty.
    bool had_;
};

} // namespace q27::test
