#pragma once
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace q27 {

// Runs an action once a burst of change announcements has landed. willChange() comes before the
// change, so the action is queued on the event loop, once for all announcements before it runs.
// A block uses it to refresh what only the new state can tell (its spoken names, its layout).
class AfterChanges : public QObject {
public:
    AfterChanges(std::function<void()> action, QObject* parent)
        : QObject(parent), action_(std::move(action)) {}

    template <typename Source> QMetaObject::Connection follow(Source* source) {
        return connect(source, &Source::willChange, this, &AfterChanges::schedule);
    }

    void schedule() {
        if (std::exchange(pending_, true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                action_();
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> action_;
    bool pending_ = false;
};

} // namespace q27
