/*
 * Works out slideshow timing, either by splitting the looped music's length among the pictures or
 * from the fixed lengths.
 */
#include "editor/project/SlideDuration.h"

#include <algorithm>

#include "editor/shell/Utilities.h"

namespace med {

CSlideDuration::CSlideDuration() = default;
CSlideDuration::~CSlideDuration() = default;

void CSlideDuration::compute(int slideCount, double musicLength, double& picture, double& transition,
                             double& total) const {
    if (m_bAutoMode) {
        total = musicLength * m_nLoopCount;
        splitSlideDuration(m_dProportion, slideCount, total, m_bTransitionEnabled, picture, transition);
        return;
    }
    const int count = std::max(slideCount, 0);
    picture = m_dPictureDuration;
    transition = getTransitionDuration();
    total = count * picture;
    // Three pictures of 3.0 s with 2.5 s transitions take 9.0 + 2 * 2.5 = 14.0 s.
    if (transition > 0.0 && count > 1) total += (count - 1) * transition;
}

}  // namespace med
