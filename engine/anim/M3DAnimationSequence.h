// ".m3danim" animations played back to back. Every animation at an odd index is a
// transition: it sees the last frame of the one before ("last-frame-previous-animation")
// and the first frame of the one after ("first-frame-next-animation"). The frames
// rotate through three texture targets, so none is copied.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/video/AnimationSequence.h"
#include "engine/anim/M3DAnimation.h"

namespace reelforge {

class CM3DAnimationSequence : public TAnimationSequence<CM3DAnimation> {
public:
    // The device belongs to the factory, which outlives the sequence's use of it; the
    // mutex (may be null) guards the device while the ring is made and dropped.
    CM3DAnimationSequence(m3d::IRenderDevice* device, peru::IMutex* mutex, const std::string& baseFolder,
                          int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator,
                          int32_t pixelAspectX, int32_t pixelAspectY);
    ~CM3DAnimationSequence() override;

    // Makes the ring and starts from the first animation; nothing when already open.
    void open() override;
    void close() override;
    void rewind() override;
    // Opens the sequence first when it is not open.
    bool next() override;

    // With no current animation (empty, or played out): the played length, and a
    // black frame.
    double getTime() override;
    double getFrameDuration() override;
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override;

    bool isOpen() const noexcept { return m_bOpen; }
    int32_t getRingPosition() const noexcept { return m_nRingPosition; }
    int32_t getCurrentIndex() const noexcept { return m_nIndex; }
    CM3DAnimation* getAnimation(size_t index) const { return m_members.at(index).get(); }
    m3d::ITextureDisplayContext* getRingEntry(int32_t index) const { return m_ring.at(size_t(index)).get(); }

protected:
    void openCurrent() override;
    bool advance() override;
    void closeCurrent() override;

private:
    void releaseRing();

    m3d::IRenderDevice* m_pDevice;
    peru::P<peru::IMutex> m_pMutex;
    std::string m_sBaseFolder;
    int32_t m_nRingPosition = 0;
    std::array<peru::P<m3d::ITextureDisplayContext>, 3> m_ring;
    bool m_bOpen = false;
    std::vector<uint8_t> m_blackFrame;
};

}  // namespace reelforge
