#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>

// Colour matching of 8-bit pixels between two matrix-shaper RGB profiles by
// tables: each channel to linear light in 1.14 fixed point, one matrix, and
// each channel back. lcms2 optimises such a pair into the same arithmetic, but
// runs it through its generic per-pixel format calls, which cost most of the
// time on a photo; this loop takes a fraction of it.
class ShaperMatrix {
public:
    // Null when either profile (an lcms2 handle) is not a matrix-shaper profile
    // connected through XYZ, or when the tables would miss `reference`, an lcms2
    // transform between the same profiles on 32-bit words, by more than one step
    // on any of a grid of probe colours.
    static std::unique_ptr<const ShaperMatrix> make(void* source, void* destination,
                                                    void* reference);

    // Matches native 0xAARRGGBB words in place, alpha untouched.
    void matchWords(uchar* bits, int width, int height, qsizetype bytesPerLine) const;

private:
    ShaperMatrix() = default;

    // Each input channel's value, to linear light and through its column of the
    // matrix: its share of the three output channels (the fourth lane pads).
    struct alignas(16) Share {
        int32_t out[4];
    };
    std::array<std::array<Share, 256>, 3> _shares{};
    std::array<std::array<uint8_t, 0x4001>, 3> _fromLinear{};
};
