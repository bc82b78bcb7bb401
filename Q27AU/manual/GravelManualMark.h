#pragma once
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QObject>

#include <functional>
#include <memory>

namespace q27 {

// Sits beside the button that opens the manual (the header's wordmark) and draws nothing. It records
// in the settings that the player has found the manual, and opens the manual 0.3 s after the
// in-process notification "gravel.welcome.openManual".
class GravelManualMark {
public:
    static constexpr const char* kFoundKey = "gravel.manual.found.v1";
    static constexpr const char* kOpenNotification = "gravel.welcome.openManual";
    static constexpr double kOpenDelay = 0.3;

    // `opened`: whether the manual shows now; an initial true is no change and records nothing.
    // `open` may be empty (the mark then cannot open the manual). `context` is what `open` acts on:
    // a delayed open still runs after the mark is gone, but never after its context is destroyed.
    GravelManualMark(bool opened, std::function<void()> open, QObject* context = nullptr,
                     std::shared_ptr<UserDefaults> defaults = UserDefaults::standard());

    // A change to true sets the found flag; it is never set back.
    void setOpened(bool opened);
    bool opened() const { return opened_; }

private:
    bool opened_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<NotificationToken> subscription_;
};

} // namespace q27
