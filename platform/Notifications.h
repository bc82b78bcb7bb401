#pragma once
#include <QString>

#include <functional>
#include <memory>

namespace q27 {

// Stops delivery when destroyed. Destroying it from another thread waits for a delivery in flight;
// destroying it from inside its own callback is allowed.
class NotificationToken {
public:
    virtual ~NotificationToken() = default;
};

// Notifications between processes: posting touches <runtime dir>/q27-notify/<name>; observers
// watch that folder with inotify. A shell can post with `touch`. Callbacks run on a watcher thread.
namespace crossprocess {
void post(const QString& name);
std::unique_ptr<NotificationToken> observe(const QString& name, std::function<void()> callback);
} // namespace crossprocess

// Notifications inside the program: name -> callbacks, delivered on the main thread.
namespace inprocess {
void post(const QString& name);
std::unique_ptr<NotificationToken> observe(const QString& name, std::function<void()> callback);
} // namespace inprocess

} // namespace q27
