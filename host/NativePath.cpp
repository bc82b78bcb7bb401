/*
 * Carries path bytes that are not UTF-8 through a QString and back, and gives Qt's file functions
 * a name that reaches such a path. Both start from the round-trip test in fitsQString(): bytes
 * that pass are decoded as they are, the rest are escaped or pinned by a descriptor.
 */
#include "host/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace q27::host {

namespace {

constexpr char16_t kFirstEscape = 0xDC80; // byte 0x80; 0xFF is 0xDCFF

bool isEscape(QChar c) {
    return c.unicode() >= kFirstEscape && c.unicode() <= kFirstEscape + 0x7F;
}

} // namespace

QString argumentText(const char* argument) {
    const QByteArray bytes(argument);
    const NativePath path{bytes};
    if (path.fitsQString()) return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Byte 0xE9 becomes 0xDC80 + 0x69 = U+DCE9.
        text.append(value < 0x80 ? QChar(value) : QChar(char16_t(kFirstEscape + (value - 0x80))));
    }
    return text;
}

QByteArray argumentBytes(const QString& text) {
    // One escape means argumentText() went byte by byte, so the other characters are ASCII and fit
    // a char.
    if (!std::any_of(text.begin(), text.end(), isEscape)) return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(isEscape(c) ? char(c.unicode() - kFirstEscape + 0x80) : char(c.unicode()));
    return bytes;
}

QtPath::QtPath(const NativePath& path) {
    if (path.fitsQString()) {
        path_ = QString::fromUtf8(path.bytes);
        return;
    }
    pin_ = ::open(path.bytes.constData(), O_PATH | O_CLOEXEC);
    if (pin_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // This name works only while pin_ is open, so the QtPath must outlive its use.
    path_ = QStringLiteral("/proc/self/fd/%1").arg(pin_);
}

QtPath::~QtPath() {
    if (pin_ >= 0) ::close(pin_);
}

} // namespace q27::host
