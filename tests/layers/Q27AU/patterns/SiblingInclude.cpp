// The layer check's own fixture: patterns and tape are one layer and stay independent.
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/tape/TapeCore.h"
