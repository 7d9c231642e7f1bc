/*
 * Works out the pixel aspect of a TV norm and display aspect once, at construction, as a reduced
 * fraction that the getters then return unchanged.
 */
#include "engine/core/DisplaySystemInfo.h"

namespace reelforge {

namespace {

// Euclid's method by subtraction. Both arguments must be positive: a zero beside a positive number
// would keep the loop running forever.
int32_t greatestCommonDivisor(int32_t a, int32_t b) {
    while (a != b) {
        if (a > b) {
            a -= b;
        } else {
            b -= a;
        }
    }
    return a;
}

}  // namespace

CDisplaySystemInfo::CDisplaySystemInfo(int32_t format, int32_t norm, int32_t aspect)
    : m_nFormat(format), m_nNorm(norm), m_nAspect(aspect) {
    // Active picture lines and width as the norms define them.
    double lines = norm == kNormNTSC ? 486.0 : 576.0;
    double width = norm == kNormNTSC ? 710.85 : 702.0;
    // PAL 4:3 gives 2304 / 2106, which the divisor 18 reduces to 128 / 117; NTSC 4:3 gives 1944 /
    // 2133, which 27 reduces to 72 / 79.
    int32_t numerator = static_cast<int32_t>(lines * (aspect == kAspect4to3 ? 4 : 16) + 0.5);
    int32_t denominator = static_cast<int32_t>(width * (aspect == kAspect4to3 ? 3 : 9) + 0.5);
    int32_t divisor = greatestCommonDivisor(numerator, denominator);
    m_nPixelAspectNumerator = numerator / divisor;
    m_nPixelAspectDenominator = denominator / divisor;
}

CDisplaySystemInfo::CDisplaySystemInfo(const CDisplaySystemInfo& other)
    : peru::CObject() {
    copyFrom(other);
}

void CDisplaySystemInfo::copyFrom(const CDisplaySystemInfo& other) {
    m_nFormat = other.m_nFormat;
    m_nNorm = other.m_nNorm;
    m_nAspect = other.m_nAspect;
    m_nPixelAspectDenominator = other.m_nPixelAspectDenominator;
    m_nPixelAspectNumerator = other.m_nPixelAspectNumerator;
}

}  // namespace reelforge
