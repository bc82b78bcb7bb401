#include "Q27AU/engine/Q27KitMirror.h"

#include "Q27AU/engine/PadBaking.h"
#include "Q27AU/engine/Q27AUShared.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <array>

namespace q27 {

Q27KitMirror::Q27KitMirror(Apply apply) : Q27KitMirror(std::move(apply), Timing{}) {}

Q27KitMirror::Q27KitMirror(Apply apply, Timing timing)
    : apply_(std::move(apply)), queue_(std::make_unique<SerialQueue>("q27au.kit.mirror")) {
    observer_ = crossprocess::observe(paths::productId() + ".kit.changed", [this] { kitChanged(); });
    timer_ = std::make_unique<RepeatingTimer>(*queue_, timing.first, timing.period, [this] { poll(false); });
}

Q27KitMirror::~Q27KitMirror() {
    stopping_.request_stop();
    timer_.reset();    // no tick starts from here on; waits for one that is running
    observer_.reset(); // waits for a notification being delivered
    queue_.reset();    // what is still queued sees the stop and returns; then the thread ends
}

void Q27KitMirror::kitChanged() {
    if (stopping_.stop_requested()) return;
    queue_->async([this] { poll(true); });
}

void Q27KitMirror::poll(bool force) {
    if (stopping_.stop_requested()) return;
    const auto& log = Q27AUShared::log();
    const std::optional<Q27AUShared::Kit> kit = Q27AUShared::readKit();
    if (!kit) {
        if (!warnedUnreadable_) {
            warnedUnreadable_ = true;
            const std::optional<QString> url = Q27AUShared::kitJSONURL();
            if (url && QFileInfo::exists(*url))
                log.error("mirror: kit.json is there but cannot be read");
            else
                log.error("mirror: no kit.json");
        }
        return;
    }
    warnedUnreadable_ = false;
    if (!force && kit->revision == lastRevision_) return;
    lastRevision_ = kit->revision;
    const std::optional<QString> samples = Q27AUShared::samplesURL();
    if (!samples) return;

    // A later entry for a pad replaces an earlier one, so only the last entry for each pad is baked:
    // a kit may list any number of entries.
    std::array<const Q27AUShared::Pad*, kPadCount> winners{};
    for (const auto& pad : kit->pads)
        if (pad.pad >= 0 && pad.pad < kPadCount) winners[static_cast<std::size_t>(pad.pad)] = &pad;
    std::vector<const Q27AUShared::Pad*> baking; // the entry behind each source
    std::vector<PadSource> sources;
    std::vector<QString> pathRefusals; // why a pad's path was refused; empty for the others
    for (const Q27AUShared::Pad* pad : winners) {
        if (!pad) continue;
        QString refused;
        std::optional<QString> url = Q27AUShared::sampleURL(*samples, pad->file, &refused);
        if (!url)
            log.error("mirror: pad %ld (%s): %s", static_cast<long>(pad->pad), pad->name.c_str(),
                      qUtf8Printable(refused));
        baking.push_back(pad);
        sources.push_back({std::move(url), pad->settings()});
        pathRefusals.push_back(refused);
    }
    std::vector<QString> loadRefusals;
    const auto buffers = buildPadBuffers(sources, stopping_.get_token(), &loadRefusals);
    if (stopping_.stop_requested()) return;

    auto table = std::make_shared<PadTable>();
    table->name = kit->name;
    table->fromCompanion = true;
    long baked = 0;
    QString firstFailure;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto index = static_cast<std::size_t>(baking[i]->pad);
        table->pads[index] = buffers[i];
        table->names[index] = baking[i]->name;
        table->files[index] = sources[i].url ? sources[i].url->toStdString() : std::string();
        if (buffers[i])
            ++baked;
        else if (firstFailure.isEmpty())
            firstFailure = sources[i].url ? *sources[i].url + ": " + loadRefusals[i] : pathRefusals[i];
    }
    log.info("mirror: %s — baked %ld/%ld", kit->name.c_str(), baked, static_cast<long>(kit->pads.size()));
    apply_(std::move(table), firstFailure);
}

} // namespace q27
