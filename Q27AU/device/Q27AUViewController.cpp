#include "Q27AU/device/Q27AUViewController.h"

namespace q27 {

CreatedUnit<Q27AudioUnit> Q27AUViewController::createAudioUnit(const AudioComponentDescription& description) {
    CreatedUnit<Q27AudioUnit> created = Q27AudioUnit::create(description);
    if (created.unit) audioUnit_ = created.unit;
    return created;
}

} // namespace q27
