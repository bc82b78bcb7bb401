#pragma once
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace q27 {

// Why a file could not be written, in the system's words ("No space left on device"); empty when it
// was written.
using WriteError = std::optional<QString>;

// The system's words for an errno value.
QString systemErrorText(int error);

// Writes `bytes` as the whole content of `path` in plain writes, replacing what is there. Any thread.
WriteError writeWholeFile(const QString& path, QByteArrayView bytes);

} // namespace q27
