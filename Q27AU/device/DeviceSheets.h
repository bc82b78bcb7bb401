#pragma once

namespace q27 {

class Q27DeviceScreen;
class SheetPresenter;

// Binds the screen's six sheets to its flags and has the presenter follow every change of them. The
// order is the order in which sheets waiting together take turns: the sample editor of the selected
// pad (at least 940 × 700, a new sheet for another pad), export, tape (420 high, growing to the
// window's height), field manual, pattern presets, bank presets (half the window high, growing to all
// of it). Each sheet works on the screen's model.
void bindDeviceSheets(SheetPresenter& presenter, Q27DeviceScreen& screen);

} // namespace q27
