#include "platform/Notifications.h"

#include "platform/Dispatch.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace q27 {
namespace {

std::optional<QString> notifyDir() {
    const std::optional<QString> runtime = paths::runtimeDir();
    if (!runtime) return std::nullopt;
    return *runtime + "/q27-notify";
}

bool validName(const QString& name) {
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// One inotify watch on the notification folder, with its own thread. A post, and a `touch`, open
// the file and close it again: that close (or a file renamed into place) is the one event per post.
// A batch of events for our name becomes one delivery.
class InotifyObservation : public NotificationToken {
public:
    InotifyObservation(const QString& name, std::function<void()> callback)
        : name_(name.toStdString()), callback_(std::make_shared<std::function<void()>>(std::move(callback))) {
        const std::optional<QString> dir = notifyDir();
        if (!dir || !QDir().mkpath(*dir)) return;
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (inotify_ < 0 || stop_ < 0) return;
        if (inotify_add_watch(inotify_, QFile::encodeName(*dir).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) <
            0)
            return;
        thread_ =
            std::thread(&InotifyObservation::run, name_, callback_, inotify_, stop_, detachedFromCallback_);
        pthread_setname_np(thread_.native_handle(), "q27.notify");
    }

    ~InotifyObservation() override {
        if (stop_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
        }
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                // Destroyed from its own callback: the loop sees the stop and ends; nothing of ours
                // is touched after the callback returns, so the thread may outlive us.
                detachedFromCallback_->store(true);
                thread_.detach();
                return; // the thread closes the descriptors
            }
            thread_.join();
        }
        closeDescriptors(inotify_, stop_);
    }

private:
    static void closeDescriptors(int a, int b) {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }

    // Runs on the watcher thread with its own copies, so it may outlive the token (see the destructor).
    static void run(std::string name, std::shared_ptr<std::function<void()>> callback, int inotifyFd,
                    int stopFd, std::shared_ptr<std::atomic<bool>> detached) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            bool matched = false;
            for (;;) {
                const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t off = 0; off < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                    if (event->len > 0 && name == event->name) matched = true;
                    off += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (matched) {
                (*callback)();
                if (detached->load()) {
                    closeDescriptors(inotifyFd, stopFd);
                    return;
                }
            }
        }
        if (detached->load()) closeDescriptors(inotifyFd, stopFd);
    }

    std::string name_;
    std::shared_ptr<std::function<void()>> callback_;
    int inotify_ = -1;
    int stop_ = -1;
    std::shared_ptr<std::atomic<bool>> detachedFromCallback_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

// --- in-process registry

struct Registry {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::multimap<QString, std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> observers;
};
Registry& registry() {
    static Registry r;
    return r;
}

class RegistryToken : public NotificationToken {
public:
    explicit RegistryToken(std::uint64_t id) : id_(id) {}
    ~RegistryToken() override {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.observers, [this](const auto& entry) { return entry.second.first == id_; });
    }

private:
    std::uint64_t id_;
};

} // namespace

namespace crossprocess {

void post(const QString& name) {
    if (!validName(name)) return;
    const std::optional<QString> dir = notifyDir();
    if (!dir) return;
    QDir().mkpath(*dir);
    const QByteArray path = QFile::encodeName(*dir + "/" + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::futimens(fd, nullptr); // a touch: observers see the change even when the file already existed
    ::close(fd);
}

std::unique_ptr<NotificationToken> observe(const QString& name, std::function<void()> callback) {
    if (!validName(name)) return std::make_unique<NotificationToken>();
    return std::make_unique<InotifyObservation>(name, std::move(callback));
}

} // namespace crossprocess

namespace inprocess {

void post(const QString& name) {
    postToMain([name] {
        std::vector<std::shared_ptr<std::function<void()>>> targets;
        {
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            auto [first, last] = r.observers.equal_range(name);
            for (auto it = first; it != last; ++it)
                targets.push_back(it->second.second);
        }
        for (const auto& target : targets)
            (*target)();
    });
}

std::unique_ptr<NotificationToken> observe(const QString& name, std::function<void()> callback) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const std::uint64_t id = r.next++;
    r.observers.emplace(name,
                        std::make_pair(id, std::make_shared<std::function<void()>>(std::move(callback))));
    return std::make_unique<RegistryToken>(id);
}

} // namespace inprocess
} // namespace q27
