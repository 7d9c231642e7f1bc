/*
 * Builds a context either from a type number, which sets one size limit for both axes, or by
 * reading another context through its interface getters.
 */
#include "engine/core/Context.h"

namespace reelforge {

int32_t CReelforgeContext::sizeLimitForType(int32_t type) {
    switch (static_cast<uint32_t>(type)) {
    case 0: return 2048;
    case 1: return 1024;
    case 2: return 512;
    case 3: return 256;
    // Types outside 0 to 3, negatives included, get a limit of 0.
    default: return 0;
    }
}

CReelforgeContext::CReelforgeContext(int32_t type)
    : m_nSizeLimitX(sizeLimitForType(type)), m_nSizeLimitY(sizeLimitForType(type)), m_nType(type) {}

CReelforgeContext::CReelforgeContext(const IReelforgeContextInt& other)
    : peru::CObject(),
      m_nSizeLimitX(other.getSizeLimitX()),
      m_nSizeLimitY(other.getSizeLimitY()),
      m_dValue(other.getValue()),
      m_pProgress(other.getProgress()),
      m_pPictures(other.getPictureShare()),
      m_nType(other.getType()) {}

}  // namespace reelforge
