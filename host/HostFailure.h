#pragma once
#include "host/NativePath.h"

#include <QString>

#include <cstring>
#include <stdexcept>

namespace q27::host {

// A failure the program reports with one line on stderr and exit status 1.
struct HostFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit HostFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text of an errno value ("File too large").
inline QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// "cannot write OUT: reason", for a file the program writes.
inline HostFailure cannotWrite(const NativePath& path, const QString& reason) {
    return HostFailure(QStringLiteral("cannot write %1: %2").arg(path.shown(), reason));
}

} // namespace q27::host
