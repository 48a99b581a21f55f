#include "catalog/PixelAdjustments.h"

#include "platform/foundation/Geometry.h"
#include "platform/foundation/ParallelRanges.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/imaging/Sharpness.h"

#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__) && defined(__clang__)
#include <immintrin.h>
#elif defined(__x86_64__)
// GCC 12 takes the intrinsics' deliberately undefined values for mistakes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

// A colour matrix acting on the row vector (red, green, blue, 1).
using Matrix = std::array<std::array<float, 4>, 4>;

constexpr double kRedWeight = 0.3086;
constexpr double kGreenWeight = 0.6094;
constexpr double kBlueWeight = 0.0820;

Matrix identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    }
    return m;
}

Matrix scaling(float s) {
    Matrix m = identity();
    m[0][0] = m[1][1] = m[2][2] = s;
    return m;
}

Matrix translation(float t) {
    Matrix m = identity();
    m[3][0] = m[3][1] = m[3][2] = t;
    return m;
}

Matrix saturationBlock(float st) {
    const double rest = 1.0 - st;
    const float r = float(rest * kRedWeight);
    const float g = float(rest * kGreenWeight);
    const float b = float(rest * kBlueWeight);
    Matrix m = identity();
    m[0] = {float(rest * kRedWeight + st), r, r, 0};
    m[1] = {g, float(rest * kGreenWeight + st), g, 0};
    m[2] = {b, b, float(rest * kBlueWeight + st), 0};
    return m;
}

// Each block goes in front of the matrix, so a pixel meets brightness first,
// then saturation, then contrast. False when every adjustment is neutral.
bool colorMatrix(float ct, float st, float br, Matrix& m) {
    m = identity();
    bool applied = false;
    if (ct != 1.0f) {
        const Matrix block = product(
            product(product(product(scaling(1.0f / 255.0f), translation(-0.5f)), scaling(ct)),
                    translation(0.5f)),
            scaling(255.0f));
        m = product(block, m);
        applied = true;
    }
    if (st != 1.0f) {
        m = product(saturationBlock(st), m);
        applied = true;
    }
    if (br != 1.0f) {
        m = product(scaling(br), m);
        applied = true;
    }
    return applied;
}

// The pixel loops below are written so that the compiler vectorises them:
// no branches per pixel, what applies is chosen once per row. On x86-64 they
// are also built for AVX2 and for AVX-512 (x86-64-v4), twice as wide again,
// and picked at run time; without contraction into fused multiply-adds every
// build gives the same result.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LUMISK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define LUMISK_VECTOR_CLONES
#endif
#define LUMISK_ALWAYS_INLINE inline __attribute__((always_inline))

// Truncated toward zero and clamped to a sample; not-a-number gives 0.
LUMISK_ALWAYS_INLINE int32_t toSample(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return int32_t(v);
}

LUMISK_ALWAYS_INLINE int32_t clampSample(int32_t v) {
    v = v > 0 ? v : 0;
    return v < 255 ? v : 255;
}

// The same as toSample for a number known to lie within +-2^31 (so never
// not-a-number): truncated first, clamped as a whole number, which takes
// fewer steps than clamping the float.
LUMISK_ALWAYS_INLINE int32_t boundedToSample(float v) {
    return clampSample(int32_t(v));
}

// The result's pixel word: bytes red, green, blue, 255.
LUMISK_ALWAYS_INLINE uint32_t packRGBX(uint32_t r, uint32_t g, uint32_t b) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return r | g << 8 | b << 16 | 0xFF000000u;
#else
    return r << 24 | g << 16 | b << 8 | 0xFFu;
#endif
}

LUMISK_ALWAYS_INLINE int32_t redOf(uint32_t argb) {
    return int32_t((argb >> 16) & 0xFF);
}
LUMISK_ALWAYS_INLINE int32_t greenOf(uint32_t argb) {
    return int32_t((argb >> 8) & 0xFF);
}
LUMISK_ALWAYS_INLINE int32_t blueOf(uint32_t argb) {
    return int32_t(argb & 0xFF);
}

// Coefficients up to this size keep every sum within +-2^31 (3 x 255 x 2^20 + 2^20).
constexpr float kBoundedCoefficient = float(1 << 20);

// The matrix entries the pixel loop uses, in the order each channel sums them.
struct Coefficients {
    float r[4], g[4], b[4];
    // Every entry a number of at most kBoundedCoefficient: sums need no
    // not-a-number or overflow care.
    bool bounded;

    explicit Coefficients(const Matrix& m)
        : r{m[0][0], m[1][0], m[2][0], m[3][0]}, g{m[0][1], m[1][1], m[2][1], m[3][1]}, b{m[0][2],
                                                                                          m[1][2],
                                                                                          m[2][2],
                                                                                          m[3][2]},
          bounded(true) {
        for (const float* channel : {r, g, b})
            for (int i = 0; i < 4; ++i)
                bounded = bounded && std::fabs(channel[i]) <= kBoundedCoefficient;
    }
};

enum class MatrixUse { None, Bounded, General };

// The colour matrix of one pixel, its entries held where the loop keeps them.
template <MatrixUse Use> struct Mix {
    float r0 = 0, r1 = 0, r2 = 0, r3 = 0, g0 = 0, g1 = 0, g2 = 0, g3 = 0, b0 = 0, b1 = 0, b2 = 0,
          b3 = 0;

    explicit Mix(const Coefficients* c) {
        if constexpr (Use != MatrixUse::None) {
            r0 = c->r[0], r1 = c->r[1], r2 = c->r[2], r3 = c->r[3];
            g0 = c->g[0], g1 = c->g[1], g2 = c->g[2], g3 = c->g[3];
            b0 = c->b[0], b1 = c->b[1], b2 = c->b[2], b3 = c->b[3];
        }
    }

    LUMISK_ALWAYS_INLINE uint32_t pixel(int32_t r, int32_t g, int32_t b) const {
        if constexpr (Use != MatrixUse::None) {
            const float fr = float(r), fg = float(g), fb = float(b);
            const float nr = fr * r0 + fg * r1 + fb * r2 + r3;
            const float ng = fr * g0 + fg * g1 + fb * g2 + g3;
            const float nb = fr * b0 + fg * b1 + fb * b2 + b3;
            if constexpr (Use == MatrixUse::Bounded) {
                r = boundedToSample(nr);
                g = boundedToSample(ng);
                b = boundedToSample(nb);
            } else {
                r = toSample(nr);
                g = toSample(ng);
                b = toSample(nb);
            }
        }
        return packRGBX(uint32_t(r), uint32_t(g), uint32_t(b));
    }
};

// One result row from one source row through the colour matrix (unless Use is
// None), without sharpening.
template <MatrixUse Use>
LUMISK_ALWAYS_INLINE void plainRow(const uint32_t* __restrict from, uint32_t* __restrict to,
                                   int count, const Coefficients* c) {
    const Mix<Use> mix(c);
    for (int x = 0; x < count; ++x) {
        const uint32_t p = from[x];
        to[x] = mix.pixel(redOf(p), greenOf(p), blueOf(p));
    }
}

// Result pixels from source pixels, each shifted by its sharpening (see
// shiftPart) and then passed through the colour matrix (unless Use is None).
template <MatrixUse Use>
LUMISK_ALWAYS_INLINE void shiftedPart(const uint32_t* __restrict from,
                                      const int32_t* __restrict shift, uint32_t* __restrict to,
                                      int count, const Coefficients* c) {
    const Mix<Use> mix(c);
    for (int x = 0; x < count; ++x) {
        const uint32_t p = from[x];
        // An unchanged lightness shifts by 0, which leaves the pixel as it is.
        const int32_t s = shift[x];
        to[x] = mix.pixel(clampSample(redOf(p) + s), clampSample(greenOf(p) + s),
                          clampSample(blueOf(p) + s));
    }
}

LUMISK_VECTOR_CLONES void plainRow(const uint32_t* from, uint32_t* to, int count,
                                   const Coefficients* c) {
    if (!c)
        plainRow<MatrixUse::None>(from, to, count, c);
    else if (c->bounded)
        plainRow<MatrixUse::Bounded>(from, to, count, c);
    else
        plainRow<MatrixUse::General>(from, to, count, c);
}

LUMISK_VECTOR_CLONES void shiftedPart(const uint32_t* from, const int32_t* shift, uint32_t* to,
                                      int count, const Coefficients* c) {
    if (!c)
        shiftedPart<MatrixUse::None>(from, shift, to, count, c);
    else if (c->bounded)
        shiftedPart<MatrixUse::Bounded>(from, shift, to, count, c);
    else
        shiftedPart<MatrixUse::General>(from, shift, to, count, c);
}

#if defined(__x86_64__) && defined(__GNUC__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#define LUMISK_WIDE_KERNEL 1
#define LUMISK_AVX512 __attribute__((target("avx512f,avx512bw")))

// Where the processor has them, sixteen pixels at a time with byte-wise
// saturating sums, which the vectoriser does not find on its own: a pixel's
// shift is added to its three samples in two steps, and packing clamps.
bool hasWideKernel() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

// Byte indexes within each 128-bit lane of a pixel vector; -1 clears a byte.
struct LaneBytes {
    alignas(64) int8_t bytes[64];

    constexpr LaneBytes(std::array<int8_t, 16> lane) : bytes{} {
        for (int i = 0; i < 64; ++i)
            bytes[i] = lane[size_t(i % 16)];
    }
};

// The source's words hold blue, green, red, alpha in memory.
constexpr LaneBytes kRedBytes({2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1});
constexpr LaneBytes kGreenBytes({1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1});
constexpr LaneBytes kBlueBytes({0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1});
// The low byte of each word to its three sample bytes.
constexpr LaneBytes kSpreadBytes({0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1});
// Four reds, four greens, four blues, four 255s to red, green, blue, 255 four times.
constexpr LaneBytes kInterleaveBytes({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
constexpr LaneBytes kRGBBytes({2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1});

LUMISK_AVX512 inline __m512i load(const LaneBytes& table) {
    return _mm512_load_si512(table.bytes);
}

// The colour matrix on sixteen pixels, as Mix::pixel does on one.
struct WideMix {
    __m512 r[4], g[4], b[4];
    bool matrix;
    bool bounded;

    LUMISK_AVX512 explicit WideMix(const Coefficients* c)
        : matrix(c != nullptr), bounded(c && c->bounded) {
        for (int i = 0; i < 4 && c; ++i) {
            r[i] = _mm512_set1_ps(c->r[i]);
            g[i] = _mm512_set1_ps(c->g[i]);
            b[i] = _mm512_set1_ps(c->b[i]);
        }
    }

    // In the same order as Mix::pixel, so the sums round alike. Bounded sums
    // convert exactly and are clamped by the packing; otherwise the minimum
    // keeps a not-a-number, whose conversion packs to 0, as toSample gives,
    // and sums beyond 2^31 at 255.
    LUMISK_AVX512 __m512i sample(__m512 fr, __m512 fg, __m512 fb, const __m512* m) const {
        const __m512 sum = _mm512_add_ps(
            _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(fr, m[0]), _mm512_mul_ps(fg, m[1])),
                          _mm512_mul_ps(fb, m[2])),
            m[3]);
        return _mm512_cvttps_epi32(bounded ? sum : _mm512_min_ps(_mm512_set1_ps(255.0f), sum));
    }

    LUMISK_AVX512 __m512i pixels(__m512i words) const {
        if (!matrix)
            return _mm512_or_si512(_mm512_shuffle_epi8(words, load(kRGBBytes)),
                                   _mm512_set1_epi32(int(0xFF000000u)));
        const __m512 fr = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(words, load(kRedBytes)));
        const __m512 fg = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(words, load(kGreenBytes)));
        const __m512 fb = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(words, load(kBlueBytes)));
        // Packing with signed saturation to 16 bits, then unsigned to 8,
        // clamps each sample to 0 to 255.
        const __m512i rg = _mm512_packs_epi32(sample(fr, fg, fb, r), sample(fr, fg, fb, g));
        const __m512i bx = _mm512_packs_epi32(sample(fr, fg, fb, b), _mm512_set1_epi32(255));
        return _mm512_shuffle_epi8(_mm512_packus_epi16(rg, bx), load(kInterleaveBytes));
    }
};

// plainRow on sixteen pixels at a time, whole aligned lines of the result
// going straight to memory as a copy's do.
LUMISK_AVX512 void widePlainRow(const uint32_t* __restrict from, uint32_t* __restrict to, int count,
                                const Coefficients* c) {
    const WideMix mix(c);
    for (int x = 0; x < count; x += 16) {
        const __mmask16 mask =
            count - x >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - x)) - 1);
        const __m512i result = mix.pixels(_mm512_maskz_loadu_epi32(mask, from + x));
        if (mask == 0xFFFF && (reinterpret_cast<uintptr_t>(to + x) & 63) == 0)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to + x), result);
        else
            _mm512_mask_storeu_epi32(to + x, mask, result);
    }
}

// The lightness of sixteen pixels, as lightnessPart works it out: the low
// byte of each word, blue, meets green and red shifted onto it.
LUMISK_AVX512 inline __m512i wideLightness(__m512i p) {
    const __m512i g = _mm512_srli_epi32(p, 8);
    const __m512i r = _mm512_srli_epi32(p, 16);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i most = _mm512_and_si512(_mm512_max_epu8(_mm512_max_epu8(p, g), r), byte);
    const __m512i least = _mm512_and_si512(_mm512_min_epu8(_mm512_min_epu8(p, g), r), byte);
    return _mm512_srli_epi32(_mm512_add_epi32(most, least), 1);
}

// A sharpened row in one pass, sixteen pixels at a time: the lightness of the
// row below (when belowSource is given) is worked out a block ahead of the
// shifts, which are those shiftPart makes, applied as shiftedPart applies them. The column sums of
// a block and its neighbours stay in registers; the one-pixel offsets are taken from them, not read
// again from memory, where they would straddle what was just written. The lightness rows hold 32
// values more on either side. Meanwhile the pixels at ahead are asked for from memory a line at a
// time.
LUMISK_AVX512 void wideSharpenedRow(const uint32_t* __restrict from,
                                    const uint32_t* __restrict belowSource,
                                    const int32_t* __restrict above,
                                    const int32_t* __restrict centre, int32_t* __restrict below,
                                    uint32_t* __restrict to, int count, float k,
                                    const Coefficients* c, const uint32_t* ahead) {
    const WideMix mix(c);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi32(255);
    const __m512i spread = load(kSpreadBytes);
    const __m512 factor = _mm512_set1_ps(k);
    // Whole blocks of a result row that starts on a cache line are lines of their own.
    const bool streamed = (reinterpret_cast<uintptr_t>(to) & 63) == 0;
    const auto blockMask = [count](int x) {
        return count - x >= 16 ? __mmask16(0xFFFF)
                               : __mmask16(count > x ? (1u << (count - x)) - 1 : 0);
    };
    // The lightness of the block of the row below from at on, made when asked for.
    const auto belowBlock = [&](int at, __mmask16 mask) LUMISK_AVX512 {
        if (!belowSource)
            return _mm512_loadu_si512(below + at);
        const __m512i lightness = wideLightness(_mm512_maskz_loadu_epi32(mask, belowSource + at));
        _mm512_storeu_si512(below + at, lightness);
        return lightness;
    };
    // Before the row, the columns count as 0: the first pixel is not sharpened.
    __m512i before = zero;
    __m512i lc = _mm512_loadu_si512(centre);
    __m512i current = _mm512_add_epi32(_mm512_add_epi32(_mm512_loadu_si512(above), lc),
                                       belowBlock(0, blockMask(0)));
    // inner: the pixels that are sharpened; the first and last of the row
    // shift by 0.
    const auto block = [&](int x, __mmask16 mask, __mmask16 afterMask, __mmask16 inner,
                           bool whole) LUMISK_AVX512 {
        _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
        const __m512i centreAfter = _mm512_loadu_si512(centre + x + 16);
        const __m512i after =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_loadu_si512(above + x + 16), centreAfter),
                             belowBlock(x + 16, afterMask));
        const __m512i neighbours = _mm512_sub_epi32(
            _mm512_add_epi32(_mm512_add_epi32(_mm512_alignr_epi32(current, before, 15), current),
                             _mm512_alignr_epi32(after, current, 1)),
            lc);
        const __m512i delta = _mm512_cvttps_epi32(_mm512_mul_ps(
            _mm512_cvtepi32_ps(_mm512_sub_epi32(neighbours, _mm512_slli_epi32(lc, 3))), factor));
        const __m512i s = _mm512_maskz_sub_epi32(
            inner, _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(lc, delta), zero), top), lc);
        const __m512i p = _mm512_maskz_loadu_epi32(mask, from + x);
        const __m512i up = _mm512_shuffle_epi8(_mm512_max_epi32(s, zero), spread);
        const __m512i down =
            _mm512_shuffle_epi8(_mm512_max_epi32(_mm512_sub_epi32(zero, s), zero), spread);
        const __m512i result = mix.pixels(_mm512_subs_epu8(_mm512_adds_epu8(p, up), down));
        if (whole)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to + x), result);
        else
            _mm512_mask_storeu_epi32(to + x, mask, result);
        before = current;
        current = after;
        lc = centreAfter;
    };
    int x = 0;
    // Blocks whose block after is whole too, the first pixel set apart.
    for (; x + 32 < count; x += 16)
        block(x, 0xFFFF, 0xFFFF, x == 0 ? __mmask16(0xFFFE) : __mmask16(0xFFFF), streamed);
    for (; x < count; x += 16) {
        const __mmask16 mask = blockMask(x);
        __mmask16 inner = x == 0 ? __mmask16(mask & 0xFFFE) : mask;
        if (count - x <= 16)
            inner &= __mmask16(~(1u << (count - 1 - x)));
        block(x, mask, blockMask(x + 16), inner, streamed && mask == 0xFFFF);
    }
}
#endif

// The lightness change of pixels of the centre row from their 3 x 3
// neighbourhoods. The pixels are inner ones: the lightness one pixel to
// either side is there. columns has room for count + 2.
LUMISK_VECTOR_CLONES void shiftPart(const int32_t* __restrict above,
                                    const int32_t* __restrict centre,
                                    const int32_t* __restrict below, int32_t* __restrict columns,
                                    int32_t* __restrict shift, int count, float k) {
    for (int x = 0; x < count + 2; ++x)
        columns[x] = above[x - 1] + centre[x - 1] + below[x - 1];
    for (int x = 0; x < count; ++x) {
        const int32_t lc = centre[x];
        const int32_t neighbours = columns[x] + columns[x + 1] + columns[x + 2] - lc;
        const int32_t delta = int32_t(float(neighbours - 8 * lc) * k);
        shift[x] = clampSample(lc - delta) - lc;
    }
}

LUMISK_VECTOR_CLONES void lightnessPart(const uint32_t* __restrict from, int32_t* __restrict to,
                                        int count) {
    for (int x = 0; x < count; ++x) {
        const int32_t r = redOf(from[x]), g = greenOf(from[x]), b = blueOf(from[x]);
        const int32_t most = std::max(r, std::max(g, b));
        const int32_t least = std::min(r, std::min(g, b));
        to[x] = (most + least) >> 1;
    }
}

struct Job {
    const uchar* sourceBits;
    qsizetype sourceStride;
    uchar* resultBits;
    qsizetype resultStride;
    int width;
    int height;
    bool sharpen;
    float k;
    const Coefficients* matrix;

    const uint32_t* sourceRow(int y) const {
        return reinterpret_cast<const uint32_t*>(sourceBits + sourceStride * y);
    }
    uint32_t* resultRow(int y) const {
        return reinterpret_cast<uint32_t*>(resultBits + resultStride * y);
    }
};

// Pixels of a row worked on at a time: the lightness of the row below, the
// shifts and the result of a piece stay in the first-level cache from one
// loop to the next.
constexpr int kPiece = 512;
constexpr int kPixelsPerLine = 16;
// Lightness values kept on either side of a row, which the sixteen-pixel
// blocks read one past the row's ends (and the block ahead, past its end).
constexpr size_t kLightnessMargin = 32;

// Rows first to last - 1. Each band reads the source rows around it itself, so
// bands are independent and the result does not depend on how rows are split.
void runRows(const Job& job, int first, int last) {
    const int width = job.width;
#if defined(LUMISK_WIDE_KERNEL)
    const bool wide = hasWideKernel();
    if (!job.sharpen && wide) {
        for (int y = first; y < last; ++y)
            widePlainRow(job.sourceRow(y), job.resultRow(y), width, job.matrix);
        // Streamed stores are seen by other threads only after a fence.
        _mm_sfence();
        return;
    }
#endif
    if (!job.sharpen) {
        for (int y = first; y < last; ++y)
            plainRow(job.sourceRow(y), job.resultRow(y), width, job.matrix);
        return;
    }
    // Lightness of three consecutive rows, row r in slot r % 3, computed once
    // each, with room for 16 values on either side; then a piece's column
    // sums and shifts.
    // Rows start on a cache line, as the blocks read from them do.
    const size_t rowRoom = (size_t(width) + 2 * kLightnessMargin + 15) & ~size_t(15);
    std::vector<int32_t> scratch(rowRoom * 3 + 2 * kPiece + 2 + 15);
    int32_t* const base =
        scratch.data() + ((64 - reinterpret_cast<uintptr_t>(scratch.data()) % 64) % 64) / 4;
    int32_t* lightness[3] = {base + kLightnessMargin, base + rowRoom + kLightnessMargin,
                             base + 2 * rowRoom + kLightnessMargin};
    int32_t* columns = base + 3 * rowRoom;
    int32_t* shift = columns + kPiece + 2;
    int loaded[3] = {-1, -1, -1};
    auto lightnessOf = [&](int row) {
        const int slot = row % 3;
        if (loaded[slot] != row) {
            lightnessPart(job.sourceRow(row), lightness[slot], width);
            loaded[slot] = row;
        }
        return lightness[slot];
    };
#if defined(LUMISK_WIDE_KERNEL)
    if (wide) {
        for (int y = first; y < last; ++y) {
            const uint32_t* from = job.sourceRow(y);
            uint32_t* to = job.resultRow(y);
            if (y == 0 || y == job.height - 1) {
                widePlainRow(from, to, width, job.matrix);
                continue;
            }
            const int32_t* above = lightnessOf(y - 1);
            const int32_t* centre = lightnessOf(y);
            const int belowSlot = (y + 1) % 3;
            const uint32_t* next = y + 2 < job.height ? job.sourceRow(y + 2) : from;
            wideSharpenedRow(from, loaded[belowSlot] == y + 1 ? nullptr : job.sourceRow(y + 1),
                             above, centre, lightness[belowSlot], to, width, job.k, job.matrix,
                             next);
            loaded[belowSlot] = y + 1;
        }
        // Streamed stores are seen by other threads only after a fence.
        _mm_sfence();
        return;
    }
#endif
    for (int y = first; y < last; ++y) {
        const uint32_t* from = job.sourceRow(y);
        uint32_t* to = job.resultRow(y);
        if (y == 0 || y == job.height - 1) {
            plainRow(from, to, width, job.matrix);
            continue;
        }
        const int32_t* above = lightnessOf(y - 1);
        const int32_t* centre = lightnessOf(y);
        // The lightness of the row below is worked out a piece at a time, just
        // ahead of the shifts, which read it one pixel further on; meanwhile
        // the row after it is asked for from memory, as the processor's own
        // prefetch stops at every page.
        const int belowSlot = (y + 1) % 3;
        int32_t* below = lightness[belowSlot];
        const uint32_t* belowSource = loaded[belowSlot] == y + 1 ? nullptr : job.sourceRow(y + 1);
        const uint32_t* next = y + 2 < job.height ? job.sourceRow(y + 2) : nullptr;
        int belowDone = 0;
        for (int x = 0; x < width; x += kPiece) {
            const int end = std::min(x + kPiece, width);
            // The first and last pixel are not sharpened: they shift by 0.
            const int first = std::max(x, 1), last = std::min(end, width - 1);
            if (belowSource) {
                lightnessPart(belowSource + belowDone, below + belowDone, last + 1 - belowDone);
                belowDone = last + 1;
            }
            shift[0] = 0;
            shiftPart(above + first, centre + first, below + first, columns, shift + (first - x),
                      last - first, job.k);
            if (end == width)
                shift[end - 1 - x] = 0;
            if (next)
                for (int i = x; i < end; i += kPixelsPerLine)
                    __builtin_prefetch(next + i);
            shiftedPart(from + x, shift, to + x, end - x, job.matrix);
        }
        loaded[belowSlot] = y + 1;
    }
}

// Below this many pixels a picture is not worth a second thread.
constexpr qint64 kMinPixelsPerThread = qint64(1) << 18;
// Rows are handed to threads in pieces of about this many pixels: small
// enough that a busy thread's share is taken over by the others, large
// enough that the two extra rows of lightness each piece reads cost little.
constexpr qint64 kPixelsPerPiece = qint64(1) << 18;

int threadCount(const Job& job, int threads) {
    if (threads > 0)
        return threads;
    const qint64 pixels = qint64(job.width) * job.height;
    return int(std::clamp<qint64>(pixels / kMinPixelsPerThread, 1,
                                  std::max(QThread::idealThreadCount(), 1)));
}

// Rows per piece; with several threads at least four pieces each, so that
// small pictures are split too. One thread takes the picture whole, as every
// piece works out the lightness of the rows around it again.
int rowsPerPiece(const Job& job, int threads) {
    if (threads == 1)
        return std::max(job.height, 1);
    const qint64 byPixels = std::max<qint64>(kPixelsPerPiece / std::max(job.width, 1), 1);
    const qint64 byThreads = (qint64(job.height) + 4 * threads - 1) / (4 * threads);
    return int(std::clamp<qint64>(std::min(byPixels, byThreads), 1, job.height));
}

bool isARGB32(QImage::Format format) {
    return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

bool readRect(const QByteArray& item, Rect& rect) {
    float values[4];
    if (item.size() < qsizetype(sizeof values))
        return false;
    std::memcpy(values, item.constData(), sizeof values);
    for (float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    rect = Rect(values[0], values[1], values[2], values[3]);
    return true;
}

// The first whole number from value on, but not below zero.
int firstIndex(float value) {
    return value > 0 ? int(std::min(value, 2.0e9f)) : 0;
}

} // namespace

bool PixelAdjustmentsChangeNothing(float sh, float ct, float st, float br) {
    Matrix unused;
    return !(sh > 0) && !colorMatrix(ct, st, br, unused);
}

bool ApplyPixelAdjustmentsInto(const QImage& world, QImage& result, float sh, float ct, float st,
                               float br, int threads) {
    Matrix m;
    const bool applied = colorMatrix(ct, st, br, m);
    // Sharpness 9 and up would divide by zero or turn the filter around.
    sh = sh > 0 ? std::min(sh, float(kMaxSharpness)) : 0;
    const bool sharpen = sh != 0 && world.width() >= 3 && world.height() >= 3;
    if (!applied && !sharpen && world.format() == QImage::Format_RGBX8888) {
        result = world;
        return !result.isNull();
    }

    const QImage source =
        isARGB32(world.format()) ? world : world.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) {
        result = QImage();
        return false;
    }
    // A picture shared with anyone else, the source included, is not written to.
    if (result.size() != source.size() || result.format() != QImage::Format_RGBX8888 ||
        !result.isDetached())
        result = RecycledPixels::make(source.size(), QImage::Format_RGBX8888);
    if (result.isNull())
        return false;

    const Coefficients coefficients(m);
    const Job job{source.constBits(),
                  source.bytesPerLine(),
                  result.bits(),
                  result.bytesPerLine(),
                  source.width(),
                  source.height(),
                  sharpen,
                  1.0f / (9.0f - sh),
                  applied ? &coefficients : nullptr};
    const int threadsUsed = threadCount(job, threads);
    parallelRanges(job.height, rowsPerPiece(job, threadsUsed), threadsUsed,
                   [&job](int first, int last) { runRows(job, first, last); });
    return true;
}

QImage ApplyPixelAdjustments(const QImage& world, float sh, float ct, float st, float br) {
    QImage result;
    ApplyPixelAdjustmentsInto(world, result, sh, ct, st, br);
    return result;
}

void ApplyRedEyeCorrection(QImage& bitmap, const QList<QByteArray>& redEyeArray) {
    if (redEyeArray.size() < 2 || bitmap.isNull())
        return;
    const QImage::Format format = bitmap.format();
    if (format != QImage::Format_RGBX8888 && format != QImage::Format_RGBA8888)
        return;
    Rect frame;
    if (!readRect(redEyeArray[0], frame) || !(frame.width() > 0) || !(frame.height() > 0))
        return;

    const qsizetype rowBytes = bitmap.bytesPerLine();
    const int perRow = int(rowBytes / 4);
    const int rows = bitmap.height();
    const qsizetype total = rowBytes * rows / 4;
    const float sx = float(perRow) / frame.width();
    const float sy = float(rows) / frame.height();
    uchar* bits = bitmap.bits();

    for (qsizetype i = 1; i < redEyeArray.size(); ++i) {
        Rect spot;
        if (!readRect(redEyeArray[i], spot))
            continue;
        spot = integralRect(
            Rect(spot.minX() * sx, spot.minY() * sy, spot.width() * sx, spot.height() * sy));
        const float x = spot.minX(), y = spot.minY(), w = spot.width(), h = spot.height();
        const float cx = x + w * 0.5f;
        const float cy = y + h * 0.5f;
        const float r = w * 0.25f;
        for (int yy = firstIndex(y); yy < y + h && yy < rows; ++yy) {
            const int row = rows - 1 - yy;
            for (int xx = firstIndex(x); xx < x + w && xx < perRow; ++xx) {
                const qsizetype index = qsizetype(row) * perRow + xx;
                if (index < 0 || index >= total)
                    continue;
                uchar* p = bits + index * 4;
                const int red = p[0], green = p[1], blue = p[2];
                const int most = std::max(green, blue);
                if (!(red > most && double(most) / red < 0.9))
                    continue;
                const float dx = float(xx) - cx, dy = float(yy) - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (!(d < 2 * r))
                    continue;
                const float f = d <= r ? 1.0f : (r - (d - r)) / r;
                const int least = std::min(green, blue);
                p[0] = uchar(int(float(red) - f * float(red - least)));
            }
        }
    }
}
