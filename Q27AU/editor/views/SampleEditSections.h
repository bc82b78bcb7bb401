#pragma once
#include <functional>
#include <vector>

class QWidget;

namespace q27 {

class SampleEditController;

// The cards of the sample editor sheet's column, each built over the sheet's controller. What a card
// cannot read at paint time (a switch's state, whether a zoom button works) it brings up to date in
// the steps it adds to `refresh`, which the sheet runs whenever the pad or the editor changes.
namespace sample_edit_sections {

using Refresh = std::vector<std::function<void()>>;

// SAMPLE: the sample's name and file, and the LOAD and REC tiles.
QWidget* sampleCard(SampleEditController& controller);
// START / END: the range, the trim view, the overview strip, the zoom row and the hint.
QWidget* trimCard(SampleEditController& controller, Refresh& refresh);
// SOUND: nine knobs in three rows, each over its read-out, and the caption.
QWidget* soundCard(SampleEditController& controller);
// PLAYBACK: GATE, LOOP and REVERSE.
QWidget* playbackCard(SampleEditController& controller, Refresh& refresh);
// CHOP: the caption and the four counts.
QWidget* chopCard(SampleEditController& controller);
// "Remove Sample from Pad", which asks first.
QWidget* removeButton(SampleEditController& controller);

} // namespace sample_edit_sections
} // namespace q27
