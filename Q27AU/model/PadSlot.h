#pragma once
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace q27 {

// One pad of one bank: its sample file, name, fourteen sound settings and two display flags.
// Lives on the main thread and is compared by identity. Every setter announces willChange()
// before the new value is stored, once per call, even when the value does not change; no setter
// clamps.
class PadSlot : public QObject {
    Q_OBJECT

public:
    PadSlot(std::int64_t bankIndex, std::int64_t padIndex, QObject* parent = nullptr);

    const QUuid& id() const { return id_; }
    std::int64_t bankIndex() const { return bankIndex_; }
    std::int64_t padIndex() const { return padIndex_; }

    // The sample file as an absolute path; a pad holds a sample exactly when it is set.
    const std::optional<QString>& sampleURL() const { return sampleURL_; }
    const QString& sampleName() const { return sampleName_; }
    float volume() const { return volume_; }
    float pitch() const { return pitch_; }
    float speed() const { return speed_; }
    float attack() const { return attack_; }
    float release() const { return release_; }
    bool isLooping() const { return isLooping_; }
    bool gate() const { return gate_; }
    bool reverse() const { return reverse_; }
    float startPoint() const { return startPoint_; }
    float endPoint() const { return endPoint_; }
    float tone() const { return tone_; }
    float drive() const { return drive_; }
    float crush() const { return crush_; }
    float pan() const { return pan_; }
    bool isPlaying() const { return isPlaying_; }
    bool isTriggerFlash() const { return isTriggerFlash_; }

    void setSampleURL(std::optional<QString> value) { assign(sampleURL_, std::move(value)); }
    void setSampleName(QString value) { assign(sampleName_, std::move(value)); }
    void setVolume(float value) { assign(volume_, value); }
    void setPitch(float value) { assign(pitch_, value); }
    void setSpeed(float value) { assign(speed_, value); }
    void setAttack(float value) { assign(attack_, value); }
    void setRelease(float value) { assign(release_, value); }
    void setIsLooping(bool value) { assign(isLooping_, value); }
    void setGate(bool value) { assign(gate_, value); }
    void setReverse(bool value) { assign(reverse_, value); }
    void setStartPoint(float value) { assign(startPoint_, value); }
    void setEndPoint(float value) { assign(endPoint_, value); }
    void setTone(float value) { assign(tone_, value); }
    void setDrive(float value) { assign(drive_, value); }
    void setCrush(float value) { assign(crush_, value); }
    void setPan(float value) { assign(pan_, value); }
    void setIsPlaying(bool value) { assign(isPlaying_, value); }
    void setIsTriggerFlash(bool value) { assign(isTriggerFlash_, value); }

    bool hasSample() const { return sampleURL_.has_value(); }

    // Back to an empty pad, not shown as playing; a running flash ends by itself.
    void clear();
    // Takes the other pad's file, name and fourteen settings; identity, indexes and flags stay.
    void copySettings(const PadSlot& other);

    // "---" for no name, the name when it has at most 10 user-perceived characters, else its
    // first 9 and "…".
    QString displayName() const;
    // Bank letter and two-digit printed number: A13 is the top-left pad of bank A.
    QString label() const;
    // The printed number of a pad index: the top row reads 13-16, the bottom row 01-04.
    static int printedNumber(std::int64_t padIndex);

    // Lights the pad face for 120 ms. Overlapping flashes are not coordinated: each one turns the
    // flag off 120 ms after its own start.
    void flash();

signals:
    void willChange();

private:
    template <typename T, typename U> void assign(T& field, U&& value) {
        emit willChange();
        field = std::forward<U>(value);
    }

    const QUuid id_ = QUuid::createUuid();
    const std::int64_t bankIndex_;
    const std::int64_t padIndex_;

    std::optional<QString> sampleURL_;
    QString sampleName_;
    float volume_ = 1;
    float pitch_ = 0;
    float speed_ = 1;
    float attack_ = 0;
    float release_ = 0;
    bool isLooping_ = false;
    bool gate_ = false;
    bool reverse_ = false;
    float startPoint_ = 0;
    float endPoint_ = 1;
    float tone_ = 0;
    float drive_ = 0;
    float crush_ = 0;
    float pan_ = 0;
    bool isPlaying_ = false;
    bool isTriggerFlash_ = false;
};

} // namespace q27
