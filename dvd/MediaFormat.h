// What a packet source says about its stream's pictures or sound.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "dvd/Fract.h"

namespace dms {

// Describes a stream's format behind interfaces: general code can hold an IMediaFormat, and the
// video and audio interfaces add the getters for their kind. The concrete classes are plain value
// holders, filled once by the constructor and without setters.
class IMediaFormat : public virtual peru::IBase {};

class IVideoFormat : public virtual IMediaFormat {
public:
    virtual SFract getFrameRate() = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    virtual int32_t getAspect() = 0;
};

class IAudioFormat : public virtual IMediaFormat {
public:
    virtual int32_t getSampleRate() = 0;
    virtual int32_t getChannels() = 0;
};

// The virtual base matters: CVideoFormat and CAudioFormat reach IMediaFormat both through this
// class and through their own interface. Without it they would hold two copies, and converting
// them to IMediaFormat would be ambiguous.
class CMediaFormat : public peru::CObject, public virtual IMediaFormat {};

class CVideoFormat : public CMediaFormat, public IVideoFormat {
public:
    CVideoFormat(SFract frameRate, int32_t width, int32_t height, int32_t aspect)
        : m_frameRate(frameRate), m_width(width), m_height(height), m_aspect(aspect) {}
    SFract getFrameRate() override { return m_frameRate; }
    int32_t getWidth() override { return m_width; }
    int32_t getHeight() override { return m_height; }
    int32_t getAspect() override { return m_aspect; }

private:
    SFract m_frameRate;
    int32_t m_width;
    int32_t m_height;
    int32_t m_aspect;
};

class CAudioFormat : public CMediaFormat, public IAudioFormat {
public:
    CAudioFormat(int32_t sampleRate, int32_t channels) : m_sampleRate(sampleRate), m_channels(channels) {}
    int32_t getSampleRate() override { return m_sampleRate; }
    int32_t getChannels() override { return m_channels; }

private:
    int32_t m_sampleRate;
    int32_t m_channels;
};

}  // namespace dms
