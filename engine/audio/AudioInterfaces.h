// The audio side of the engine: chunks of interleaved signed 16-bit PCM pulled
// one after another from an extractor.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <cstdint>

class TiXmlElement;

namespace reelforge {

class IReelforgeContextInt;

class IAudioChunk : public virtual peru::IBase {
public:
    virtual int32_t getChannels() = 0;
    virtual int32_t getSampleRate() = 0;
    // Valid while the chunk is held.
    virtual const void* getData() = 0;
    virtual int32_t getSampleCount() = 0;
    virtual int32_t getSize() = 0;
};

class IAudioResource : public virtual peru::IBase {
public:
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool next() = 0;
    virtual void reset() = 0;
    virtual void seek(double seconds) = 0;
    virtual double getTime() = 0;
    virtual double getChunkDuration() = 0;
    virtual int32_t getChunkSampleCount() = 0;
    virtual int32_t getChunkSize() = 0;
    virtual int32_t getChannels() = 0;
    virtual int32_t getSampleRate() = 0;
    // -1.0 when not known.
    virtual double getDuration() = 0;
};

class IAudioExtractor : public virtual IAudioResource {
public:
    virtual peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) = 0;
    virtual void* getOptionalInterface() { return nullptr; }
};

// Builds extractor trees from the audio part of a job description. The extra
// value goes unchanged to nested factories and to the clip factory: it names the
// framework context (a PlexoContext*) that the clips open in, 0 for their own.
class IXMLAudioFactory : public virtual peru::IBase {
public:
    virtual peru::P<IAudioExtractor>& createFromXML(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                                    int32_t sampleRate, const TiXmlElement* element) {
        return createFromXMLEx(result, context, sampleRate, element, 0);
    }
    virtual peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                                      int32_t sampleRate, const TiXmlElement* element,
                                                      uintptr_t extra) = 0;
};

class IPreviewXMLAudioFactory : public virtual IXMLAudioFactory {
public:
    // References are looked up among the children of this element; null empties it.
    virtual void setInfile(const TiXmlElement* element) = 0;
};

}  // namespace reelforge
