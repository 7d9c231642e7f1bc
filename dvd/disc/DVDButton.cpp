/*
 * Stores a button's three rectangles and picks the one for a group.
 */
#include "dvd/disc/DVDButton.h"

namespace dms {

CDVDButton::CDVDButton(int32_t l1, int32_t t1, int32_t w1, int32_t h1, int32_t l2, int32_t t2, int32_t w2,
                       int32_t h2, int32_t l3, int32_t t3, int32_t w3, int32_t h3)
    : m_rects{SRect{l1, t1, w1, h1}, SRect{l2, t2, w2, h2}, SRect{l3, t3, w3, h3}} {}

const CDVDButton::SRect& CDVDButton::getRect(int32_t group) const {
    // The range is tested first, so m_rects is not read outside 0 to 2.
    if (group < 0 || group > 2 || m_rects[group].isUnset()) return m_rects[0];
    return m_rects[group];
}

}  // namespace dms
