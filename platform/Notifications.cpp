#include "platform/Notifications.h"

#include "platform/Dispatch.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

// One observer of either kind. Its lock is held while its callback runs, so that a token going on
// another thread waits for a delivery in flight, and one going inside its own callback may.
struct Observer {
    explicit Observer(std::function<void()> callback) : callback(std::move(callback)) {}

    void deliver() {
        std::lock_guard runningNow(running);
        if (!removed.load()) callback();
    }

    const std::function<void()> callback;
    std::atomic<bool> removed{false};
    std::recursive_mutex running;
};

template <class Key> struct Registry {
    std::mutex mutex;
    std::multimap<Key, std::shared_ptr<Observer>> observers; // guarded by mutex

    void add(const Key& key, std::shared_ptr<Observer> observer) {
        std::lock_guard lock(mutex);
        observers.emplace(key, std::move(observer));
    }
    void remove(const Observer& observer) {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [&](const auto& entry) { return entry.second.get() == &observer; });
    }
    // Calls each observer of `key` registered now, in the order they came, skipping one removed
    // meanwhile (by an earlier callback of the same delivery, say).
    void deliver(const Key& key) {
        std::vector<std::shared_ptr<Observer>> targets;
        {
            std::lock_guard lock(mutex);
            auto [first, last] = observers.equal_range(key);
            for (auto it = first; it != last; ++it)
                targets.push_back(it->second);
        }
        for (const auto& target : targets)
            target->deliver();
    }
};

class ObserverToken final : public NotificationToken {
public:
    ObserverToken(std::shared_ptr<Observer> observer, std::function<void(const Observer&)> forget,
                  std::shared_ptr<void> keepAlive)
        : keepAlive_(std::move(keepAlive)), observer_(std::move(observer)), forget_(std::move(forget)) {}

    ~ObserverToken() override {
        observer_->removed.store(true); // a delivery that has not reached it yet passes it by
        forget_(*observer_);
        std::lock_guard waitForDelivery(observer_->running);
    }

private:
    std::shared_ptr<void> keepAlive_; // what delivers to this observer; goes last
    std::shared_ptr<Observer> observer_;
    std::function<void(const Observer&)> forget_;
};

// --- cross-process: one inotify watch on the notification folder for every observer, read by the
// thread "q27.notify", which lives while any observer does. It polls the inotify descriptor and an
// eventfd that tells it to end. A post, and a `touch`, open the file and close it again: that close
// (or a file renamed into place) is the one event per post. The events of one read become one delivery
// per name, in the order they came.

using CrossProcessRegistry = Registry<std::string>;

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

class Watcher {
public:
    // The watcher in use, or a new one (absent when the folder cannot be watched).
    static std::shared_ptr<Watcher> shared() {
        static std::mutex mutex;
        static std::weak_ptr<Watcher> current;
        std::lock_guard lock(mutex);
        if (auto watcher = current.lock()) return watcher;
        const std::optional<QString> dir = notifyDir();
        if (!dir || !QDir().mkpath(*dir)) return nullptr;
        Descriptor events(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        Descriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!events || !stop ||
            inotify_add_watch(events.get(), QFile::encodeName(*dir).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
            return nullptr;
        auto watcher = std::make_shared<Watcher>(std::move(events), std::move(stop));
        current = watcher;
        return watcher;
    }

    // Takes the inotify descriptor, watched from now on (what happens in the folder before the thread
    // polls it waits in it), and the eventfd that ends the thread.
    Watcher(Descriptor events, Descriptor stop) : stop_(std::make_shared<const Descriptor>(std::move(stop))) {
        thread_ = std::thread([events = std::move(events), stop = stop_,
                               registry = std::weak_ptr<CrossProcessRegistry>(registry_)] {
            ::pthread_setname_np(::pthread_self(), "q27.notify");
            watch(events.get(), stop->get(), registry);
        });
    }

    ~Watcher() {
        const std::uint64_t one = 1;
        while (::write(stop_->get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach(); // released by the last observer's own callback: it ends on its own
        else
            thread_.join();
    }

    const std::shared_ptr<CrossProcessRegistry>& registry() const { return registry_; }

private:
    // The thread: delivers what the folder reports until the eventfd rings (or polling fails).
    static void watch(int events, int stop, const std::weak_ptr<CrossProcessRegistry>& registry) {
        for (;;) {
            pollfd fds[] = {{events, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) return; // the descriptor failed
            readEvents(events, registry);
        }
    }

    static void readEvents(int fd, const std::weak_ptr<CrossProcessRegistry>& weakRegistry) {
        alignas(inotify_event) char buffer[4096];
        std::vector<std::string> names; // in the order they came, each once
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                if (event->len > 0 && std::find(names.begin(), names.end(), event->name) == names.end())
                    names.emplace_back(event->name);
                off += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        // Held for the delivery: a callback may let the last observer, and with it the watcher, go.
        const std::shared_ptr<CrossProcessRegistry> registry = weakRegistry.lock();
        if (!registry) return;
        for (const std::string& name : names)
            registry->deliver(name);
    }

    std::shared_ptr<CrossProcessRegistry> registry_ = std::make_shared<CrossProcessRegistry>();
    std::shared_ptr<const Descriptor> stop_; // rung once, to end the thread; the thread holds it too
    std::thread thread_;
};

// --- in-process

Registry<QString>& inProcessRegistry() {
    static Registry<QString> registry;
    return registry;
}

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
    std::shared_ptr<Watcher> watcher = Watcher::shared();
    if (!watcher) return std::make_unique<NotificationToken>();
    auto observer = std::make_shared<Observer>(std::move(callback));
    const std::shared_ptr<CrossProcessRegistry> registry = watcher->registry();
    registry->add(QFile::encodeName(name).toStdString(), observer);
    return std::make_unique<ObserverToken>(
        std::move(observer), [registry](const Observer& gone) { registry->remove(gone); },
        std::move(watcher));
}

} // namespace crossprocess

namespace inprocess {

void post(const QString& name) {
    postToMain([name] { inProcessRegistry().deliver(name); });
}

std::unique_ptr<NotificationToken> observe(const QString& name, std::function<void()> callback) {
    auto observer = std::make_shared<Observer>(std::move(callback));
    inProcessRegistry().add(name, observer);
    return std::make_unique<ObserverToken>(
        std::move(observer), [](const Observer& gone) { inProcessRegistry().remove(gone); }, nullptr);
}

} // namespace inprocess
} // namespace q27
