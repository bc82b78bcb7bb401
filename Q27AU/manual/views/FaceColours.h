#pragma once
#include "Q27AU/manual/ManualColors.h"

namespace q27 {

// The instrument face's colours, in which the wordmark and the chapter figures draw it.
inline constexpr Argb faceChassis{0xFF17191C};
inline constexpr Argb faceControl{0xFF2A2E34};
inline constexpr Argb faceControlDim{0xFF262A30};
inline constexpr Argb faceHairline{0xFF33373E};
inline constexpr Argb faceInk{0xFFE9E6DF};
inline constexpr Argb faceInkDim{0xFF8A8F97};
inline constexpr Argb faceAccent{0xFFF4A62A};
inline constexpr Argb faceRed{0xFFFF453A};
inline constexpr Argb faceWell{0xFF0A0B0D};

} // namespace q27
