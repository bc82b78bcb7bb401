#pragma once
#include "Q27AU/patterns/views/PatternPresetsSheet.h"

namespace q27 {

class Q27DeviceScreen;
class SheetPresenter;

// Binds the screen's six sheets to its flags and has the presenter follow every change of them. The
// order is the order in which sheets waiting together take turns: the sample editor of the selected
// pad (at least 940 × 700, a new sheet for another pad), export, tape (420 high, growing to the
// window's height), field manual, pattern presets, bank presets (half the window high, growing to all
// of it). Each sheet works on the screen's model.
void bindDeviceSheets(SheetPresenter& presenter, Q27DeviceScreen& screen);

// What the device screen gives the pattern presets sheet: the family library's root, the settings
// store it writes the tempo and slot tags to, the screen's store of the user's presets, and a restage
// of the current bank's pattern while it plays.
PatternPresetsSheet::Environment patternPresetsEnvironment(Q27DeviceScreen& screen);

} // namespace q27
