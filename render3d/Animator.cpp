/*
 * Steps animations by frame number. The animator keeps a schedule of lists keyed by frame; each
 * advance takes the list due, steps its entries and files them again under the frame they name
 * next. A second map keeps the keys from when the animations were added, and reset rebuilds the
 * schedule from it. A node animation sits between the animator and its transforms: it reports
 * their earliest frame and applies those due to its node.
 */
#include "render3d/Animator.h"

#include <algorithm>

namespace m3d {

CAnimator::~CAnimator() = default;

void CAnimator::addAnimation(IAnimation* animation) {
    if (!animation) return;
    // The key is read once, here, so give a node animation its transforms before adding it. A key
    // at or below the current frame does not come up before a reset.
    const int32_t key = animation->getNextFrame();
    m_registry[key].emplace_back(animation);
    m_schedule[key].emplace_back(animation);
}

void CAnimator::reset() {
    m_nFrame = -1;
    m_schedule = m_registry;
    for (auto& [frame, list] : m_registry)
        for (auto& animation : list) animation->reset();
}

bool CAnimator::advanceFrame() {
    if (m_schedule.empty()) return false;
    ++m_nFrame;
    auto due = m_schedule.find(m_nFrame);
    if (due == m_schedule.end()) return true;
    // The list may grow while it runs: an animation that names this frame
    // again is stepped again. Map nodes stay put when others are added.
    std::vector<peru::P<IAnimation>>& list = due->second;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The pointer is copied because schedule may push to this same list and move its storage;
        // the loop uses an index for the same reason.
        peru::P<IAnimation> animation = list[i];
        // An ended animation leaves the schedule but stays in the registry, so reset brings it
        // back.
        if (!animation->step()) continue;
        const int32_t next = animation->getNextFrame();
        if (next != -1) schedule(next, std::move(animation));
    }
    // Extracting keeps the map node, and clearing the vector keeps its capacity, for schedule to
    // use again.
    m_spare = m_schedule.extract(due);
    m_spare.mapped().clear();
    return true;
}

void CAnimator::schedule(int32_t frame, peru::P<IAnimation> animation) {
    auto found = m_schedule.find(frame);
    if (found == m_schedule.end()) {
        if (m_spare.empty()) {
            found = m_schedule.emplace(frame, std::vector<peru::P<IAnimation>>()).first;
        } else {
            // A map key can be changed only while the node is outside the map. The insert leaves
            // m_spare empty.
            m_spare.key() = frame;
            found = m_schedule.insert(std::move(m_spare)).position;
        }
    }
    found->second.push_back(std::move(animation));
}

CWorldNodeAnimation::CWorldNodeAnimation(IWorldNode* node) : m_pNode(node) {}

CWorldNodeAnimation::~CWorldNodeAnimation() = default;

void CWorldNodeAnimation::addTransform(IAnimationTransform* transform) {
    if (!transform) return;
    m_transforms.emplace_back(transform);
    recompute();
}

void CWorldNodeAnimation::recompute() {
    if (m_transforms.empty()) {
        m_nNextFrame = kNoTransforms;
        return;
    }
    // Ended transforms (-1) no longer count; with all of them ended, neither does the node.
    int32_t next = -1;
    // Takes the smallest frame that is not -1: 5, -1 and 3 give 3.
    for (auto& transform : m_transforms) {
        const int32_t frame = transform->getNextFrame();
        if (frame != -1 && (next == -1 || frame < next)) next = frame;
    }
    m_nNextFrame = next;
}

void CWorldNodeAnimation::reset() {
    for (auto& transform : m_transforms) transform->reset();
    recompute();
}

bool CWorldNodeAnimation::step() {
    bool applied = false;
    bool ended = false;
    for (auto& transform : m_transforms) {
        if (transform->getNextFrame() != m_nNextFrame) continue;
        if (transform->step()) {
            if (m_pNode) m_pNode->applyTransform(transform.get());
            applied = true;
        } else {
            ended = true;
        }
    }
    if (applied) {
        recompute();
        return true;
    }
    // A transform that ended here does not end the others still to come.
    if (ended) {
        recompute();
        return m_nNextFrame != -1;
    }
    return false;
}

CLinearTranslationAnimation::CLinearTranslationAnimation(const ttm::TVector4f& start, const ttm::TVector4f& delta,
                                                         int32_t firstFrame, int32_t stepCount)
    : m_nFirstFrame(firstFrame), m_nStepCount(stepCount), m_start(start), m_delta(delta),
      m_matrix(ttm::TMatrix44f::identity()) {}

void CLinearTranslationAnimation::reset() {
    m_nIndex = -1;
    m_bEnded = false;
}

int32_t CLinearTranslationAnimation::getNextFrame() {
    if (m_bEnded) return -1;
    // The index starts at -1, so a first frame of 10 gives 10, then 11 after one step. The 64-bit
    // sum keeps the intermediate value from overflowing.
    return static_cast<int32_t>(static_cast<int64_t>(m_nFirstFrame) + m_nIndex + 1);
}

bool CLinearTranslationAnimation::step() {
    if (m_bEnded) return false;
    ++m_nIndex;
    // With a count of 3 the indexes 0, 1 and 2 succeed and the fourth call reports the end,
    // leaving the last matrix in place.
    if (m_nIndex >= m_nStepCount) {
        m_bEnded = true;
        return false;
    }
    const float k = static_cast<float>(m_nIndex);
    m_matrix = ttm::makeTranslation(m_start[0] + k * m_delta[0], m_start[1] + k * m_delta[1],
                                    m_start[2] + k * m_delta[2]);
    return true;
}

}  // namespace m3d
