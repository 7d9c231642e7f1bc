/*
 * Plays member animations one after another, giving each a texture slot in a ring of three to draw
 * into. open makes the ring and rewinds; advance then moves the member index and the ring position
 * forward together, and openCurrent attaches the slots before the member is opened. Members at odd
 * indices also get the neighbouring slots as named render targets. Without a current member the
 * sequence answers with its accumulated length and a black frame.
 */
#include "engine/anim/M3DAnimationSequence.h"

#include <algorithm>

#include "engine/anim/SceneLock.h"

namespace reelforge {

CM3DAnimationSequence::CM3DAnimationSequence(m3d::IRenderDevice* device, peru::IMutex* mutex,
                                             const std::string& baseFolder, int32_t width, int32_t height,
                                             int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                                             int32_t pixelAspectY)
    : TAnimationSequence<CM3DAnimation>(width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY),
      m_pDevice(device),
      m_pMutex(mutex),
      m_sBaseFolder(baseFolder) {}

CM3DAnimationSequence::~CM3DAnimationSequence() {
    // An exception must not leave a destructor, so a failure while closing is swallowed.
    try {
        close();
    } catch (...) {
    }
}

void CM3DAnimationSequence::open() {
    // Callers that open before every frame (the menu subpicture source) must not
    // restart the sequence.
    if (m_bOpen) return;
    {
        // The lock covers just the making of the ring and is released before rewind opens a
        // member.
        CSceneLock lock(m_pMutex.get());
        for (peru::P<m3d::ITextureDisplayContext>& entry : m_ring) {
            entry = m_pDevice->createTextureDisplayContext();
            entry->setSize(m_nWidth, m_nHeight);
        }
    }
    // Must be set before rewind, which otherwise takes its not-open branch and opens nothing. If
    // making the ring throws, it stays false and the next open starts over.
    m_bOpen = true;
    rewind();
}

void CM3DAnimationSequence::close() {
    // The current member draws into a ring slot, so it is closed before the ring is dropped.
    if (hasCurrent()) closeCurrent();
    releaseRing();
    m_bOpen = false;
}

void CM3DAnimationSequence::releaseRing() {
    CSceneLock lock(m_pMutex.get());
    for (peru::P<m3d::ITextureDisplayContext>& entry : m_ring) entry.reset();
}

void CM3DAnimationSequence::rewind() {
    // Without the ring (before open) nothing is opened: open rewinds.
    if (!m_bOpen) {
        if (hasCurrent()) closeCurrent();
        m_nIndex = 0;
        m_dOffset = 0.0;
        m_dSeekTarget = -1.0;
        m_nRingPosition = 0;
        return;
    }
    m_nRingPosition = 0;
    TAnimationSequence<CM3DAnimation>::rewind();
}

bool CM3DAnimationSequence::next() {
    if (!m_bOpen) open();
    return TAnimationSequence<CM3DAnimation>::next();
}

bool CM3DAnimationSequence::advance() {
    // Adding up the member ends makes m_dOffset the played length, which getTime reports once no
    // member is left.
    m_dOffset += m_dMemberEnd;
    m_nRingPosition = (m_nRingPosition + 1) % 3;
    closeCurrent();
    ++m_nIndex;
    if (!hasCurrent()) return false;
    openCurrent();
    return true;
}

void CM3DAnimationSequence::openCurrent() {
    const int32_t r = m_nRingPosition;
    const size_t i = size_t(m_nIndex);
    CM3DAnimation* current = m_members[i].get();
    if (i % 2 == 1) {
        // With i = 1 and r = 1, slot 0 still holds member 0's last frame, member 1 draws into slot
        // 1 and member 2's first frame goes into slot 2. On the next advance r becomes 2, so
        // member 2 keeps that slot.
        current->addRenderTarget("last-frame-previous-animation", m_ring[size_t((r + 2) % 3)].get());
        if (i + 1 < m_members.size()) {
            // The scene after the transition draws its first frame into the slot that
            // becomes its own when the sequence moves on to it.
            m3d::ITextureDisplayContext* ahead = m_ring[size_t((r + 1) % 3)].get();
            CM3DAnimation* following = m_members[i + 1].get();
            following->setDisplayContext(ahead);
            following->open();
            if (following->next()) {
                const uint8_t* pixels = nullptr;
                int32_t stride = 0;
                following->getFrameBuffer(pixels, stride);
                following->releaseFrameBuffer();
            }
            following->close();
            current->addRenderTarget("first-frame-next-animation", ahead);
        }
    }
    current->setDisplayContext(m_ring[size_t(r % 3)].get());
    TAnimationSequence<CM3DAnimation>::openCurrent();
}

void CM3DAnimationSequence::closeCurrent() { TAnimationSequence<CM3DAnimation>::closeCurrent(); }

double CM3DAnimationSequence::getTime() {
    if (!hasCurrent()) return m_dOffset;
    return TAnimationSequence<CM3DAnimation>::getTime();
}

double CM3DAnimationSequence::getFrameDuration() {
    if (!hasCurrent()) return 0.0;
    return TAnimationSequence<CM3DAnimation>::getFrameDuration();
}

void CM3DAnimationSequence::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    if (hasCurrent()) {
        TAnimationSequence<CM3DAnimation>::getFrameBuffer(firstRow, stride);
        return;
    }
    const size_t rowBytes = size_t(std::max(m_nWidth, 0)) * 4u;
    // A 640 x 480 frame takes 2560 bytes a row and 1228800 in total; negative sizes count as 0.
    // The buffer belongs to the sequence, so releaseFrameBuffer has nothing to do for it.
    m_blackFrame.assign(rowBytes * size_t(std::max(m_nHeight, 0)), 0);
    firstRow = m_blackFrame.data();
    stride = int32_t(rowBytes);
}

void CM3DAnimationSequence::releaseFrameBuffer() {
    if (hasCurrent()) TAnimationSequence<CM3DAnimation>::releaseFrameBuffer();
}

}  // namespace reelforge
