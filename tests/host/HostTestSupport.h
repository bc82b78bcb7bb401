#pragma once
// Running the q27 program from tests, and the files it reads and writes: Standard MIDI Files built
// from events at absolute ticks, WAV files read back whole, kit folders of constant or sine pads.
#include "tests/support/JackServer.h"
#include "tests/support/MidiFileBuilder.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace q27::test {

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// A limit set on the program before it starts (setrlimit's resource and its soft and hard value).
struct ResourceLimit {
    int resource;
    std::uint64_t value;
};
// Sets each limit in the child, between fork and exec.
void limitChild(QProcess& process, std::vector<ResourceLimit> limits);

// Runs q27 with the arguments, the test's environment plus `extra`, and waits up to `seconds`.
ProgramRun runQ27(const QStringList& arguments, const QProcessEnvironment& extra = {}, int seconds = 120,
                  const std::vector<ResourceLimit>& limits = {});

struct StereoAudio {
    int sampleRate = 0;
    int format = 0; // libsndfile's SF_FORMAT_* bits
    std::vector<float> left, right;
};
// None when the file cannot be read.
std::optional<StereoAudio> readAudioFile(const QString& path);

// Index of the first sample whose magnitude is above `threshold`, searching from `from`; none if no sample
// is.
std::optional<std::size_t> firstSound(const std::vector<float>& samples, std::size_t from = 0,
                                      float threshold = 1e-6f);
// Index of the last such sample, none if there is none.
std::optional<std::size_t> lastSound(const std::vector<float>& samples, float threshold = 1e-6f);
float peak(const std::vector<float>& samples, std::size_t from, std::size_t to);
// Frequency from rising zero crossings over [from, to).
double frequency(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to);

} // namespace q27::test
