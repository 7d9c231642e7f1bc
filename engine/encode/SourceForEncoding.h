// One record per DVD stream: how it is produced (an animation or XML audio
// encoded, a file's stream re-encoded, a menu's subpicture stream drawn), its
// encode port and weight, and the packet source that finally goes to the disc,
// read back from the first pass's file or encoded live while multiplexing.
#pragma once

#include "engine/video/Animation.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/encode/EncodePorts.h"
#include "engine/core/Error.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Pointer.h"
#include "dvd/Fract.h"
#include "dvd/InStream.h"
#include "dvd/PacketSource.h"
#include "dvd/disc/Media.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace reelforge {

class CCompleteAnimationFactory;

// Engine error 9 for a file the system refused, naming the file and the reason.
CError fileError(int systemError, const std::string& path);
class CXMLAudioFactory;

class IPacketSourceFactory : public virtual peru::IBase {
public:
    virtual void createFromData(peru::P<dms::IPacketSource>& source, dms::IPacketDataSource* data,
                                const dms::SFract& startTime, double duration) = 0;
    virtual void createFromFile(peru::P<dms::IPacketSource>& source, dms::IInStream* input,
                                const dms::SFract& startTime, double duration) = 0;
};

class CMPAPacketSourceFactory : public peru::CObject, public virtual IPacketSourceFactory {
public:
    void createFromData(peru::P<dms::IPacketSource>& source, dms::IPacketDataSource* data,
                        const dms::SFract& startTime, double duration) override;
    void createFromFile(peru::P<dms::IPacketSource>& source, dms::IInStream* input, const dms::SFract& startTime,
                        double duration) override;
};

class CM2VPacketSourceFactory : public peru::CObject, public virtual IPacketSourceFactory {
public:
    void createFromData(peru::P<dms::IPacketSource>& source, dms::IPacketDataSource* data,
                        const dms::SFract& startTime, double duration) override;
    void createFromFile(peru::P<dms::IPacketSource>& source, dms::IInStream* input, const dms::SFract& startTime,
                        double duration) override;
};

// Hands a DVD-layer stream out as engine packet data.
class CDMSPacketSourceToReelforgePacketDataSource : public peru::CObject, public virtual IPacketDataSource {
public:
    explicit CDMSPacketSourceToReelforgePacketDataSource(dms::IPacketSource* source);
    bool readPacket() override { return m_pData->readPacket(); }
    const uint8_t* getData() override { return m_pData->getData(); }
    int32_t getSize() override { return m_pData->getSize(); }
    void open() override { m_pData->open(); }
    void close() override { m_pData->close(); }
    double getProgress() override { return m_pData->getProgress(); }
    dms::SFract getPresentationTime() override { return m_pSource->getPts(); }

private:
    peru::P<dms::IPacketSource> m_pSource;
    dms::IPacketDataSource* m_pData;
};

struct SSource : public peru::CObject {
    enum EKind : int32_t { kVideo = 0, kAudio = 1, kSubpicture = 2 };

    virtual void attach(dms::IMedia* media, int32_t index);
    virtual bool needsEncoding() { return true; }
    virtual double getEncodeWeight() = 0;

    // Puts the first pass's file into the media.
    void useEncodedFile();
    // Deletes the first pass's file; the second pass runs while the media is multiplexed.
    void encodeLive();

    peru::P<IPacketSourceFactory> packetSourceFactory;
    peru::P<dms::IMedia> media;
    int32_t index = -1;
    std::string encodedFileName;
    peru::P<IPacketDataSource> encoder;
    int32_t kind = kVideo;
    peru::P<CEncodePort> port;
    double duration = -1.0;
    int64_t encodedSize = -1;
    bool livePass = false;
    double encodingSeconds = 0.0;
    dms::SFract startTime;
    std::string fileName;
    std::string sourceReference;
    std::string clipTitle;
    std::string clipId;
    std::string twoPassLogName;
};

class CSourceForEncodingFactory : public peru::CObject {
public:
    struct SVideoSourceBase;
    struct SAnimationSource;
    struct SVideoSource;
    struct SAudioSourceBase;
    struct SAudioExtractorSource;
    struct SAudioSource;
    struct SSubpictureSource;

    // base: the folder relative sources were resolved against; infile: the shared definitions, or null.
    CSourceForEncodingFactory(IReelforgeContextInt* context, const CDisplaySystemInfo& display,
                              const TiXmlElement* infile, const std::string& base = std::string());
    ~CSourceForEncodingFactory() override;

    // A child of "raw-tracks": audio when its name says so, else an animation.
    peru::P<SSource> createRawTrackSource(IReelforgeContextInt* context, const TiXmlElement* element);
    // A "video", "audio" or "subpicture" element of a clip or a menu background.
    peru::P<SSource> createStreamSource(IReelforgeContextInt* context, const TiXmlElement* element);

    CClipFactory& getClipFactory() { return *m_pClipFactory; }
    const CDisplaySystemInfo& getDisplay() const { return *m_pDisplay; }

private:
    peru::P<IAnimationExtractor> createAnimation(IReelforgeContextInt* context, const TiXmlElement* element);
    peru::P<IAudioExtractor> createAudio(IReelforgeContextInt* context, const TiXmlElement* element);

    peru::P<IPacketSourceFactory> m_pMPAFactory;
    peru::P<IPacketSourceFactory> m_pM2VFactory;
    peru::P<CDisplaySystemInfo> m_pDisplay;
    peru::P<CClipFactory> m_pClipFactory;
    peru::P<CCompleteAnimationFactory> m_pAnimationFactory;
    peru::P<CXMLAudioFactory> m_pAudioFactory;
};

}  // namespace reelforge
