#include "Q27AU/model/PadSlot.h"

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

void PadSlot::clear() {
    setSampleURL(std::nullopt);
    setSampleName(QString());
    setVolume(1);
    setPitch(0);
    setSpeed(1);
    setAttack(0);
    setRelease(0);
    setIsLooping(false);
    setGate(false);
    setReverse(false);
    setStartPoint(0);
    setEndPoint(1);
    setIsPlaying(false);
    setTone(0);
    setDrive(0);
    setCrush(0);
    setPan(0);
}

void PadSlot::copySettings(const PadSlot& other) {
    setSampleURL(other.sampleURL());
    setSampleName(other.sampleName());
    setVolume(other.volume());
    setPitch(other.pitch());
    setSpeed(other.speed());
    setAttack(other.attack());
    setRelease(other.release());
    setIsLooping(other.isLooping());
    setGate(other.gate());
    setReverse(other.reverse());
    setStartPoint(other.startPoint());
    setEndPoint(other.endPoint());
    setTone(other.tone());
    setDrive(other.drive());
    setCrush(other.crush());
    setPan(other.pan());
}

QString PadSlot::displayName() const {
    if (sampleName_.isEmpty()) return QStringLiteral("---");
    if (text::graphemeCount(sampleName_) <= displayNameLimit) return sampleName_;
    return text::graphemePrefix(sampleName_, displayNameLimit - 1) + QStringLiteral("…");
}

int PadSlot::printedNumber(std::int64_t padIndex) {
    return int(13 + padIndex % 4 - 4 * (padIndex / 4));
}

QString PadSlot::label() const {
    const char32_t letter = char32_t(65 + bankIndex_);
    return QString::fromUcs4(&letter, 1) +
           QStringLiteral("%1").arg(printedNumber(padIndex_), 2, 10, QChar(u'0'));
}

void PadSlot::flash() {
    setIsTriggerFlash(true);
    afterOnMain(flashSeconds, [pad = QPointer<PadSlot>(this)] {
        if (pad) pad->setIsTriggerFlash(false);
    });
}

} // namespace q27
