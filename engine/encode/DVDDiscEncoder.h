// One whole DVD production from the engine's content XML: a media per clip,
// raw track and menu background, bitrates that fit the capacity, first
// encoding passes into temporary files, the disc structure, and the VIDEO_TS
// files written by the authoring layer. Temporary files never outlive encode.
#pragma once

#include "engine/core/ComposedProgress.h"
#include "engine/core/Context.h"
#include "engine/encode/DVDStructureCompiler.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/encode/SourceForEncoding.h"

#include "base/object/Pointer.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/Progress.h"

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reelforge {

class CDVDDiscEncoder : public peru::CObject {
public:
    // baseURI: a folder ("file:" URI or path) that relative sources are resolved against; may be empty.
    CDVDDiscEncoder(IReelforgeContextInt* context, const char* contentXML, const char* baseURI);
    ~CDVDDiscEncoder() override;
    CDVDDiscEncoder(const CDVDDiscEncoder&) = delete;
    CDVDDiscEncoder& operator=(const CDVDDiscEncoder&) = delete;

    // capacity < 0: no limit.
    void encode(const std::string& outputFolder, int64_t capacity, IProgress* progress);
    void encodeStreams(const std::string& outputFolder, int64_t capacity, IProgress* progress);
    void writeElementaryStream(SSource& source, const std::string& path, IPacketDataSource& packets,
                               IProgress* progress, dms::SFract& startTime, int64_t& byteCount);
    void deleteTempFiles();

    // Authoring progress into an engine progress part; false once the job is cancelled.
    class CProgressConverter : public peru::CObject, public virtual dms::IProgress {
    public:
        explicit CProgressConverter(reelforge::IProgress* part) : m_pPart(part) {}
        bool setProgress(double fraction) override;

    private:
        peru::P<reelforge::IProgress> m_pPart;
    };

    const std::vector<peru::P<SSource>>& getStreams() const { return m_streams; }
    const std::vector<peru::P<SSource>>& getRawTracks() const { return m_rawTracks; }
    const CDVDStructureCompiler::MediaMap& getMedia() const { return m_media; }
    int64_t getVideoBitrate() const { return m_nVideoBitrate; }
    int64_t getAudioBitrate() const { return m_nAudioBitrate; }
    bool getDiscFits() const { return m_bFits; }
    // The running time the bitrates are shared over: the longer of all video and all sound.
    double getDiscDuration() const;
    // Fails, naming the folder and the cause, when nothing can be written into it.
    static void checkOutputFolder(const std::string& outputFolder);

private:
    void addStreams(const TiXmlElement* parent, dms::CDVDMedia& media, const char* title, const char* id);
    SSource* sharedRawTrack(const SSource& source);

    TiXmlDocument m_document;
    peru::P<dms::CDVDDisc> m_pDisc;
    CDVDStructureCompiler::MediaMap m_media;
    std::vector<peru::P<SSource>> m_streams;
    std::vector<peru::P<SSource>> m_rawTracks;
    // Per stream of m_streams, the media it belongs to (its start time is shared).
    std::vector<std::string> m_streamMedia;
    peru::P<CDisplaySystemInfo> m_pDisplay;
    peru::P<CSourceForEncodingFactory> m_pFactory;
    peru::P<IReelforgeContextInt> m_pContext;
    int64_t m_nVideoBitrate = 0;
    int64_t m_nAudioBitrate = 0;
    bool m_bFits = true;
};

}  // namespace reelforge
