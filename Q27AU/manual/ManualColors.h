#pragma once
#include <cstdint>

namespace q27 {

// A colour as 0xAARRGGBB (sRGB), so the manual's logic describes colours without a GUI library.
struct Argb {
    std::uint32_t value = 0xFF000000;
    constexpr bool operator==(const Argb&) const = default;
};

// The manual's own palette, all opaque.
inline constexpr Argb manualPage{0xFF131417};  // sheet and header background
inline constexpr Argb manualCard{0xFF1E2126};  // entry cards
inline constexpr Argb manualWell{0xFF0A0B0D};  // the search field
inline constexpr Argb manualRule{0xFF33373E};  // 1-point rules and outlines
inline constexpr Argb manualInk{0xFFE9E6DF};   // bright text, labels and strong text
inline constexpr Argb manualDim{0xFF8A8F97};   // icons and the `where` tag
inline constexpr Argb manualFaint{0xFF565B63}; // entry numbers and the search prompt
inline constexpr Argb manualBody{0xFFA4A9B1};  // entry paragraphs and the hint line

// The accent colours a product hands to the manual's pages.
struct GravelManualInk {
    Argb accent;     // plate hyphen, headings' accents, the focused search field
    Argb accentSoft; // background of search hits and tint of links
    Argb onAccent;   // text of search hits
    constexpr bool operator==(const GravelManualInk&) const = default;
};

} // namespace q27
