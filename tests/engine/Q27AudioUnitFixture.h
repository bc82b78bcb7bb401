#pragma once
// Helpers for the tests of the unit: a unit as the factory makes it, a recorder of its installs, and
// kit folders of small generated audio files.
#include "Q27AU/engine/Q27AudioUnit.h"
#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace q27::test {

inline std::shared_ptr<Q27AudioUnit> makeUnit() {
    return Q27AudioUnit::create({.componentType = fourCharCode("aumu")}).unit;
}

// Records every table the unit installs, from whichever thread installs it.
class Installs {
public:
    explicit Installs(Q27AudioUnit& unit) {
        unit.setOnTableChanged([shared = shared_](std::shared_ptr<const PadTable> table) {
            std::lock_guard lock(shared->mutex);
            shared->names.push_back(table->name);
            shared->changed.notify_all();
        });
    }

    // Waits until `count` tables in all have been installed.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, limit, [&] { return shared_->names.size() >= count; });
    }
    // Waits until the latest install is a table of that name.
    bool waitForLast(const std::string& name,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(
            lock, limit, [&] { return !shared_->names.empty() && shared_->names.back() == name; });
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->names;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> names;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Renders one call into buffers of the host's own and answers the left channel.
inline std::vector<float> renderLeft(Q27AudioUnit& unit, AUAudioFrameCount frames) {
    std::vector<float> left(frames), right(frames);
    AudioBufferList list{.mNumberBuffers = 2};
    list.mBuffers[0] = {1, static_cast<std::uint32_t>(frames * sizeof(float)), left.data()};
    list.mBuffers[1] = {1, static_cast<std::uint32_t>(frames * sizeof(float)), right.data()};
    unit.renderBlock()(nullptr, nullptr, frames, 0, &list, nullptr, nullptr);
    return left;
}

// A kit folder's file: its name and the constant level of its one-channel samples.
struct KitFile {
    QString name;
    float level = 0.5f;
};

// Writes each file of `files` into `folder` as 64 frames of audio in the format its extension
// names; any other extension gets a line of text.
inline void writeKitFolder(const QString& folder, const std::vector<KitFile>& files) {
    QDir().mkpath(folder);
    for (const KitFile& file : files) {
        const QString path = folder + "/" + file.name;
        const QString extension = QFileInfo(file.name).suffix().toLower();
        const std::vector<float> samples(64, file.level);
        if (extension == "wav")
            writeAudioFile(path, {samples}, 48000, AudioFileType::wav);
        else if (extension == "aif" || extension == "aiff")
            writeAudioFile(path, {samples}, 48000, AudioFileType::aiff);
        else if (extension == "caf")
            writeAudioFile(path, {samples}, 48000, AudioFileType::caf);
        else {
            QFile text(path);
            text.open(QIODevice::WriteOnly);
            text.write("not audio\n");
        }
    }
}

// Loads a folder under a name no other kit has and waits for its install; the load queue is serial,
// so every load asked for before this one has then run.
inline bool loadAndWait(Q27AudioUnit& unit, const Installs& installs, const QString& folder,
                        const QString& name) {
    unit.loadKit(folder, name);
    return installs.waitForLast(name.toStdString());
}

} // namespace q27::test
