#pragma once
#include <QByteArray>
#include <QString>

namespace q27::host {

// A path as the file system's bytes. Linux names need not be UTF-8, and a QString would lose the
// bytes of one that is not, so paths from the command line stay bytes until a file is opened.
struct NativePath {
    QByteArray bytes;

    bool empty() const { return bytes.isEmpty(); }
    // For messages only: bytes that are not UTF-8 show as replacement characters.
    QString shown() const { return QString::fromUtf8(bytes); }
    // Whether Qt's file functions reach this very path through a QString.
    bool fitsQString() const { return QString::fromUtf8(bytes).toUtf8() == bytes; }
};

// A command-line argument as a QString that keeps every byte: UTF-8 decodes as usual; an argument
// that is not UTF-8 carries each byte above 0x7F as a lone surrogate U+DC80-U+DCFF, which no decoded
// text contains.
QString argumentText(const char* argument);
// The bytes argumentText() was given.
QByteArray argumentBytes(const QString& text);

// A path Qt's file functions can open: the path itself when it fits a QString, otherwise
// /proc/self/fd/N of a descriptor pinning it (O_PATH opens nothing for reading, so a FIFO does not
// block). Empty when a path that does not fit cannot be pinned; error() then says why.
class QtPath {
public:
    explicit QtPath(const NativePath& path);
    ~QtPath();
    QtPath(const QtPath&) = delete;
    QtPath& operator=(const QtPath&) = delete;

    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

private:
    int pin_ = -1;
    QString path_;
    QString error_;
};

} // namespace q27::host
