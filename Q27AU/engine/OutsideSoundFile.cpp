#include "Q27AU/engine/OutsideSoundFile.h"

#include "platform/OutsideFile.h"

namespace q27 {

namespace {

QString describe(OutsideFileStatus status) {
    switch (status) {
    case OutsideFileStatus::Missing:
        return QStringLiteral("no such file");
    case OutsideFileStatus::NotRegular:
        return QStringLiteral("not a regular file");
    case OutsideFileStatus::TooLarge:
        return QStringLiteral("the file is too large");
    case OutsideFileStatus::Unreadable:
    case OutsideFileStatus::Opened:
        break;
    }
    return QStringLiteral("the file cannot be read");
}

} // namespace

OutsideSoundFile OutsideSoundFile::open(const QString& path) {
    OutsideSoundFile sound;
    OutsideFile file = OutsideFile::open(path, outside_file_limit::kSample);
    if (!file.isOpen()) {
        sound.reason_ = describe(file.status());
        return sound;
    }
    sound.handle_.reset(sf_open_fd(file.release(), SFM_READ, &sound.info_, SF_TRUE));
    if (!sound.handle_) sound.reason_ = QStringLiteral("not an audio file (%1)").arg(sf_strerror(nullptr));
    return sound;
}

QString unusableSampleReason(const QString& path) {
    const OutsideSoundFile sound = OutsideSoundFile::open(path);
    if (!sound.isOpen()) return sound.reason();
    if (sound.info().frames <= 0 || sound.info().channels <= 0 || sound.info().samplerate <= 0)
        return QStringLiteral("the file holds no audio");
    return {};
}

} // namespace q27
