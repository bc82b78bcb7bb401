#include "tests/host/HostTestSupport.h"

#include <QFile>
#include <QProcess>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <thread>

namespace q27::test {

void limitChild(QProcess& process, std::vector<ResourceLimit> limits) {
    process.setChildProcessModifier([limits = std::move(limits)] {
        for (const ResourceLimit& limit : limits) {
            const rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
            ::setrlimit(static_cast<__rlimit_resource_t>(limit.resource), &value);
        }
    });
}

ProgramRun runQ27(const QStringList& arguments, const QProcessEnvironment& extra, int seconds,
                  const std::vector<ResourceLimit>& limits) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    if (!limits.empty()) limitChild(process, limits);
    process.start(QStringLiteral(Q27_BINARY), arguments);
    ProgramRun run;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

std::optional<StereoAudio> readAudioFile(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return std::nullopt;
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read != info.frames || info.channels != 2) return std::nullopt;
    StereoAudio audio;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        audio.left.push_back(interleaved[static_cast<std::size_t>(2 * i)]);
        audio.right.push_back(interleaved[static_cast<std::size_t>(2 * i + 1)]);
    }
    return audio;
}

std::optional<std::size_t> firstSound(const std::vector<float>& samples, std::size_t from, float threshold) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold) return i;
    return std::nullopt;
}

std::optional<std::size_t> lastSound(const std::vector<float>& samples, float threshold) {
    for (std::size_t i = samples.size(); i-- > 0;)
        if (std::abs(samples[i]) > threshold) return i;
    return std::nullopt;
}

float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        p = std::max(p, std::abs(samples[i]));
    return p;
}

double frequency(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to) {
    std::optional<double> first, last;
    int crossings = 0;
    for (std::size_t i = from + 1; i < std::min(to, samples.size()); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (!first) first = at;
            last = at;
            ++crossings;
        }
    if (crossings < 2) return 0;
    return (crossings - 1) * sampleRate / (*last - *first);
}

} // namespace q27::test
