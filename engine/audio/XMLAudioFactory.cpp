/*
 * Turns an audio element of the job description into a tree of extractors. Work enters through
 * CXMLAudioFactory::createFromXMLEx, which sends a plain src to the clip factory, a '#' src to the
 * definitions held in infile, and an element without src to the sub-factory named by its first
 * child. The sequence, duration and fade sub-factories call back into it for the audio nested in
 * them, so structures can nest. setInfile has to run before a '#' reference can be found. Bad
 * input leaves as a CError carrying a code, the element at fault and a string.
 */
#include "engine/audio/XMLAudioFactory.h"

#include "engine/audio/AudioSequence.h"
#include "engine/audio/AudioTracklist.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/core/XMLReferences.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

namespace {

// Code 0 marks a wrapper that lacks its nested audio, while an unknown child is code 1.
const TiXmlElement* requireAudioChild(const TiXmlElement* element) {
    const TiXmlElement* audio = element->FirstChildElement("audio");
    if (!audio) throw CError(0, element, "audio");
    return audio;
}

}  // namespace

// ---- sub-factories ----------------------------------------------------------------------

peru::P<IAudioExtractor>& CAudioSequenceFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                                  IReelforgeContextInt* context, int32_t sampleRate,
                                                                  const TiXmlElement* element, uintptr_t extra) {
    // Dispatch in CXMLAudioFactory has already matched the first child by name, so 17 comes up
    // when this sub-factory is called directly with some other element.
    const TiXmlElement* sequence = element->FirstChildElement("sequence");
    if (!sequence) throw CError(17, element, nullptr);
    // The sequence is stereo whatever its members are.
    auto made = peru::makeObject<CAudioSequence>(sampleRate, 2);
    // Document order becomes the order of appending. Children with other names are skipped without
    // an error, and a sequence with no audio child yields an empty extractor.
    for (const TiXmlElement* audio = sequence->FirstChildElement("audio"); audio;
         audio = audio->NextSiblingElement("audio")) {
        // Declared inside the loop, so this reference is gone after each pass and the sequence
        // must keep its own.
        peru::P<IAudioExtractor> member;
        parentFactory->createFromXMLEx(member, context, sampleRate, audio, extra);
        made->append(member.get());
    }
    // Assigned last: if a member throws, the caller's result is still what it was.
    result = made;
    return result;
}

peru::P<IAudioExtractor>& CAudioDurationChangerFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                                         IReelforgeContextInt* context,
                                                                         int32_t sampleRate,
                                                                         const TiXmlElement* element,
                                                                         uintptr_t extra) {
    const TiXmlElement* change = element->FirstChildElement("change-duration");
    if (!change) throw CError(17, element, nullptr);
    double duration = 0.0;
    // A missing duration and one that is not a number both end here as code 2. Text such as "nan"
    // does parse and is refused by checkSeconds instead, with code 3.
    if (change->QueryDoubleAttribute("duration", &duration) != TIXML_SUCCESS) throw CError(2, change, "duration");
    checkSeconds(change, "duration", duration);
    peru::P<IAudioExtractor> inner;
    // The nested audio is looked up after the attribute checks, so an element lacking both reports
    // its duration first.
    parentFactory->createFromXMLEx(inner, context, sampleRate, requireAudioChild(change), extra);
    result = peru::makeObject<CAudioDurationChanger>(inner.get(), duration);
    return result;
}

peru::P<IAudioExtractor>& CAudioFaderFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                               IReelforgeContextInt* context, int32_t sampleRate,
                                                               const TiXmlElement* element, uintptr_t extra) {
    const TiXmlElement* fade = element->FirstChildElement("fade");
    if (!fade) throw CError(17, element, nullptr);
    // Either fade may be left out and then counts as 0 seconds. Both are checked before the nested
    // audio is built.
    const double fadeOut = readDoubleAttribute(fade, "fade-out", 0.0);
    const double fadeIn = readDoubleAttribute(fade, "fade-in", 0.0);
    checkSeconds(fade, "fade-out", fadeOut);
    checkSeconds(fade, "fade-in", fadeIn);
    peru::P<IAudioExtractor> inner;
    parentFactory->createFromXMLEx(inner, context, sampleRate, requireAudioChild(fade), extra);
    // The fader takes the fade-in first, the reverse of the reading order above.
    result = peru::makeObject<CAudioFader>(inner.get(), fadeIn, fadeOut);
    return result;
}

// ---- the factory ------------------------------------------------------------------------

CXMLAudioFactory::CXMLAudioFactory(IAudioClipFactory* clipFactory, IStreamInfoReader* infoReader,
                                   const char* basePath)
    : basePath(basePath ? basePath : ""), clipFactory(clipFactory), infoReader(infoReader), infile("infile") {
    // The sub-factories keep this as a plain pointer. They are members and go away with the
    // factory, so the pointer holds as long as nobody else keeps one of them longer.
    sequenceFactory = peru::makeObject<CAudioSequenceFactory>(this);
    durationChangerFactory = peru::makeObject<CAudioDurationChangerFactory>(this);
    faderFactory = peru::makeObject<CAudioFaderFactory>(this);
    tracklistFactory = peru::makeObject<CAudioTracklistFactory>(this);
}

CXMLAudioFactory::~CXMLAudioFactory() = default;

void CXMLAudioFactory::setInfile(const TiXmlElement* element) {
    // Copies the element with its children, so the caller may free its document afterwards. Null
    // puts back an empty infile, in which no reference resolves.
    infile = element ? TiXmlElement(*element) : TiXmlElement("infile");
}

void CXMLAudioFactory::createClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context, const char* path,
                                  double start, double duration, int32_t sampleRate, uintptr_t extra) {
    // A non-zero extra is a PlexoContext pointer carried as an integer. It replaces context, which
    // the graph call does not receive.
    if (extra)
        clipFactory->createAudioClipInGraph(result, reinterpret_cast<PlexoContext*>(extra), path, start, duration,
                                            sampleRate);
    else
        clipFactory->createAudioClip(result, context, path, start, duration, sampleRate);
}

peru::P<IAudioExtractor>& CXMLAudioFactory::resolveReference(peru::P<IAudioExtractor>& result,
                                                              IReelforgeContextInt* context, int32_t sampleRate,
                                                              const TiXmlElement*, const char* src,
                                                              uintptr_t extra) {
    // Lives until this method returns, so the id stays in resolving while its definition is built.
    // If "#loop" leads to a definition that contains "#LOOP", the inner call raises 16 instead of
    // recursing without end.
    const CReferenceGuard guard(resolving, infile, src);
    const std::string& id = guard.id;

    // The order of these lookups is the precedence when kinds share an id: audio, then
    // audiotracklist, then audio-encoded, wherever they stand in the infile.
    if (const TiXmlElement* audio = findDefinition(infile, "audio", id.c_str()))
        return createFromXMLEx(result, context, sampleRate, audio, extra);
    if (const TiXmlElement* tracklist = findDefinition(infile, "audiotracklist", id.c_str()))
        return tracklistFactory->createFromXMLEx(result, context, sampleRate, tracklist, extra);
    if (const TiXmlElement* encoded = findDefinition(infile, "audio-encoded", id.c_str())) {
        const SEncodedDefinition definition = readEncodedDefinition(
            encoded, "id and raw-id attribute expected for audio-encoded element",
            "missing or invalid duration attribute for aud\xC3\xAD" "o-encded element");
        // An encoded definition is played from its beginning for the duration it declares.
        createClip(result, context, definition.filename, 0.0, definition.duration, sampleRate, extra);
        return result;
    }
    // The error points at the infile that was searched, not at the element holding the reference,
    // and its string keeps the '#'.
    throw CError(16, &infile, src);
}

peru::P<IAudioExtractor>& CXMLAudioFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                             IReelforgeContextInt* context, int32_t sampleRate,
                                                             const TiXmlElement* element, uintptr_t extra) {
    const char* src = element->Attribute("src");
    // A src takes precedence: children of an element that has one are not looked at here.
    if (!src) {
        const TiXmlElement* child = element->FirstChildElement();
        if (!child) throw CError(0, element, nullptr);
        // The first child element alone decides. In <audio><volume/><fade/></audio> the volume
        // raises code 1 and the fade is not reached.
        const char* name = child->Value();
        if (std::strcmp(name, "sequence") == 0) return sequenceFactory->createFromXML(result, context, sampleRate, element);
        if (std::strcmp(name, "change-duration") == 0)
            return durationChangerFactory->createFromXML(result, context, sampleRate, element);
        if (std::strcmp(name, "fade") == 0) return faderFactory->createFromXML(result, context, sampleRate, element);
        // The tracklist factory is given the audiotracklist element itself, as in
        // resolveReference, while the three factories above get the audio element and look for
        // their child in it.
        if (std::strcmp(name, "audiotracklist") == 0)
            return tracklistFactory->createFromXML(result, context, sampleRate, child);
        throw CError(1, child, nullptr);
    }
    if (src[0] == '#') return resolveReference(result, context, sampleRate, element, src, extra);
    const double start = readDoubleAttribute(element, "starttime", 0.0);
    // Without the attribute, -1 reaches the clip factory in place of a length. The check below
    // therefore has to let -1 through.
    const double duration = readDoubleAttribute(element, "duration", -1.0);
    checkSeconds(element, "starttime", start);
    checkSeconds(element, "duration", duration);
    createClip(result, context, src, start, duration, sampleRate, extra);
    return result;
}

double CXMLAudioFactory::getStreamDuration(const char* source, const char* streamName) {
    if (std::strcmp(streamName, "audio.0") != 0) return -1.0;
    if (source[0] != '#') return infoReader->getStreamDuration(source, streamName);
    TiXmlElement audio("audio");
    audio.SetAttribute("src", source);
    peru::P<IAudioExtractor> extractor;
    // A reference is measured by building its tree without opening it. Errors in the definition,
    // such as 16 for an unknown id, therefore reach the caller as exceptions and not as -1.
    createFromXML(extractor, nullptr, 44100, &audio);
    return extractor->getDuration();
}

bool CXMLAudioFactory::isStreamExpected(const char* source, const char* streamName) {
    if (std::strcmp(streamName, "audio.0") != 0) return false;
    if (source[0] != '#') return infoReader->isStreamExpected(source, streamName);
    // Looks for a definition without building it, so a broken one still counts as expected. An
    // audio-encoded id is not searched for and answers false.
    return findDefinition(infile, "audio", source + 1) || findDefinition(infile, "audiotracklist", source + 1);
}

double CXMLAudioFactory::getStreamStartTime(const char* source, const char* streamName) {
    if (std::strcmp(streamName, "audio.0") != 0) return -1.0;
    // Built trees start at zero; the info reader is asked about plain paths alone.
    if (source[0] == '#') return 0.0;
    return infoReader->getStreamStartTime(source, streamName);
}

}  // namespace reelforge
