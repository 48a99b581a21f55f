#pragma once

// Sharpness is a whole number from 0 (none) to the strongest the pixel code
// applies; catalog entries, document and user defaults, the enhancement
// palette and the catalog pane all keep it in this one range.
inline constexpr int kMaxSharpness = 8;
