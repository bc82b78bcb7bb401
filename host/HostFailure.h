#pragma once
#include <QString>

#include <stdexcept>

namespace q27::host {

// A failure the program reports with one line on stderr and exit status 1.
struct HostFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit HostFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace q27::host
