/*
 * Ties the manual's opened state to a saved flag, and a notification to a delayed open.
 */
#include "Q27AU/manual/GravelManualMark.h"

#include "platform/Dispatch.h"

#include <QPointer>

namespace q27 {

GravelManualMark::GravelManualMark(bool opened, std::function<void()> open, QObject* context,
                                   std::shared_ptr<UserDefaults> defaults)
    : opened_(opened), defaults_(std::move(defaults)) {
    // Each notification schedules its own call; nothing merges or cancels them.
    subscription_ = inprocess::observe(
        QString::fromLatin1(kOpenNotification),
        [open = std::move(open), guard = QPointer<QObject>(context), guarded = context != nullptr] {
            // Captures copies and not the mark, which may be gone by then. `guarded` tells a
            // destroyed context from one never given, as both leave `guard` null.
            afterOnMain(kOpenDelay, [open, guard, guarded] {
                if (open && (!guarded || guard)) open();
            });
        });
}

void GravelManualMark::setOpened(bool opened) {
    if (opened && !opened_ && defaults_) defaults_->set(kFoundKey, true);
    opened_ = opened;
}

} // namespace q27
