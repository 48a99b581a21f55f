/*
 * Converts 8-bit RGB between two lcms2 matrix-shaper profiles by table lookups instead of lcms2's
 * per-pixel path. make combines the inverse of the destination's colorant matrix with the source's
 * into one matrix. For each channel it stores the input curve times that channel's matrix column
 * as 1.14 fixed-point shares, and a table from 1.14 linear light back to 8 bits through the
 * reversed output curve. Before it returns the tables, it runs matchWords over probe colours and
 * compares the result with the reference transform.
 */
#include "platform/imaging/ShaperMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kOne = 0x4000; // 1.0 in 1.14 fixed point

struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using CurvePtr = std::unique_ptr<cmsToneCurve, CurveFree>;

// The profile must be a matrix-shaper, have no CLUT for the perceptual intent in the given
// direction, and connect through XYZ.
bool isPlainMatrixShaper(void* profile, cmsUInt32Number direction) {
    return cmsIsMatrixShaper(profile) && !cmsIsCLUT(profile, INTENT_PERCEPTUAL, direction) &&
           cmsGetPCS(profile) == cmsSigXYZData;
}

// Linear RGB to XYZ: the profile's colorants as columns.
std::optional<cmsMAT3> colorants(void* profile) {
    // Each colorant tag fills one column, so a linear RGB vector times the matrix gives XYZ; any
    // missing tag refuses the profile.
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    cmsMAT3 matrix;
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz)
            return std::nullopt;
        matrix.v[0].n[column] = xyz->X;
        matrix.v[1].n[column] = xyz->Y;
        matrix.v[2].n[column] = xyz->Z;
    }
    return matrix;
}

const cmsToneCurve* toneCurve(void* profile, int channel) {
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
}

int32_t fixed14(double value) {
    return int32_t(std::floor(value * kOne + 0.5));
}

// A value of 0 to 1 in 8 bits, rounded through 16 bits the way lcms2 packs it.
uint8_t eightBits(double value) {
    const double within = value > 0 ? std::min(value, 1.0) : 0.0; // NaN too
    const auto word = uint32_t(std::floor(within * 65535.0 + 0.5));
    return uint8_t((word * 65281u + 8388608u) >> 24);
}

// Every primary and grey ramp, and a grid through the cube.
std::vector<uint32_t> probeColours() {
    // That is 256 levels of red, green, blue and grey (1024 words) plus a 17-step grid (4913 words
    // at levels 0, 15, 31 up to 255), all opaque.
    std::vector<uint32_t> words;
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t word : {v << 16, v << 8, v, v << 16 | v << 8 | v})
            words.push_back(0xFF000000u | word);
    constexpr uint32_t kSteps = 17;
    for (uint32_t r = 0; r < kSteps; ++r)
        for (uint32_t g = 0; g < kSteps; ++g)
            for (uint32_t b = 0; b < kSteps; ++b)
                words.push_back(0xFF000000u | (r * 255 / (kSteps - 1)) << 16 |
                                (g * 255 / (kSteps - 1)) << 8 | b * 255 / (kSteps - 1));
    return words;
}

// All four bytes are compared, alpha included, and each may differ by at most 1.
bool withinOneStep(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

} // namespace

std::unique_ptr<const ShaperMatrix> ShaperMatrix::make(void* source, void* destination,
                                                       void* reference) {
    if (!isPlainMatrixShaper(source, LCMS_USED_AS_INPUT) ||
        !isPlainMatrixShaper(destination, LCMS_USED_AS_OUTPUT))
        return nullptr;
    const std::optional<cmsMAT3> from = colorants(source);
    const std::optional<cmsMAT3> to = colorants(destination);
    cmsMAT3 toInverse;
    if (!from || !to || !_cmsMAT3inverse(&*to, &toInverse))
        return nullptr;
    cmsMAT3 combined;
    // The result takes source linear RGB through XYZ into destination linear RGB.
    _cmsMAT3per(&combined, &toInverse, &*from);

    int32_t matrix[3][3];
    for (int row = 0; row < 3; ++row) {
        const cmsVEC3& entries = combined.v[row];
        // Three products of 1.14 numbers must stay within 32 bits (and a
        // damaged profile's colorants may be no numbers at all).
        if (!(std::fabs(entries.n[0]) + std::fabs(entries.n[1]) + std::fabs(entries.n[2]) < 7.9))
            return nullptr;
        for (int column = 0; column < 3; ++column)
            matrix[row][column] = fixed14(entries.n[column]);
    }
    std::unique_ptr<ShaperMatrix> tables(new ShaperMatrix);
    for (int channel = 0; channel < 3; ++channel) {
        const cmsToneCurve* in = toneCurve(source, channel);
        const cmsToneCurve* out = toneCurve(destination, channel);
        if (!in || !out)
            return nullptr;
        // Each product is a 1.14 coefficient times a 1.14 level, which is 28 fraction bits.
        // Summing the three channels' shares with the extra 2^13 and shifting right by 14 rounds
        // that sum to the nearest 1.14 value.
        for (int value = 0; value < 256; ++value) {
            const float linear = cmsEvalToneCurveFloat(in, float(value / 255.0));
            if (std::isnan(linear))
                return nullptr;
            const int32_t fixed = fixed14(std::clamp(linear, 0.0f, 1.0f));
            Share& share = tables->_shares[channel][value];
            for (int row = 0; row < 3; ++row)
                // The red share carries the rounding of the sum.
                share.out[row] = matrix[row][channel] * fixed + (channel == 0 ? kOne / 2 : 0);
        }
        // The output curve is inverted so that linear light maps back to encoded values; CurvePtr
        // frees the inverse on every return.
        const CurvePtr inverse(cmsReverseToneCurve(out));
        if (!inverse)
            return nullptr;
        // There are 16385 entries, indices 0 to kOne, which is exactly the range matchWords clamps
        // to.
        for (int linear = 0; linear <= kOne; ++linear)
            tables->_fromLinear[channel][linear] =
                eightBits(cmsEvalToneCurveFloat(inverse.get(), float(linear / double(kOne))));
    }

    std::vector<uint32_t> probe = probeColours();
    std::vector<uint32_t> expected = probe;
    // The reference transform converts a copy in place, and matchWords then runs over the probe as
    // a single row of words.
    cmsDoTransform(reference, expected.data(), expected.data(), cmsUInt32Number(expected.size()));
    tables->matchWords(reinterpret_cast<uchar*>(probe.data()), int(probe.size()), 1,
                       qsizetype(probe.size() * sizeof(uint32_t)));
    for (size_t i = 0; i < probe.size(); ++i)
        if (!withinOneStep(probe[i], expected[i]))
            return nullptr;
    return tables;
}

void ShaperMatrix::matchWords(uchar* bits, int width, int height, qsizetype bytesPerLine) const {
    const auto& [red, green, blue] = _shares;
    const auto& [toRed, toGreen, toBlue] = _fromLinear;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(kOne);
#endif
    for (int y = 0; y < height; ++y) {
        // Rows lie bytesPerLine apart, so any padding at the end of a row is never touched.
        auto* word = reinterpret_cast<uint32_t*>(bits + y * bytesPerLine);
        for (int x = 0; x < width; ++x) {
            const uint32_t w = word[x];
            const Share& r = red[(w >> 16) & 0xFF];
            const Share& g = green[(w >> 8) & 0xFF];
            const Share& b = blue[w & 0xFF];
#ifdef __SSE2__
            // The three sums side by side, cut to 0...1 by saturating to 16 bits.
            const __m128i sum = _mm_add_epi32(
                _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(r.out)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(g.out))),
                _mm_load_si128(reinterpret_cast<const __m128i*>(b.out)));
            // The arithmetic shift keeps a negative sum negative, so the max with zero clamps it
            // to 0 after packing; packing saturates to 16 bits, and the min caps the value at
            // kOne.
            const __m128i shifted = _mm_srai_epi32(sum, 14);
            const __m128i linear =
                _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(shifted, shifted), zero), one);
            // Lanes 0, 1 and 2 hold rows red, green and blue; the fourth lane, always 0, is
            // ignored.
            word[x] = (w & 0xFF000000u) | uint32_t(toRed[_mm_extract_epi16(linear, 0)]) << 16 |
                      uint32_t(toGreen[_mm_extract_epi16(linear, 1)]) << 8 |
                      toBlue[_mm_extract_epi16(linear, 2)];
#else
            const auto linear = [&](int row) {
                return std::clamp((r.out[row] + g.out[row] + b.out[row]) >> 14, 0, kOne);
            };
            word[x] = (w & 0xFF000000u) | uint32_t(toRed[linear(0)]) << 16 |
                      uint32_t(toGreen[linear(1)]) << 8 | toBlue[linear(2)];
#endif
        }
    }
}
