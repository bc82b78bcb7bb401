/*
 * Holds a pad's state and announces its changes. clear(), setSettings() and copySettings() are
 * sequences of single setters, so one call can emit changed() several times, and a listener may
 * see a pad that is only partly updated.
 */
#include "Q27AU/model/PadSlot.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "platform/Dispatch.h"
#include "platform/Text.h"

#include <QPointer>

namespace q27 {

namespace {
constexpr double flashSeconds = 0.120;
constexpr int displayNameLimit = 10;
} // namespace

PadSlot::PadSlot(std::int64_t bankIndex, std::int64_t padIndex, QObject* parent)
    : QObject(parent), bankIndex_(bankIndex), padIndex_(padIndex) {}

// A new file, or none, also forgets the bookmark of a missing one: a change when either was set.
void PadSlot::setSampleURL(std::optional<QString> value) {
    Q27_ASSERT_MAIN_THREAD();
    // Written out instead of using assign(), because two fields change under a single changed().
    if (sampleURL_ == value && !missingSampleBookmark_) return;
    sampleURL_ = std::move(value);
    missingSampleBookmark_.reset();
    emit changed();
}

void PadSlot::setSettings(const PadSettings& value) {
    setVolume(value.volume);
    setPitch(value.pitch);
    setSpeed(value.speed);
    setAttack(value.attack);
    setRelease(value.release);
    setIsLooping(value.isLooping);
    setGate(value.gate);
    setReverse(value.reverse);
    setStartPoint(value.startPoint);
    setEndPoint(value.endPoint);
    setTone(value.tone);
    setDrive(value.drive);
    setCrush(value.crush);
    setPan(value.pan);
}

void PadSlot::clear() {
    setSampleURL(std::nullopt);
    setSampleName(QString());
    setSettings(PadSettings{});
    setIsPlaying(false);
}

void PadSlot::copySettings(const PadSlot& other) {
    setSampleURL(other.sampleURL());
    // This must follow setSampleURL(), which forgets the missing bookmark; in the other order the
    // copied one would be lost.
    if (other.missingSampleBookmark()) setMissingSampleBookmark(other.missingSampleBookmark());
    setSampleName(other.sampleName());
    setSettings(other.settings());
}

QString PadSlot::displayName() const {
    if (sampleName_.isEmpty()) return QStringLiteral("---");
    if (text::graphemeCount(sampleName_) <= displayNameLimit) return sampleName_;
    return text::graphemePrefix(sampleName_, displayNameLimit - 1) + QStringLiteral("…");
}

QString PadSlot::label() const {
    // 65 is the code of "A", so bank 2 gives 67, "C". The number is padded with a zero, 5 becoming
    // "05".
    const char32_t letter = char32_t(65 + bankIndex_);
    return QString::fromUcs4(&letter, 1) +
           QStringLiteral("%1").arg(printedPadNumber(int(padIndex_)), 2, 10, QChar(u'0'));
}

void PadSlot::flash() {
    setIsTriggerFlash(true);
    // The guarded pointer turns null if the pad is destroyed before the delay ends, and the
    // callback then does nothing.
    afterOnMain(flashSeconds, [pad = QPointer<PadSlot>(this)] {
        if (pad) pad->setIsTriggerFlash(false);
    });
}

} // namespace q27
