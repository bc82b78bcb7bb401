#pragma once
#include "Q27AU/engine/PadSettings.h"
#include "platform/rt/RenderThread.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace q27 {

// One pad of one bank: its sample file, name, fourteen sound settings and two display flags.
// Lives on the main thread (its setters assert it) and is compared by identity. Every setter
// announces changed() once the new value is stored, and only when it differs from the old one, so a
// listener reads the pad as it now is; no setter clamps.
class PadSlot : public QObject {
    Q_OBJECT

public:
    PadSlot(std::int64_t bankIndex, std::int64_t padIndex, QObject* parent = nullptr);

    const QUuid& id() const { return id_; }
    std::int64_t bankIndex() const { return bankIndex_; }
    std::int64_t padIndex() const { return padIndex_; }

    // The sample file as an absolute path; a pad holds a sample exactly when it is set.
    const std::optional<QString>& sampleURL() const { return sampleURL_; }
    // The bookmark of a sample that could not be found when the pad was restored (an unmounted
    // disk, a renamed folder), empty when its record had none. Such a pad holds no sample, but every
    // save writes its record back with this bookmark, so it comes back whole once the file is there
    // again. Giving the pad a sample, or none, forgets it.
    const std::optional<QByteArray>& missingSampleBookmark() const { return missingSampleBookmark_; }
    const QString& sampleName() const { return sampleName_; }
    const PadSettings& settings() const { return settings_; }
    float volume() const { return settings_.volume; }
    float pitch() const { return settings_.pitch; }
    float speed() const { return settings_.speed; }
    float attack() const { return settings_.attack; }
    float release() const { return settings_.release; }
    bool isLooping() const { return settings_.isLooping; }
    bool gate() const { return settings_.gate; }
    bool reverse() const { return settings_.reverse; }
    float startPoint() const { return settings_.startPoint; }
    float endPoint() const { return settings_.endPoint; }
    float tone() const { return settings_.tone; }
    float drive() const { return settings_.drive; }
    float crush() const { return settings_.crush; }
    float pan() const { return settings_.pan; }
    bool isPlaying() const { return isPlaying_; }
    bool isTriggerFlash() const { return isTriggerFlash_; }

    void setSampleURL(std::optional<QString> value);
    void setMissingSampleBookmark(std::optional<QByteArray> value) {
        assign(missingSampleBookmark_, std::move(value));
    }
    void setSampleName(QString value) { assign(sampleName_, std::move(value)); }
    // The fourteen settings written one by one, each announced as its own setter announces it.
    void setSettings(const PadSettings& value);
    void setVolume(float value) { assign(settings_.volume, value); }
    void setPitch(float value) { assign(settings_.pitch, value); }
    void setSpeed(float value) { assign(settings_.speed, value); }
    void setAttack(float value) { assign(settings_.attack, value); }
    void setRelease(float value) { assign(settings_.release, value); }
    void setIsLooping(bool value) { assign(settings_.isLooping, value); }
    void setGate(bool value) { assign(settings_.gate, value); }
    void setReverse(bool value) { assign(settings_.reverse, value); }
    void setStartPoint(float value) { assign(settings_.startPoint, value); }
    void setEndPoint(float value) { assign(settings_.endPoint, value); }
    void setTone(float value) { assign(settings_.tone, value); }
    void setDrive(float value) { assign(settings_.drive, value); }
    void setCrush(float value) { assign(settings_.crush, value); }
    void setPan(float value) { assign(settings_.pan, value); }
    void setIsPlaying(bool value) { assign(isPlaying_, value); }
    void setIsTriggerFlash(bool value) { assign(isTriggerFlash_, value); }

    bool hasSample() const { return sampleURL_.has_value(); }

    // Back to an empty pad, not shown as playing; a running flash ends by itself.
    void clear();
    // Takes the other pad's file (or missing file), name and fourteen settings; identity, indexes and
    // flags stay.
    void copySettings(const PadSlot& other);

    // "---" for no name, the name when it has at most 10 user-perceived characters, else its
    // first 9 and "…".
    QString displayName() const;
    // Bank letter and two-digit printed number: A13 is the top-left pad of bank A.
    QString label() const;

    // Lights the pad face for 120 ms. Overlapping flashes are not coordinated: each one turns the
    // flag off 120 ms after its own start.
    void flash();

signals:
    void changed();

private:
    template <typename T, typename U> void assign(T& field, U&& value) {
        Q27_ASSERT_MAIN_THREAD();
        if (field == value) return;
        field = std::forward<U>(value);
        emit changed();
    }

    const QUuid id_ = QUuid::createUuid();
    const std::int64_t bankIndex_;
    const std::int64_t padIndex_;

    std::optional<QString> sampleURL_;
    std::optional<QByteArray> missingSampleBookmark_;
    QString sampleName_;
    PadSettings settings_;
    bool isPlaying_ = false;
    bool isTriggerFlash_ = false;
};

} // namespace q27
