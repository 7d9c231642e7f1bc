// Animations played back to back on one continuous clock, and the playlist
// that may start over when its last member ends.
#pragma once

#include "engine/video/Animation.h"
#include "engine/core/Error.h"

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <vector>

namespace reelforge {

template <class M>
class TAnimationSequence : public peru::CObject, public virtual IAnimationExtractor {
public:
    TAnimationSequence(int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator,
                       int32_t pixelAspectX, int32_t pixelAspectY)
        : m_nWidth(width),
          m_nHeight(height),
          m_nPixelAspectX(pixelAspectX),
          m_nPixelAspectY(pixelAspectY),
          m_nRateNumerator(rateNumerator),
          m_nRateDenominator(rateDenominator) {}

    // While building, before the sequence is opened.
    void append(M* member) {
        m_dTotalDuration += member->getDuration();
        m_members.push_back(peru::P<M>(member));
    }
    size_t getMemberCount() const { return m_members.size(); }

    void open() override { rewind(); }
    void close() override {
        if (hasCurrent()) closeCurrent();
    }
    void rewind() override {
        if (hasCurrent()) closeCurrent();
        m_dOffset = 0.0;
        m_nIndex = 0;
        m_dSeekTarget = -1.0;
        m_bPassProgress = false;
        if (!m_members.empty()) openCurrent();
    }
    // Only recorded: the next calls of next apply it.
    void seek(double seconds, bool) override { m_dSeekTarget = seconds; }

    bool next() override {
        while (hasCurrent()) {
            M* member = m_members[static_cast<size_t>(m_nIndex)].get();
            double t = member->getTime();
            if (t + m_dOffset < m_dSeekTarget && !m_bSeekDone) {
                if (member->getDuration() + m_dOffset < m_dSeekTarget) {
                    // The whole member lies before the target.
                    m_dMemberEnd = member->getDuration();
                    m_bPassProgress = true;
                    advance();
                    continue;
                }
                member->seek(m_dSeekTarget - m_dOffset, true);
                m_bSeekDone = true;
            }
            m_dMemberEnd = t + member->getFrameDuration();
            if (member->next()) {
                m_bPassProgress = true;
                return true;
            }
            advance();
        }
        return false;
    }

    double getTime() override { return current()->getTime() + m_dOffset; }
    double getFrameDuration() override { return current()->getFrameDuration(); }
    double getDuration() override { return m_dTotalDuration; }

    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_nPixelAspectX; }
    int32_t getPixelAspectY() override { return m_nPixelAspectY; }
    int32_t getFrameRateNumerator() override { return m_nRateNumerator; }
    int32_t getFrameRateDenominator() override { return m_nRateDenominator; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        current()->getFrameBuffer(firstRow, stride);
    }
    void releaseFrameBuffer() override { current()->releaseFrameBuffer(); }

protected:
    virtual void openCurrent() {
        m_members[static_cast<size_t>(m_nIndex)]->open();
        m_bCurrentOpen = true;
        m_bSeekDone = false;
    }
    virtual bool advance() {
        m_dOffset += m_dMemberEnd;
        closeCurrent();
        ++m_nIndex;
        if (hasCurrent()) {
            openCurrent();
            return true;
        }
        return false;
    }
    // Closes only a member that was opened: a fresh or closed sequence has nothing to close.
    virtual void closeCurrent() {
        if (!m_bCurrentOpen) return;
        m_bCurrentOpen = false;
        m_members[static_cast<size_t>(m_nIndex)]->close();
    }

    bool hasCurrent() const { return m_nIndex < static_cast<int32_t>(m_members.size()); }
    // A frame was delivered, or a member skipped by a seek, since the last rewind.
    bool madeProgressThisPass() const { return m_bPassProgress; }

    // Asking a run-out sequence for its frame is a caller's fault; fail fast, never read past the list.
    M* current() {
        if (!hasCurrent()) throw CError(10, 0, "no current member");
        return m_members[static_cast<size_t>(m_nIndex)].get();
    }

    int32_t m_nIndex = 0;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nPixelAspectX;
    int32_t m_nPixelAspectY;
    int32_t m_nRateNumerator;
    int32_t m_nRateDenominator;
    double m_dSeekTarget = -1.0;
    bool m_bSeekDone = false;
    double m_dOffset = 0.0;
    double m_dTotalDuration = 0.0;
    std::vector<peru::P<M>> m_members;
    double m_dMemberEnd = 0.0;
    bool m_bPassProgress = false;
    bool m_bCurrentOpen = false;
};

class CAnimationPlaylist : public TAnimationSequence<IAnimationExtractor> {
public:
    CAnimationPlaylist(bool loop, int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator,
                       int32_t pixelAspectX, int32_t pixelAspectY)
        : TAnimationSequence<IAnimationExtractor>(width, height, rateNumerator, rateDenominator, pixelAspectX,
                                                  pixelAspectY),
          m_bLoop(loop) {}

    bool isLooping() const { return m_bLoop; }

protected:
    bool advance() override {
        m_dOffset += m_dMemberEnd;
        closeCurrent();
        ++m_nIndex;
        if (hasCurrent()) {
            openCurrent();
            return true;
        }
        // A pass in which no member delivered a frame would repeat forever: end instead.
        if (m_bLoop && madeProgressThisPass()) {
            rewind();
            return true;
        }
        return false;
    }

private:
    bool m_bLoop;
};

}  // namespace reelforge
