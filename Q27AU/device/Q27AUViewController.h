#pragma once
#include "Q27AU/engine/Q27AudioUnit.h"
#include "Q27AU/tape/TapeCore.h"
#include "platform/au/AudioUnitBase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace q27 {

class AUPadBackend;
class Q27DeviceView;
class Q27Model;

// Whether the device shows itself as the compact part face inside a host.
class FaceMode : public QObject {
    Q_OBJECT

public:
    bool part() const { return part_; }
    void setPart(bool part);

signals:
    void partChanged(bool part);

private:
    bool part_ = false;
};

// The instrument's entry point and unit factory: what the host program constructs first and asks
// for the unit. Once both its view and a unit exist it mounts the face, once: the pad model, the
// backend and the device screen, with the model kept in step with every kit the unit installs.
// Main thread only.
class Q27AUViewController : public QObject {
    Q_OBJECT

public:
    static constexpr AudioComponentDescription componentDescription = Q27AudioUnit::componentDescription;
    static constexpr QSize preferredContentSize{560, 1018};
    // The least size a window gives the face: it lays itself out at any size, scaled down as a whole
    // where needed, and hosts let the player make it this small.
    static constexpr QSize minimumContentSize{360, 600};

    Q27AUViewController();
    // The face goes first (it drives the backend), then the backend and the model.
    ~Q27AUViewController() override;

    // Creates a unit (its creation error, if any, is passed on), keeps it as audioUnit() and queues a
    // mount on the main thread.
    CreatedUnit<Q27AudioUnit> createAudioUnit(const AudioComponentDescription& description);

    // The unit this controller created or adopted last; none before.
    const std::shared_ptr<Q27AudioUnit>& audioUnit() const noexcept { return audioUnit_; }

    // The controller's view, loaded on first use (which runs viewDidLoad and may mount). Whoever shows
    // it may take it into a window; the controller then no longer deletes it.
    QWidget* view();

    bool embedded() const { return embedded_; }
    Q27Model* model() const { return model_.get(); }
    AUPadBackend* backend() const { return backend_.get(); }
    Q27DeviceView* deviceView() const;

    bool partFace() const { return face_.part(); }
    void setPartFace(bool part) { face_.setPart(part); }
    // Takes an existing unit when it is a Q27AudioUnit (anything else changes nothing), sets the part
    // face and queues a mount. A face already mounted keeps driving its first unit.
    void adopt(const std::shared_ptr<AudioUnitBase>& unit, bool part);

    // Lays a drum pattern from a Standard MIDI File into the first free slot of the current bank and
    // answers its name ("P3"), or nothing when there is no face, no readable pattern, no free slot or
    // no event for the bank's pads; then nothing changes.
    std::optional<QString> layPattern(std::span<const std::uint8_t> midi, bool select);

    // Keeps the current bank showing what the unit plays, read from the unit's installed table: the
    // companion app's kit when that table came from it (and its kit.json still reads), else the
    // table's own files, pad names and kit name.
    static void syncModel(Q27Model& model, const Q27AudioUnit& unit);

private:
    void viewDidLoad();
    void mountFace();
    void queueMount();

    std::shared_ptr<Q27AudioUnit> audioUnit_;
    bool embedded_ = false;
    std::shared_ptr<Q27Model> model_; // shared so a queued sync can hold it weakly
    TapeCore idleTape_{240, false}; // the backend's tape: live audio never reaches this program's face
    std::unique_ptr<AUPadBackend> backend_;
    FaceMode face_;
    QPointer<QWidget> view_;
    bool viewLoaded_ = false;
    QPointer<QWidget> deviceView_;
};

} // namespace q27
