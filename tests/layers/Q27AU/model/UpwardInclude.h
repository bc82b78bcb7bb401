// The layer check's own fixture: the model may not know the device screen.
#pragma once
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/engine/Q27AudioUnit.h"
