/*
 * Joins a plug-in unit, a pad model, a backend and the device screen into one working face. Units
 * arrive through createAudioUnit or adopt, the view through its first request, in either order;
 * both routes end in mountFace, which does its work once. From then on, each table change the unit
 * reports is posted to the main thread and copied into the model. MIDI patterns take a separate
 * path, straight into the model's pattern store.
 */
#include "Q27AU/device/Q27AUViewController.h"

#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/patterns/GravelPatternFile.h"
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternSection.h"
#include "platform/Dispatch.h"

#include <QVBoxLayout>

#include <algorithm>

namespace q27 {

namespace {

// The controller's own view: it asks for the preferred size and holds the face edge to edge.
class ControllerView : public QWidget {
public:
    ControllerView() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    QSize sizeHint() const override { return preferred; }
    QSize preferred;
};

} // namespace

void FaceMode::setPart(bool part) {
    if (part_ == part) return;
    part_ = part;
    emit partChanged(part);
}

Q27AUViewController::Q27AUViewController() = default;

Q27AUViewController::~Q27AUViewController() {
    delete view_.data(); // unless a window took it and has deleted it already
    // The handler was installed by mountFace, so there is nothing to clear before a mount.
    if (audioUnit_ && embedded_) audioUnit_->setOnTableChanged(nullptr);
    backend_.reset();
    model_.reset();
}

CreatedUnit<Q27AudioUnit> Q27AUViewController::createAudioUnit(const AudioComponentDescription& description) {
    CreatedUnit<Q27AudioUnit> created = Q27AudioUnit::create(description);
    if (created.unit) {
        audioUnit_ = created.unit;
        queueMount();
    }
    return created;
}

void Q27AUViewController::adopt(const std::shared_ptr<AudioUnitBase>& unit, bool part) {
    auto ours = std::dynamic_pointer_cast<Q27AudioUnit>(unit);
    if (!ours) return;
    // A mounted face switches at once through partChanged; otherwise mountFace reads the value
    // when it runs.
    face_.setPart(part);
    audioUnit_ = std::move(ours);
    queueMount();
}

void Q27AUViewController::queueMount() {
    // The controller may be destroyed before the posted call runs, so it is held through a
    // QPointer and checked there.
    postToMain([controller = QPointer<Q27AUViewController>(this)] {
        if (controller) controller->mountFace();
    });
}

QWidget* Q27AUViewController::view() {
    if (!viewLoaded_) {
        // Set before viewDidLoad, because mountFace returns early while this is false. It also
        // stays true if a window deletes the view, so view() then answers null and builds no
        // second one.
        viewLoaded_ = true;
        view_ = new ControllerView;
        viewDidLoad();
    }
    return view_;
}

void Q27AUViewController::viewDidLoad() {
    static_cast<ControllerView*>(view_.data())->preferred = preferredContentSize;
    mountFace();
}

void Q27AUViewController::mountFace() {
    if (embedded_ || !viewLoaded_ || !view_ || !audioUnit_) return;
    embedded_ = true;
    model_ = std::make_shared<Q27Model>();
    backend_ = std::make_unique<AUPadBackend>(audioUnit_, idleTape_);
    // Called on a load or mirror thread: only hops to the main thread, holding model and unit weakly.
    audioUnit_->setOnTableChanged(
        [model = std::weak_ptr<Q27Model>(model_), unit = std::weak_ptr<Q27AudioUnit>(audioUnit_)](auto) {
            postToMain([model, unit] {
                const auto heldModel = model.lock();
                const auto heldUnit = unit.lock();
                if (heldModel && heldUnit) syncModel(*heldModel, *heldUnit);
            });
        });
    // Runs after the handler is installed, so a table arriving in between is not missed, and
    // before the face is built, so the face starts with a filled model.
    syncModel(*model_, *audioUnit_);

    auto* face = new Q27DeviceView(*model_, *backend_, true);
    face->setPartFace(face_.part());
    connect(&face_, &FaceMode::partChanged, face, &Q27DeviceView::setPartFace);
    view_->layout()->addWidget(face);
    deviceView_ = face;
}

Q27DeviceView* Q27AUViewController::deviceView() const {
    // The cast holds because only mountFace sets this pointer; it is null before the mount and
    // after the face is deleted.
    return static_cast<Q27DeviceView*>(deviceView_.data());
}

void Q27AUViewController::syncModel(Q27Model& model, const Q27AudioUnit& unit) {
    const std::shared_ptr<const PadTable> table = unit.table(); // files, names and origin of one install
    if (Q27AudioUnit::followsApp && table->fromCompanion && model.loadSharedKit()) return;
    std::vector<std::optional<QString>> files;
    QStringList names;
    for (std::size_t pad = 0; pad < table->files.size(); ++pad) {
        const std::string& file = table->files[pad];
        // A pad without a file still gets an entry, which keeps files and names aligned by pad
        // index.
        files.push_back(file.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(file)));
        names.append(QString::fromStdString(table->names[pad]));
    }
    model.applyFactoryKit(files, names, QString::fromStdString(table->name));
}

std::optional<QString> Q27AUViewController::layPattern(std::span<const std::uint8_t> midi, bool select) {
    if (!model_) return std::nullopt;
    const auto pattern = GravelPatternFile::read(midi, "", GravelPatternFile::Role::drums);
    if (!pattern || pattern->notes.empty()) return std::nullopt;
    const std::int64_t bank = model_->currentBankIndex();
    PatternStore& store = model_->patternStore();
    std::int64_t slot = 0;
    while (slot < PatternStore::slotCount && store.hasPattern(bank, slot))
        ++slot;
    if (slot == PatternStore::slotCount) return std::nullopt;

    std::vector<std::string> names;
    // Pads without a sample add an empty name, so a name's position stays the pad's index.
    for (const PadSlot* pad : model_->banks().at(std::size_t(bank)))
        names.push_back(pad->sampleURL() ? pad->sampleName().toStdString() : std::string());
    const PatternPreset preset(*pattern, pattern->feel.value_or(""));
    std::vector<PatternEvent> events = preset.events(names);
    // The last check before the first write: every earlier return leaves the store untouched.
    if (events.empty()) return std::nullopt;

    const std::string key = PatternStore::slotKey(bank, slot);
    store.setPattern(key, std::move(events));
    // A count of 0 bars is stored as 1, and one above maxBars as maxBars.
    store.setPatternBars(key, std::clamp<std::int64_t>(pattern->bars, 1, PatternStore::maxBars));
    store.save();
    // A slot emptied earlier can still carry its old section tag, which must not pass to the new
    // pattern.
    PatternSection::setSection(std::nullopt, int(bank), int(slot));
    if (select) store.setCurrentSlot(slot, bank);
    // Slots count from 0 and names from 1: with slots 0 and 1 taken, the pattern lands in slot 2
    // and the answer is "P3".
    return QStringLiteral("P%1").arg(slot + 1);
}

} // namespace q27
