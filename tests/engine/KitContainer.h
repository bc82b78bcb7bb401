#pragma once
// A fresh app-group container for one test: the app-groups folder is pointed at a temporary folder
// for the container's lifetime, and the product's group folder is made inside it.
#include "Q27AU/engine/Q27AUShared.h"
#include "platform/Paths.h"
#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

namespace q27::test {

// kit.json of a companion kit with one pad: "hit.wav" on pad 0 at `pitch` semitones.
inline std::string oneHitKitJson(const std::string& name, int revision, int pitch = 0) {
    return R"({"name": ")" + name + R"(", "revision": )" + std::to_string(revision) +
           R"(, "pads": [{"pad": 0, "file": "hit.wav", "name": "HIT", "volume": 1, "pitch": )" +
           std::to_string(pitch) + R"(, "speed": 1, "attack": 0, "release": 0, "loop": false,
           "gate": false, "reverse": false, "start": 0, "end": 1}]})";
}

class KitContainer {
public:
    explicit KitContainer(bool withGroupFolder = true) : previous_(qgetenv("Q27_APP_GROUPS_DIR")) {
        qputenv("Q27_APP_GROUPS_DIR", root_.path().toLocal8Bit());
        if (withGroupFolder) QDir(root_.path()).mkpath(paths::appGroupId() + "/AUKit/samples");
    }
    ~KitContainer() { qputenv("Q27_APP_GROUPS_DIR", previous_); }
    KitContainer(const KitContainer&) = delete;
    KitContainer& operator=(const KitContainer&) = delete;

    QString path() const { return root_.path() + "/" + paths::appGroupId(); }
    QString samples() const { return path() + "/AUKit/samples/"; }

    // Replaces kit.json by a rename, as a careful writer would.
    void writeKit(const std::string& json) const {
        const QString target = path() + "/AUKit/kit.json";
        QFile file(target + ".tmp");
        file.open(QIODevice::WriteOnly);
        file.write(json.data(), static_cast<qint64>(json.size()));
        file.close();
        QFile::remove(target);
        QFile::rename(target + ".tmp", target);
    }

    // A stereo 48 kHz sample of `frames` frames of a constant level, under samples/.
    void writeSample(const QString& relative, std::size_t frames, float level = 0.5f) const {
        const QString file = samples() + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        const std::vector<float> channel(frames, level);
        writeAudioFile(file, {channel, channel}, 48000);
    }

private:
    QTemporaryDir root_;
    QByteArray previous_;
};

} // namespace q27::test
