// Scheduling animations by frame number, and the node animations.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/Animation.h"
#include "render3d/WorldNode.h"

namespace m3d {

class CAnimator : public peru::CObject {
public:
    CAnimator() = default;
    ~CAnimator() override;

    // Schedules the animation for its current next frame.
    void addAnimation(IAnimation* animation);
    // Back to frame -1 with every animation rescheduled and reset.
    void reset();
    // Runs the animations due at the next frame; false once nothing is scheduled.
    bool advanceFrame();

    int32_t getFrame() const noexcept { return m_nFrame; }
    // False while no animation was ever added: nothing moves from frame to frame.
    bool hasAnimations() const noexcept { return !m_registry.empty(); }

private:
    using Schedule = std::map<int32_t, std::vector<peru::P<IAnimation>>>;

    void schedule(int32_t frame, peru::P<IAnimation> animation);

    int32_t m_nFrame = -1;
    Schedule m_schedule;
    Schedule m_registry;
    // The entry of the last frame run, kept with its list's storage for a later frame,
    // so that stepping makes no allocations once warm.
    Schedule::node_type m_spare;
};

// Moves a node by the transforms due at its next frame.
class CWorldNodeAnimation : public virtual IAnimation, public peru::CObject {
public:
    static constexpr int32_t kNoTransforms = std::numeric_limits<int32_t>::max();

    explicit CWorldNodeAnimation(IWorldNode* node);
    ~CWorldNodeAnimation() override;

    void addTransform(IAnimationTransform* transform);
    void reset() override;
    int32_t getNextFrame() override { return m_nNextFrame; }
    bool step() override;

private:
    void recompute();

    peru::P<IWorldNode> m_pNode;
    int32_t m_nNextFrame = kNoTransforms;
    std::vector<peru::P<IAnimationTransform>> m_transforms;
};

// Translation by start, start + delta, ... at frames first, first + 1, ...
class CLinearTranslationAnimation : public virtual IAnimationTransform, public peru::CObject {
public:
    CLinearTranslationAnimation(const ttm::TVector4f& start, const ttm::TVector4f& delta, int32_t firstFrame,
                                int32_t stepCount);

    void reset() override;
    // -1 once the end was reported, so a node animation no longer waits for it.
    int32_t getNextFrame() override;
    bool step() override;
    const ttm::TMatrix44f* getTransform() override { return &m_matrix; }

private:
    int32_t m_nFirstFrame;
    int32_t m_nIndex = -1;
    int32_t m_nStepCount;
    ttm::TVector4f m_start;
    ttm::TVector4f m_delta;
    ttm::TMatrix44f m_matrix;
    bool m_bEnded = false;
};

}  // namespace m3d
