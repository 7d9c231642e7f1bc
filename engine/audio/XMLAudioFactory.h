// Builds the audio side of a job description into a tree of audio extractors.
#pragma once

#include "engine/audio/AudioInterfaces.h"
#include "engine/media/ClipFactory.h"

#include <tinyxml.h>

#include <string>
#include <vector>

namespace reelforge {

// Joins the audio children of a sequence element, letting the parent factory build each one so
// that a member may itself be a structure or a reference.
class CAudioSequenceFactory : public peru::CObject, public virtual IXMLAudioFactory {
public:
    explicit CAudioSequenceFactory(IXMLAudioFactory* parentFactory) : parentFactory(parentFactory) {}
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

private:
    // Not owned. The parent owns this sub-factory, so an owning pointer back would form a cycle;
    // the parent must outlive it.
    IXMLAudioFactory* parentFactory;
};

// Gives nested audio a new length. The duration attribute is required, unlike the fade times of
// the class below.
class CAudioDurationChangerFactory : public peru::CObject, public virtual IXMLAudioFactory {
public:
    explicit CAudioDurationChangerFactory(IXMLAudioFactory* parentFactory) : parentFactory(parentFactory) {}
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

private:
    IXMLAudioFactory* parentFactory;
};

// Wraps nested audio in a fader; both fade times are optional.
class CAudioFaderFactory : public peru::CObject, public virtual IXMLAudioFactory {
public:
    explicit CAudioFaderFactory(IXMLAudioFactory* parentFactory) : parentFactory(parentFactory) {}
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

private:
    IXMLAudioFactory* parentFactory;
};

// Dispatches between files, references and structures, and answers stream questions about both
// paths and '#' references. Building a reference changes the resolving list without a lock, so one
// instance must not build on two threads at once.
class CXMLAudioFactory : public peru::CObject,
                         public virtual IPreviewXMLAudioFactory,
                         public virtual IStreamInfoReader {
public:
    // The clip factory and the info reader must outlive the factory.
    CXMLAudioFactory(IAudioClipFactory* clipFactory, IStreamInfoReader* infoReader, const char* basePath);
    ~CXMLAudioFactory() override;

    // Replaces all earlier definitions. Trees built afterwards see the copy taken here, not later
    // edits to the caller's element.
    void setInfile(const TiXmlElement* element) override;
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

    // Knows the stream "audio.0" alone and answers -1 for other names, before looking at the
    // source.
    double getStreamDuration(const char* source, const char* streamName) override;
    bool isStreamExpected(const char* source, const char* streamName) override;
    double getStreamStartTime(const char* source, const char* streamName) override;

private:
    // src comes with its leading '#'. The definition found may be a reference again, which leads
    // back here.
    peru::P<IAudioExtractor>& resolveReference(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                               int32_t sampleRate, const TiXmlElement* element, const char* src,
                                               uintptr_t extra);
    // Start and duration are in seconds; a duration of -1 means that none was given.
    void createClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context, const char* path,
                    double start, double duration, int32_t sampleRate, uintptr_t extra);

    std::string basePath;
    IAudioClipFactory* clipFactory;
    IStreamInfoReader* infoReader;
    // Made once in the constructor and reused for each element, also while nested calls are under
    // way.
    peru::P<IXMLAudioFactory> sequenceFactory;
    peru::P<IXMLAudioFactory> durationChangerFactory;
    peru::P<IXMLAudioFactory> faderFactory;
    peru::P<IXMLAudioFactory> tracklistFactory;
    // The factory's own copy of the definitions, empty until setInfile. Ids in it match regardless
    // of case.
    TiXmlElement infile;
    // Ids whose definitions are being built, to stop a definition that refers to itself.
    std::vector<std::string> resolving;
};

}  // namespace reelforge
