// Stand-ins for what animation descriptions use around them: textures in
// memory, a render device that makes them, video clips of numbered frames,
// a clip factory that records its requests and a duration table.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/video/Animation.h"
#include "engine/core/Context.h"
#include "render3d/tests/FakeRenderDevice.h"

namespace reelforge::test {

// The three kinds of lock behave alike and are merely counted, not enforced. m_nLocks is back at
// zero once as many unlocks as locks have been made, so a test can read it to find a missing
// unlock.
class CMemoryTexture : public peru::CObject, public virtual m3d::ITexture {
public:
    // Rows are padded to a pitch larger than width * 4.
    CMemoryTexture() = default;
    // A width of 64 gives a pitch of 272 bytes, so code that steps rows by width * 4 lands in the
    // wrong place. The 0xCD fill is not zero, which lets a test that reads 0 conclude that
    // something wrote there after creation.
    void create(int32_t width, int32_t height, int32_t, int32_t, int32_t) override {
        m_nWidth = width;
        m_nHeight = height;
        m_nPitch = width * 4 + 16;
        m_pixels.assign(static_cast<size_t>(m_nPitch) * static_cast<size_t>(height), 0xCD);
    }
    int32_t getWidth() const override { return m_nWidth; }
    int32_t getHeight() const override { return m_nHeight; }
    void lockForReading(uint8_t** pixels, int32_t* pitch, int32_t*) override { lock(pixels, pitch); }
    void lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t*) override { lock(pixels, pitch); }
    void lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t*) override { lock(pixels, pitch); }
    void unlock() override { --m_nLocks; }
    int32_t getUsageFlags() const override { return 0; }
    int32_t getFormatKind() const override { return 0; }
    int32_t getLevelCount() const override { return 1; }

    // The position must lie inside the texture, since nothing is range checked. For a width of 64,
    // at(10, 10, 2) reads offset 10 * 272 + 40 + 2 = 2762.
    uint8_t at(int32_t x, int32_t y, int32_t byte = 0) const {
        return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_nPitch) + static_cast<size_t>(x) * 4 +
                        static_cast<size_t>(byte)];
    }

    int32_t m_nLocks = 0;

private:
    void lock(uint8_t** pixels, int32_t* pitch) {
        // The pointer handed out leads straight into m_pixels, so it goes stale when create()
        // refills the vector. The pitch may be left out by passing null; the pixel pointer may
        // not.
        ++m_nLocks;
        *pixels = m_pixels.data();
        if (pitch) *pitch = m_nPitch;
    }

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPitch = 0;
    std::vector<uint8_t> m_pixels;
};

class CTextureRenderDevice : public m3d::test::CFakeRenderDevice {
public:
    peru::P<m3d::ITexture> createTexture() override {
        auto texture = peru::makeObject<CMemoryTexture>();
        // The list shares ownership with the caller and keeps creation order, so a test can look
        // at a texture by index even after its user has let go of it.
        m_textures.push_back(texture);
        return texture;
    }
    std::vector<peru::P<CMemoryTexture>> m_textures;
};

// A clip of frameCount frames whose every byte is the frame's number + 1.
class CNumberedClip : public peru::CObject, public virtual IAnimationExtractor {
public:
    struct SRequest {
        std::string path;
        int32_t width;
        int32_t height;
        int32_t rateNumerator;
        int32_t rateDenominator;
        double start;
        double length;
        peru::P<IReelforgeContextInt> context;
    };

    // The frame buffer starts zeroed and keeps its size for the clip's whole life; next() just
    // overwrites it.
    CNumberedClip(int32_t width, int32_t height, int32_t frameCount, double frameDuration = 1.0 / 25.0)
        : m_nWidth(width), m_nHeight(height), m_nFrameCount(frameCount), m_dFrameDuration(frameDuration) {
        m_frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }

    void open() override {
        ++m_nOpens;
        // Minus one means before the first frame, so the following next() delivers frame 0.
        // Opening an open clip restarts it too and is counted again.
        m_nIndex = -1;
    }
    void close() override { ++m_nCloses; }
    void rewind() override {
        ++m_nRewinds;
        m_nIndex = -1;
    }
    // Seeking leaves the position alone and is not counted.
    void seek(double, bool) override {}
    bool next() override {
        // With three frames the indices 0, 1 and 2 succeed and the fourth call fails. The index
        // and the buffer then stay on the last frame.
        if (m_nIndex + 1 >= m_nFrameCount) return false;
        ++m_nIndex;
        // memset keeps the low byte of the value, so index 254 fills with 255 and index 255 wraps
        // to 0. Tests that tell frames apart by their bytes need shorter clips.
        std::memset(m_frame.data(), m_nIndex + 1, m_frame.size());
        return true;
    }
    // Both the state before the first frame and frame 0 itself answer 0.0.
    double getTime() override { return m_nIndex < 0 ? 0.0 : m_nIndex * m_dFrameDuration; }
    double getFrameDuration() override { return m_dFrameDuration; }
    double getDuration() override { return m_nFrameCount * m_dFrameDuration; }
    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        // Rows are packed without padding, and the pointer stays the same from frame to frame. A
        // caller that wants to keep a picture must copy it before next() overwrites it.
        firstRow = m_frame.data();
        stride = m_nWidth * 4;
    }

    SRequest m_request;
    int32_t m_nOpens = 0;
    int32_t m_nCloses = 0;
    int32_t m_nRewinds = 0;
    int32_t m_nIndex = -1;

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nFrameCount;
    double m_dFrameDuration;
    std::vector<uint8_t> m_frame;
};

// Clips of the requested size lasting the requested length (25 frames a second);
// every request is kept. Paths in m_unseekable answer that they cannot seek.
class CRecordingClipFactory : public peru::CObject,
                              public virtual IVideoClipFactory,
                              public virtual IStreamDurationReader {
public:
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t, int32_t) override {
        // Adding 0.5 rounds to the nearest frame: 0.4 s gives 10 frames and 0.5 s gives 13. A zero
        // or negative length becomes a single frame, while a positive one under 0.02 s rounds down
        // to none.
        const int32_t frames = duration > 0 ? static_cast<int32_t>(duration * 25.0 + 0.5) : 1;
        auto clip = peru::makeObject<CNumberedClip>(width, height, frames);
        clip->m_request = {path, width, height, rateNumerator, rateDenominator, start, duration,
                           peru::P<IReelforgeContextInt>(context)};
        // The list holds the same object that the caller receives, so its open, close and rewind
        // counters can be read while the clip is in use.
        m_clips.push_back(clip);
        result = clip;
    }
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t,
                                int32_t, int32_t, int32_t, double, double, PlexoContext*, int32_t,
                                int32_t) override {
        result = nullptr;
    }
    // Membership alone decides; the number stored with the path is ignored.
    bool isClipFlagSet(const char* path) override { return m_unseekable.count(path) == 0; }
    double getStreamDuration(const char* path, const char* streamName) override {
        // The query is noted as path, bar and stream name before the lookup, so questions about
        // unknown paths are recorded too. Those are answered with -1.0.
        m_durationQueries.push_back(std::string(path) + "|" + streamName);
        auto found = m_durations.find(path);
        return found == m_durations.end() ? -1.0 : found->second;
    }

    std::vector<peru::P<CNumberedClip>> m_clips;
    std::map<std::string, double> m_durations;
    std::map<std::string, int> m_unseekable;
    std::vector<std::string> m_durationQueries;
};

}  // namespace reelforge::test
