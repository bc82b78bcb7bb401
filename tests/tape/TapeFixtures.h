#pragma once
#include "Q27AU/tape/PreviewPlayer.h"
#include "tests/support/Wait.h"
// Shared by the tape's tests: reading WAV files back, a disk that fills up, waiting for the event
// loop, a preview player that only records, and small folder helpers (with readAll and writeAll of
// the model's tests).
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace q27::test {

struct WavContents {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;
};

// The samples of a stereo file as 16-bit integers; nothing when libsndfile cannot read it.
inline std::optional<WavContents> readWav(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return std::nullopt;
    WavContents out{info.format, info.channels, info.samplerate, {}, {}};
    if (info.channels == 2) {
        std::vector<std::int16_t> frames(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
        for (sf_count_t i = 0; i < read; ++i) {
            out.left.push_back(frames[2 * static_cast<std::size_t>(i)]);
            out.right.push_back(frames[2 * static_cast<std::size_t>(i) + 1]);
        }
    }
    sf_close(file);
    return out;
}

// The tape's 16-bit samples behind a window of floats (s / 32767).
inline std::vector<std::int16_t> tapeSamples(const std::vector<float>& floats) {
    std::vector<std::int16_t> out;
    for (const float f : floats)
        out.push_back(static_cast<std::int16_t>(std::lrint(f * 32767.0f)));
    return out;
}

// A disk that is full after `bytes` bytes of any one file: writes past it fail with "File too large".
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limited{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// A player that only records what is done to it in `log`: "play <path>", "stop <path> (file there)"
// or "(file gone)", "gone <path>".
struct FakePlayer : PreviewPlayer {
    QString path;
    bool playing = false;
    std::vector<QString>* log;
    FakePlayer(QString p, std::vector<QString>* l) : path(std::move(p)), log(l) {}
    ~FakePlayer() override { log->push_back("gone " + path); }
    void play() override {
        playing = true;
        log->push_back("play " + path);
    }
    void stop() override {
        playing = false;
        log->push_back(
            QString("stop %1 (%2)").arg(path, QFileInfo::exists(path) ? "file there" : "file gone"));
    }
    bool isPlaying() const override { return playing; }
    const QString& url() const override { return path; }
};

// The names in a folder, hidden ones too, sorted.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace q27::test
