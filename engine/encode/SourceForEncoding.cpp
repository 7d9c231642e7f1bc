/*
 * Builds the record that produces one stream of a disc and puts its packet source into a
 * dms::IMedia. CSourceForEncodingFactory picks a record type from an XML element; for video and
 * audio the constructor sets the duration, then the port, then the encoder that is given that
 * port. The record must be attached to a media before useEncodedFile or encodeLive, which wrap the
 * file or the encoder in a packet source and set it as the stream. Subpicture records have no port
 * or packet source factory, and attach alone puts their stream into the media.
 */
#include "engine/encode/SourceForEncoding.h"

#include "engine/video/AnimationDecorators.h"
#include "engine/encode/Encoders.h"
#include "engine/core/Error.h"
#include "engine/encode/SubpictureSource.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/anim/CompleteAnimationFactory.h"

#include "base/string/String.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/spu/DVDSubpictureStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace reelforge {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. The comparison is case-sensitive: "FILE:" is not taken for "file:".
bool beginsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The length test comes first because text.size() - length would wrap around for a text shorter
// than the ending.
bool endsWithNoCase(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    return text.size() >= length && compareNoCase(text.substr(text.size() - length), end) == 0;
}

// An absent attribute and an empty one both come back as "", so callers can't tell them apart.
std::string attributeOf(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// A source without the data interface, or a null one, ends in error code 1 here instead of a null
// m_pData that would fail at the first packet.
dms::IPacketDataSource* dataSide(dms::IPacketSource* source) {
    auto* data = dynamic_cast<dms::IPacketDataSource*>(source);
    if (!data) throw CError(1, 0, "packet data");
    return data;
}

// A media file that is not there is named, not left to the decoder search.
const std::string& existingFile(const std::string& name) {
    // The path form serves only the check and the error text; the caller gets its own string back
    // by reference, with a "file:" URI still in URI form. That string must therefore outlive the
    // result.
    const std::string path = beginsWith(name, "file:") ? fileURIToPath(name) : name;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw fileError(errno, path);
    return name;
}

// Accepts a plain path or a "file:" URI, both read as UTF-8, and gives the UTF-16 form that the
// file stream is opened with.
std::u16string widePath(const std::string& name) {
    std::string path = name;
    if (beginsWith(path, "file:")) path = fileURIToPath(path);
    return peru::toU16String(peru::String::fromUTF8(path));
}

}  // namespace

// The system's own text goes between the prefix and the path, as in "OS Error. No such file or
// directory: /menu.mpg". Pass errno straight from the failed call, since later library calls may
// change it.
CError fileError(int systemError, const std::string& path) {
    const std::string what = std::string("OS Error. ") + std::strerror(systemError) + ": " + path;
    return CError(9, systemError, nullptr, path.c_str(), what.c_str(), nullptr);
}

// ---- packet source factories ---------------------------------------------------------

void CMPAPacketSourceFactory::createFromData(peru::P<dms::IPacketSource>& source, dms::IPacketDataSource* data,
                                             const dms::SFract& startTime, double duration) {
    source = peru::makeObject<dms::CMPAPacketSource>(startTime, duration, data, 0, peru::String(""));
}

void CMPAPacketSourceFactory::createFromFile(peru::P<dms::IPacketSource>& source, dms::IInStream* input,
                                             const dms::SFract& startTime, double duration) {
    source = peru::makeObject<dms::CMPAPacketSource>(startTime, duration, input, 0, peru::String(""));
}

void CM2VPacketSourceFactory::createFromData(peru::P<dms::IPacketSource>& source, dms::IPacketDataSource* data,
                                             const dms::SFract& startTime, double duration) {
    // Keep these settings equal to those in createFromFile, or the stream on the disc would depend
    // on whether it was encoded live or read back from the first pass's file.
    source = peru::makeObject<dms::CM2VPacketSource>(startTime, duration, data, true,
                                                     dms::CM2VPacketSource::kEndCodeEnsure, peru::String(""),
                                                     dms::kCodecMpeg2Video);
}

void CM2VPacketSourceFactory::createFromFile(peru::P<dms::IPacketSource>& source, dms::IInStream* input,
                                             const dms::SFract& startTime, double duration) {
    source = peru::makeObject<dms::CM2VPacketSource>(startTime, duration, input, true,
                                                     dms::CM2VPacketSource::kEndCodeEnsure, peru::String(""),
                                                     dms::kCodecMpeg2Video);
}

// Both members refer to the same object: m_pSource holds it and answers for the presentation time,
// while m_pData is a plain pointer to its data interface and is valid only as long as m_pSource
// holds the object.
CDMSPacketSourceToReelforgePacketDataSource::CDMSPacketSourceToReelforgePacketDataSource(dms::IPacketSource* source)
    : m_pSource(source), m_pData(dataSide(source)) {}

// ---- the record ----------------------------------------------------------------------

void SSource::attach(dms::IMedia* target, int32_t streamIndex) {
    media = target;
    index = streamIndex;
}

// Needs a prior attach for media and index, a set encodedFileName, and a packetSourceFactory,
// which subpicture records leave unset. The stream gets the record's own start time and duration,
// not values measured from the file.
void SSource::useEncodedFile() {
    auto input = peru::makeObject<dms::CFileInStream>(widePath(encodedFileName));
    peru::P<dms::IPacketSource> source;
    packetSourceFactory->createFromFile(source, input.get(), startTime, duration);
    media->setStream(kind, source.get(), index);
}

// Has the same preconditions as useEncodedFile, and also needs the port. The encoder itself
// becomes the data behind the packet source, in place of a file.
void SSource::encodeLive() {
    // The result is ignored, so a file that is already gone does not stop the live pass.
    std::remove((beginsWith(encodedFileName, "file:") ? fileURIToPath(encodedFileName) : encodedFileName).c_str());
    // The pass is switched before the encoder is handed to the packet source, so that whatever
    // reads from it finds the port in pass 2.
    port->setPass(2);
    livePass = true;
    peru::P<dms::IPacketSource> source;
    packetSourceFactory->createFromData(source, encoder.get(), startTime, duration);
    media->setStream(kind, source.get(), index);
}

// ---- the kinds of record -------------------------------------------------------------

struct CSourceForEncodingFactory::SVideoSourceBase : SSource {
    // The port is made here, in the base, because the derived constructors run afterwards and pass
    // it to their encoders.
    SVideoSourceBase(IPacketSourceFactory* factory, const CDisplaySystemInfo& display, double seconds) {
        packetSourceFactory = factory;
        kind = kVideo;
        duration = seconds;
        port = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, seconds);
    }
};

struct CSourceForEncodingFactory::SAnimationSource : SVideoSourceBase {
    SAnimationSource(IPacketSourceFactory* factory, const CDisplaySystemInfo& display, PlexoContext* context,
                     IAnimationExtractor* animation)
        : SVideoSourceBase(factory, display, animation->getDuration()) {
        encoder = peru::makeObject<CAnimationEncoder>(context, animation, port.get());
    }
    // Weights are relative costs built on the duration. For 60 seconds an animation counts 120, a
    // re-encoded video 60, audio 15 and a subpicture stream 0.6.
    double getEncodeWeight() override { return 2.0 * duration; }
};

struct CSourceForEncodingFactory::SVideoSource : SVideoSourceBase {
    // existingFile runs inside the base's argument, so a file that is not there raises error 9
    // before the clip factory is asked for its duration and before a port or encoder is made.
    SVideoSource(IPacketSourceFactory* factory, const CDisplaySystemInfo& display, CClipFactory& clips,
                 const std::string& file)
        : SVideoSourceBase(factory, display, clips.getStreamDuration(existingFile(file).c_str(), "video.0")) {
        encoder = peru::makeObject<CVideoReencoder>(clips.getContext(), &clips, file, port.get());
    }
    double getEncodeWeight() override { return duration; }
};

struct CSourceForEncodingFactory::SAudioSourceBase : SSource {
    SAudioSourceBase(IPacketSourceFactory* factory, double seconds) {
        packetSourceFactory = factory;
        kind = kAudio;
        duration = seconds;
        port = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, seconds);
    }
    double getEncodeWeight() override { return 0.25 * duration; }
};

struct CSourceForEncodingFactory::SAudioExtractorSource : SAudioSourceBase {
    SAudioExtractorSource(IPacketSourceFactory* factory, PlexoContext* context, IAudioExtractor* audio)
        : SAudioSourceBase(factory, audio->getDuration()) {
        encoder = peru::makeObject<CAudioEncoder>(context, audio, port.get());
    }
};

struct CSourceForEncodingFactory::SAudioSource : SAudioSourceBase {
    SAudioSource(IPacketSourceFactory* factory, CClipFactory& clips, const std::string& file)
        : SAudioSourceBase(factory, clips.getStreamDuration(existingFile(file).c_str(), "audio.0")) {
        encoder = peru::makeObject<CAudioReencoder>(clips.getContext(), &clips, file, port.get());
    }
};

struct CSourceForEncodingFactory::SSubpictureSource : SSource {
    // Chains the parts from the inside out: the animation is resized to the display,
    // CSubpictureSource turns its frames into pictures, the DVD stream takes them from that
    // provider, and the adapter offers the stream as the record's encoder.
    SSubpictureSource(const CDisplaySystemInfo& display, IAnimationExtractor* animation,
                      const TiXmlElement* element) {
        kind = kSubpicture;
        auto resized = peru::makeObject<CAnimationResizer>(animation, display.getWidth(), display.getHeight());
        // The resized animation is open only while its duration is read; CSubpictureSource opens
        // it again when it renders.
        resized->open();
        duration = resized->getDuration();
        resized->close();
        auto pictures = peru::makeObject<CSubpictureSource>(resized.get(), element);
        m_pStream = peru::makeObject<dms::CDVDSubpictureStream>();
        m_pStream->setProvider(pictures.get());
        encoder = peru::makeObject<CDMSPacketSourceToReelforgePacketDataSource>(m_pStream.get());
    }
    // The stream goes into the media at once, since there is no first pass to wait for. The base
    // call still records media and index.
    void attach(dms::IMedia* target, int32_t streamIndex) override {
        SSource::attach(target, streamIndex);
        target->setStream(kSubpicture, m_pStream.get(), streamIndex);
    }
    bool needsEncoding() override { return false; }
    double getEncodeWeight() override { return duration / 100.0; }

    peru::P<dms::CDVDSubpictureStream> m_pStream;
};

// ---- the factory ---------------------------------------------------------------------

CSourceForEncodingFactory::CSourceForEncodingFactory(IReelforgeContextInt*, const CDisplaySystemInfo& display,
                                                     const TiXmlElement* infile, const std::string& base)
    : m_pMPAFactory(peru::makeObject<CMPAPacketSourceFactory>()),
      m_pM2VFactory(peru::makeObject<CM2VPacketSourceFactory>()),
      m_pDisplay(peru::makeObject<CDisplaySystemInfo>(display)),
      m_pClipFactory(peru::makeObject<CClipFactory>()) {
    // This factory and the audio factory work on the same clip factory. They are declared after
    // m_pClipFactory, so on destruction they are released before it.
    m_pAnimationFactory = peru::makeObject<CCompleteAnimationFactory>(m_pClipFactory.get(), base.c_str(), infile);
    m_pAudioFactory = peru::makeObject<CXMLAudioFactory>(m_pClipFactory.get(), m_pClipFactory.get(), base.c_str());
    // The animation factory takes infile even when it is null; the audio factory is told only
    // about a real one.
    if (infile) m_pAudioFactory->setInfile(infile);
}

// Defined here because the header only forward-declares the animation and audio factory types, and
// releasing the members needs them complete.
CSourceForEncodingFactory::~CSourceForEncodingFactory() = default;

// The display supplies size, frame rate and pixel aspect, so each animation is made for the same
// format. An element that yields no animation raises code 1 with its name, so callers may use the
// result unchecked.
peru::P<IAnimationExtractor> CSourceForEncodingFactory::createAnimation(IReelforgeContextInt* context,
                                                                        const TiXmlElement* element) {
    const CDisplaySystemInfo& d = *m_pDisplay;
    peru::P<IAnimationExtractor> animation;
    m_pAnimationFactory->createFromXML(animation, context, d.getWidth(), d.getHeight(), d.getFrameRateNumerator(),
                                       d.getFrameRateDenominator(), d.getPixelAspectNumerator(),
                                       d.getPixelAspectDenominator(), element);
    if (!animation) throw CError(1, element, element->Value());
    return animation;
}

peru::P<IAudioExtractor> CSourceForEncodingFactory::createAudio(IReelforgeContextInt* context,
                                                                const TiXmlElement* element) {
    peru::P<IAudioExtractor> audio;
    m_pAudioFactory->createFromXML(audio, context, 48000, element);
    if (!audio) throw CError(1, element, element->Value());
    return audio;
}

peru::P<SSource> CSourceForEncodingFactory::createRawTrackSource(IReelforgeContextInt* context,
                                                                 const TiXmlElement* element) {
    peru::P<SSource> source;
    PlexoContext* graphs = m_pClipFactory->getContext();
    // A name containing "audio" selects audio, which covers "audiotracklist" too. Other names are
    // taken as animations without an error here, unlike in createStreamSource.
    const bool audio = std::strstr(element->Value(), "audio") != nullptr;
    // A raw track keeps the name of the job's track; a track list is read from inside a
    // stream element, as the factories take it.
    const char* name = element->Value();
    const bool container = std::strcmp(name, "videotracklist") == 0 || std::strcmp(name, "audiotracklist") == 0;
    TiXmlElement wrapper(audio ? "audio" : "video");
    // InsertEndChild adds a copy, so the job's document stays unchanged: a "videotracklist" is
    // read as a "video" element with that list as its only child. The wrapper lives only until
    // this method returns.
    if (container) wrapper.InsertEndChild(*element);
    const TiXmlElement* made = container ? &wrapper : element;
    if (audio) {
        source = peru::makeObject<SAudioExtractorSource>(m_pMPAFactory.get(), graphs, createAudio(context, made).get());
    } else {
        source = peru::makeObject<SAnimationSource>(m_pM2VFactory.get(), *m_pDisplay, graphs,
                                                    createAnimation(context, made).get());
    }
    // Read from the original element, because the wrapper carries no attributes. Here
    // sourceReference is the "id", while createStreamSource stores the "src".
    source->fileName = attributeOf(element, "filename");
    source->sourceReference = attributeOf(element, "id");
    return source;
}

peru::P<SSource> CSourceForEncodingFactory::createStreamSource(IReelforgeContextInt* context,
                                                               const TiXmlElement* element) {
    const std::string name = element->Value();
    const std::string src = attributeOf(element, "src");
    PlexoContext* graphs = m_pClipFactory->getContext();
    peru::P<SSource> source;
    // Without "src" the element describes its content itself (a slideshow's pictures, a mix).
    if (name == "audio") {
        // A "#" reference is resolved by the audio factory, as is an element without "src";
        // another value is a media file to re-encode. So "#mix" leads to createAudio and
        // "song.mp3" to SAudioSource.
        if (src.empty() || beginsWith(src, "#")) {
            source = peru::makeObject<SAudioExtractorSource>(m_pMPAFactory.get(), graphs,
                                                             createAudio(context, element).get());
        } else {
            source = peru::makeObject<SAudioSource>(m_pMPAFactory.get(), *m_pClipFactory, src);
        }
    } else if (name == "video") {
        // The ending is compared without regard to case, so "Intro.M3DANIM" is rendered as an
        // animation and not sent to the re-encoder.
        if (src.empty() || endsWithNoCase(src, ".m3danim") || beginsWith(src, "#")) {
            source = peru::makeObject<SAnimationSource>(m_pM2VFactory.get(), *m_pDisplay, graphs,
                                                        createAnimation(context, element).get());
        } else {
            source = peru::makeObject<SVideoSource>(m_pM2VFactory.get(), *m_pDisplay, *m_pClipFactory, src);
        }
    } else if (name == "subpicture") {
        // The element is used twice: to create the animation, and by CSubpictureSource to read its
        // colour maps.
        source = peru::makeObject<SSubpictureSource>(*m_pDisplay, createAnimation(context, element).get(), element);
    } else {
        throw CError(1, element, element->Value());
    }
    // Stored as written, so it is empty for an element that describes its own content.
    source->sourceReference = src;
    return source;
}

}  // namespace reelforge
