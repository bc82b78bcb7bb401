#pragma once
#include "Q27AU/engine/realtime/PadBuffer.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"

#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace q27 {

// Follows the companion app's kit: reads AUKit/kit.json once a second and whenever the kit-changed
// notification arrives, and each time the revision is new (or a notification forced the read) bakes
// the last entry for each pad (the one that plays) and hands the sixteen-pad table to `apply`, with
// the first pad that did not bake (its file and why; empty when all did); its line counts the pads
// baked against every entry of the kit. Every read, bake and apply runs on the mirror's own serial
// queue. Nothing is read at construction: the first read is the first tick.
class Q27KitMirror {
public:
    using Apply = std::function<void(std::shared_ptr<const PadTable> table, const QString& firstFailure)>;

    // Seconds to the first tick and between ticks; tests shorten them.
    struct Timing {
        double first = 1;
        double period = 1;
    };

    explicit Q27KitMirror(Apply apply);
    Q27KitMirror(Apply apply, Timing timing);
    // Stops the timer and the notification handling, lets a bake in progress stop after the pads it
    // has started, and waits for it; `apply` is not called afterwards. Not to be called from `apply`.
    ~Q27KitMirror();
    Q27KitMirror(const Q27KitMirror&) = delete;
    Q27KitMirror& operator=(const Q27KitMirror&) = delete;

    // Schedules a forced read on the mirror's queue.
    void kitChanged();

private:
    void poll(bool force);

    const Apply apply_;
    double lastRevision_ = -1;      // the revision of the last kit baked
    bool warnedUnreadable_ = false; // a missing or unreadable kit was logged since the last good read
    std::stop_source stopping_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<NotificationToken> observer_;
    std::unique_ptr<RepeatingTimer> timer_;
};

} // namespace q27
