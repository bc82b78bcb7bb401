#pragma once
// Stand-ins for the sample editor's file readers and thread pool, so a test decides when each
// background job runs and sees what it was asked to read.
#include "Q27AU/editor/WaveformJobs.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace q27::test {

// Holds the tasks handed to it until the test runs them, on the test's thread.
class QueuedExecutor {
public:
    WaveformJobs::Executor executor() {
        return [this](Task task) { tasks_.push_back(std::move(task)); };
    }
    std::size_t waiting() const { return tasks_.size(); }
    // Runs what waits now (not what those tasks queue); answers how many ran.
    std::size_t runAll() {
        auto now = std::move(tasks_);
        tasks_.clear();
        for (Task& task : now)
            task();
        return now.size();
    }

private:
    std::vector<Task> tasks_;
};

// Answers `count` copies of a file's level and remembers each request. Any thread.
class FakeReaders {
public:
    struct Request {
        QString url;
        std::int64_t count;
        double from, to;
    };

    explicit FakeReaders(float level = 0.5f, double seconds = 2.5) : level_(level), seconds_(seconds) {}

    WaveformJobs::Readers readers() {
        return {[this](const QString& url, std::int64_t count, double from, double to) {
                    std::lock_guard lock(mutex_);
                    requests_.push_back({url, count, from, to});
                    const auto level = levels_.find(url);
                    return std::vector<float>(std::size_t(count),
                                              level == levels_.end() ? level_ : level->second);
                },
                [this](const QString&) { return seconds_; }};
    }
    // What that file's peaks read from now on.
    void setLevel(const QString& url, float level) {
        std::lock_guard lock(mutex_);
        levels_[url] = level;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::map<QString, float> levels_;
    float level_;
    double seconds_;
};

} // namespace q27::test
