// The screen's half of pattern playback: PLAY and REC, staging the current bank's chain for the
// unit, and following the unit's step count on the main thread.
#include "Q27AU/device/PatternChain.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <cmath>

namespace q27 {

void Q27DeviceScreen::playButtonTapped() {
    transport_.setRecArmed(false);
    if (isPatternPlaying())
        stopPattern();
    else
        startPattern();
}

void Q27DeviceScreen::recButtonTapped() {
    if (isPatternRecording())
        transport_.setPatternRecording(false);
    else if (isPatternPlaying())
        transport_.setPatternRecording(true);
    else
        transport_.setRecArmed(!recArmed());
}

void Q27DeviceScreen::startPattern() {
    transport_.setTempoLearn(false);
    transport_.setPatternPlaying(true);
    playback_.setCurrentStep(0);
    playback_.setStepStartDate(services_.now());
    playback_.setStepSeconds(std::nullopt);
    // The chain's first slot plays first: lit now, not at step 0's announcement a moment later, so the
    // hit that starts a take lands where the rest of it will.
    lightPlayingSlot(chainOf(model_.patternStore(), model_.currentBankIndex()).front());
    pushPatternToAudioUnit();
    audio_.startFollow();
}

void Q27DeviceScreen::stopPattern() {
    transport_.setPatternPlaying(false);
    transport_.setPatternRecording(false);
    audio_.stopFollow();
    audio_.stopAll();
    for (const auto& bank : model_.banks())
        for (PadSlot* pad : bank)
            pad->setIsPlaying(false);
}

void Q27DeviceScreen::pushPatternToAudioUnit() {
    const std::int64_t bank = model_.currentBankIndex();
    const PatternStore& store = model_.patternStore();
    const std::vector<std::int64_t> chain = chainOf(store, bank);
    const FlatPattern flat = flatten(chain, store, bank, model_.banks().at(std::size_t(bank)));
    audio_.stagePattern(flat.steps, flat.hits);
}

void Q27DeviceScreen::lightPlayingSlot(std::int64_t slot) {
    if (slot != model_.patternStore().currentSlot(model_.currentBankIndex())) selectSlot(slot);
}

void Q27DeviceScreen::followSixteenth(std::int64_t n, double heardAt, double stepSeconds) {
    if (!isPatternPlaying()) return; // late announcements after a stop
    const std::int64_t bank = model_.currentBankIndex();
    const PatternStore& store = model_.patternStore();
    const std::vector<std::int64_t> chain = chainOf(store, bank);
    std::vector<std::int64_t> lengths;
    lengths.reserve(chain.size());
    for (const std::int64_t slot : chain)
        lengths.push_back(store.bars(bank, slot) * PatternStore::stepsPerBar);
    const ChainPosition at = locate(n, lengths);
    lightPlayingSlot(chain[at.index]);
    playback_.setCurrentStep(at.step);
    // The slot's step 0: live recording quantises against the start of the slot now playing, as it is
    // heard; the announcement itself gets here later, by the drain and whatever kept this thread busy.
    if (at.step == 0) playback_.setStepStartDate(heardAt);
    // ...in steps of the length that plays: the host's tempo sets it, not the one the face shows.
    if (std::isfinite(stepSeconds) && stepSeconds > 0) playback_.setStepSeconds(stepSeconds);
    pushPatternToAudioUnit();
}

void Q27DeviceScreen::onAppearSetup() {
    audio_.setMasterVolume(model_.masterVolume());
    applyFX();
    audio_.setBanks(model_.banks());
    audio_.setOnSixteenth(
        [screen = QPointer<Q27DeviceScreen>(this)](std::int64_t step, double heardAt, double stepSeconds) {
            if (screen) screen->followSixteenth(step, heardAt, stepSeconds);
        });
    stepHandlerInstalled_ = true;
}

void Q27DeviceScreen::applyFX() {
    audio_.setFX(float(fxFilter()), float(fxDelay()), float(fxReverb()), float(fxCrush()), float(fxComp()));
}

} // namespace q27
