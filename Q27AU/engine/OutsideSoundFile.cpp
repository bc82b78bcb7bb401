/*
 * Opens a sound file in two steps, first as an outside file and then by descriptor in libsndfile,
 * keeping the first refusal as text.
 */
#include "Q27AU/engine/OutsideSoundFile.h"

#include "Q27AU/engine/AudioLoading.h"
#include "platform/OutsideFile.h"

namespace q27 {

OutsideSoundFile OutsideSoundFile::open(const QString& path) {
    OutsideSoundFile sound;
    OutsideFile file = OutsideFile::open(path, outside_file_limit::kSample);
    if (!file.isOpen()) {
        sound.reason_ = file.reason().mid(path.size() + 2); // as a kit's file is refused, without the path
        return sound;
    }
    // SF_TRUE hands the released descriptor to libsndfile, so sf_close closes it too.
    sound.handle_.reset(sf_open_fd(file.release(), SFM_READ, &sound.info_, SF_TRUE));
    // With no handle, the error of the failed open is read through a null one.
    if (!sound.handle_) sound.reason_ = QStringLiteral("not an audio file (%1)").arg(sf_strerror(nullptr));
    return sound;
}

QString unusableSampleReason(const QString& path) {
    const OutsideSoundFile sound = OutsideSoundFile::open(path);
    if (!sound.isOpen()) return sound.reason();
    return unloadableReason(sound.info());
}

} // namespace q27
