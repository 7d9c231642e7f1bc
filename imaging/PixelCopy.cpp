/*
 * Resamples 32-bit pixels from one caller-owned buffer into a rectangle of another, and paints the
 * border that a smaller picture leaves in its box. Both bilinear entry points forward to one
 * template whose parameter says how many bytes of a pixel are blended, while nearest neighbour has
 * its own loop. The scalers walk the source in integer fixed-point steps and find rows through
 * signed byte strides, widened to ptrdiff_t before the multiplication. No state is kept between
 * calls, and rectangles are not clipped, so the caller has to pass ones that fit the buffers.
 */
#include "imaging/PixelCopy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace peru::gui {

namespace {

// Tracks a whole source position and a 20-bit fraction on both axes and mixes the four pixels
// around that position. With Channels 3 the destination's fourth byte is never written.
template <int Channels>
void scaleBilinear(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                   uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t destinationStride, ELastPixels last) {
    if (!source || !destination || sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return;
    // Limited to four channels because a row memcpy would also overwrite the fourth byte, which
    // the three-channel form has to leave as it was.
    if (Channels == 4 && width == sourceWidth && height == sourceHeight) {
        // Same size: every weight but the first is zero, so the rows copy as they are.
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(destination + ptrdiff_t(y + r) * destinationStride + ptrdiff_t(x) * 4,
                        source + ptrdiff_t(r) * sourceStride, size_t(width) * 4);
        return;
    }
    constexpr int64_t kOne = int64_t(1) << 20;
    // Dividing by the size minus one puts the first destination pixel on the first source pixel
    // and the last on the last, short of truncation. Going from 3 to 4 columns gives 2097152 / 3 =
    // 699050; three steps reach 2097150, so the last column weighs source column 2 with 127 of 128
    // parts. A size of 1 would divide by zero, hence step 0.
    const int64_t stepY = height > 1 ? (int64_t(sourceHeight) * kOne - kOne) / (height - 1) : 0;
    const int64_t stepX = width > 1 ? (int64_t(sourceWidth) * kOne - kOne) / (width - 1) : 0;
    // A destination one pixel wide or high keeps sampling the first source column or row, even
    // with LastSource.
    const bool lastColumnApart = last == ELastPixels::LastSource && width > 1;
    const bool lastRowApart = last == ELastPixels::LastSource && height > 1;
    int64_t fy = 0;
    int32_t sourceRow = 0;
    for (int32_t r = 0; r < height; ++r) {
        if (lastRowApart && r == height - 1) {
            sourceRow = sourceHeight - 1;
            fy = 0;
        }
        const uint8_t* current = source + ptrdiff_t(sourceRow) * sourceStride;
        const uint8_t* next = sourceRow + 1 < sourceHeight ? current + sourceStride : current;
        // Keeps the top 7 of the 20 fraction bits, so the weight runs from 0 to 127; half a pixel,
        // 524288, gives 64.
        const int32_t ty = int32_t((fy & (kOne - 1)) >> 13);
        uint8_t* out = destination + ptrdiff_t(y + r) * destinationStride + ptrdiff_t(x) * 4;
        int64_t fx = 0;
        int32_t column = 0;
        for (int32_t c = 0; c < width; ++c, out += 4) {
            if (lastColumnApart && c == width - 1) {
                column = sourceWidth - 1;
                fx = 0;
            }
            const int32_t wx = int32_t((fx & (kOne - 1)) >> 13);
            // An offset of 0 makes the last column its own right neighbour, which keeps the blend
            // from reading beyond the row.
            const int32_t right = column + 1 < sourceWidth ? 4 : 0;
            const uint8_t* a = current + ptrdiff_t(column) * 4;
            const uint8_t* b = next + ptrdiff_t(column) * 4;
            // The four weights add up to 128 * 128 = 16384, so shifting the weighted sum right by
            // 14 brings it back to 0..255.
            const int32_t w00 = (128 - wx) * (128 - ty), w01 = wx * (128 - ty);
            const int32_t w10 = (128 - wx) * ty, w11 = wx * ty;
#if defined(__SSE2__)
            if constexpr (Channels == 4) {
                // The same sums in 32-bit lanes: each pixel with its right neighbour, channel
                // by channel, times the pair of weights (every weight fits 16 bits).
                int32_t pa, par, pb, pbr;
                // Copying through memcpy avoids assuming that the pixel buffers are aligned for
                // int32_t.
                std::memcpy(&pa, a, 4);
                std::memcpy(&par, a + right, 4);
                std::memcpy(&pb, b, 4);
                std::memcpy(&pbr, b + right, 4);
                const __m128i zero = _mm_setzero_si128();
                const __m128i upper =
                    _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pa), _mm_cvtsi32_si128(par)), zero);
                const __m128i lower =
                    _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pb), _mm_cvtsi32_si128(pbr)), zero);
                // A 32-bit lane holds the left sample in its low half and the right one in its
                // high half, so the weights are packed in the same order. The multiply-add then
                // yields one channel's share of the row.
                __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper, _mm_set1_epi32((w01 << 16) | w00)),
                                            _mm_madd_epi16(lower, _mm_set1_epi32((w11 << 16) | w10)));
                sum = _mm_srli_epi32(sum, 14);
                sum = _mm_packs_epi32(sum, sum);
                sum = _mm_packus_epi16(sum, sum);
                const int32_t pixel = _mm_cvtsi128_si32(sum);
                std::memcpy(out, &pixel, 4);
            } else
#endif
            for (int k = 0; k < Channels; ++k)
                out[k] = uint8_t((a[k] * w00 + a[right + k] * w01 + b[k] * w10 + b[right + k] * w11) >> 14);
            fx += stepX;
            // Moves the whole part of the position into the column; the next line leaves the
            // fraction in fx.
            column = std::min<int32_t>(column + int32_t(fx >> 20), sourceWidth - 1);
            fx &= kOne - 1;
        }
        fy += stepY;
        sourceRow = std::min<int32_t>(sourceRow + int32_t(fy >> 20), sourceHeight - 1);
        fy &= kOne - 1;
    }
}

}  // namespace

void scaleImageNearest(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                       uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t destinationStride, ELastPixels last) {
    if (!source || !destination || sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return;
    if (width == sourceWidth && height == sourceHeight) {
        // Same size: every sample is the pixel itself, so the rows copy as they are.
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(destination + ptrdiff_t(y + r) * destinationStride + ptrdiff_t(x) * 4,
                        source + ptrdiff_t(r) * sourceStride, size_t(width) * 4);
        return;
    }
    // In 32 bits the steps of a source 32768 pixels or more across would overflow.
    const int64_t stepY = height > 1 ? (int64_t(sourceHeight) * 65536 - 65536) / (height - 1) : 0;
    const int64_t stepX = width > 1 ? (int64_t(sourceWidth) * 65536 - 65536) / (width - 1) : 0;
    const bool lastSource = last == ELastPixels::LastSource;
    int64_t fy = 0;
    for (int32_t r = 0; r < height; ++r, fy += stepY) {
        const int64_t sourceRow = lastSource && r == height - 1 ? sourceHeight - 1 : fy >> 16;
        const uint8_t* row = source + ptrdiff_t(sourceRow) * sourceStride;
        uint8_t* out = destination + ptrdiff_t(y + r) * destinationStride + ptrdiff_t(x) * 4;
        int64_t fx = 0;
        for (int32_t c = 0; c < width; ++c, fx += stepX, out += 4) std::memcpy(out, row + (fx >> 16) * 4, 4);
        // After the loop, out stands one pixel past the row's end, so this rewrites the last
        // pixel. From 3 to 4 columns the step is 131072 / 3 = 43690, and the last position, 131070
        // >> 16, is column 1; the rewrite makes it column 2.
        if (lastSource && width > 1) std::memcpy(out - 4, row + ptrdiff_t(sourceWidth - 1) * 4, 4);
    }
}

void scaleImageBilinear(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                        uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t destinationStride, ELastPixels last) {
    scaleBilinear<4>(source, sourceWidth, sourceHeight, sourceStride, destination, x, y, width, height,
                     destinationStride, last);
}

void scaleImageBilinearRGB(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                           uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t destinationStride, ELastPixels last) {
    scaleBilinear<3>(source, sourceWidth, sourceHeight, sourceStride, destination, x, y, width, height,
                     destinationStride, last);
}

// Rows above and below the picture are painted whole, rows beside it in two spans. In a box 10
// wide with left 1 and width 8, those are columns 0 and 9; an empty span, as with left 0, writes
// nothing. The rectangle has to lie inside the box.
void fillLetterbox(uint8_t* destination, int32_t stride, int32_t boxWidth, int32_t boxHeight, int32_t left,
                   int32_t top, int32_t width, int32_t height, uint8_t alpha) {
    if (!destination) return;
    const uint8_t border[4] = {0, 0, 0, alpha};
    auto paint = [&](int32_t row, int32_t from, int32_t to) {
        uint8_t* p = destination + ptrdiff_t(row) * stride + ptrdiff_t(from) * 4;
        for (int32_t x = from; x < to; ++x, p += 4) std::memcpy(p, border, 4);
    };
    for (int32_t row = 0; row < boxHeight; ++row) {
        if (row < top || row >= top + height) {
            paint(row, 0, boxWidth);
        } else {
            paint(row, 0, left);
            paint(row, left + width, boxWidth);
        }
    }
}

}  // namespace peru::gui
