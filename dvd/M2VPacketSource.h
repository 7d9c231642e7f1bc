// MPEG-2 video elementary stream as start-code packets, with picture times,
// sequence headers repeated before closed GOPs and a sequence end code.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "dvd/Buffer.h"
#include "dvd/Fract.h"
#include "dvd/InStream.h"
#include "dvd/MediaFormat.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketSource.h"

namespace dms {

class CBitReader;

// After open(), call readPacket() until it returns false; the getters describe the packet read
// last. getData() points into the reader, a stored header or m_endCode, so the bytes are borrowed
// and have to be used before the next readPacket().
class CM2VPacketSource : public peru::CObject, public IPacketSource, public IPacketDataSource {
public:
    // What happens to sequence end codes.
    enum : int32_t { kEndCodeKeep = 0, kEndCodeEnsure = 1, kEndCodeRemove = 2 };

    CM2VPacketSource(SFract startTime, double duration, IInStream* input, bool insertHeaders,
                     int32_t endCodeMode, const peru::String& language, int32_t codec);
    CM2VPacketSource(SFract startTime, double duration, IPacketDataSource* input, bool insertHeaders,
                     int32_t endCodeMode, const peru::String& language, int32_t codec);
    ~CM2VPacketSource() override;

    double getDuration() override { return m_duration; }
    int32_t getKind() override { return kKindVideo; }
    int32_t getCodec() override { return m_codec; }
    peru::String getLanguage() override { return m_language; }
    int32_t getTag() override { return 0; }
    int32_t getBufferSize() override { return m_vbvBytes; }
    double getBitrate() override;
    SFract getMaxFrameDuration() override { return m_maxFrameDuration; }
    // Slices, headers other than the picture's and the second field of a picture answer noTime().
    SFract getPts() override { return m_startCode == 0 ? m_pts : noTime(); }
    SFract getDts() override { return m_startCode == 0 ? m_dts : noTime(); }
    bool isAccessPoint() override { return m_seqHeaderInPacket; }
    bool isSequenceEnd() override { return m_seqEndInPacket; }
    bool inReferencePicture(bool& startsPicture) override {
        startsPicture = m_inReference && m_startCode == 0;
        return m_inReference;
    }
    peru::P<IMediaFormat> getFormat() override { return peru::P<IMediaFormat>(m_format.get()); }

    bool readPacket() override;
    const uint8_t* getData() override { return m_data; }
    int32_t getSize() override { return m_size; }
    void open() override;
    void close() override;
    double getProgress() override { return m_reader->getProgress(); }

    // Frame rate by frame_rate_code; 0 for the codes without one.
    static SFract frameRateOf(int code);

private:
    void init();
    void parseSequenceHeader(CBitReader& bits);
    void parseExtension(CBitReader& bits);
    void parsePicture(CBitReader& bits);
    void parseGop(CBitReader& bits);
    void store(CBuffer& into);

    bool m_isOpen = false;
    peru::String m_language;
    int32_t m_codec;
    peru::P<IPacketDataSource> m_reader;
    SFract m_startTime;
    int32_t m_startCode = -1;
    SFract m_gopTime;
    SFract m_frameRate{30, 0, 1};
    SFract m_pts = noTime();
    SFract m_dts = noTime();
    SFract m_prevPts;
    SFract m_prevDuration;
    // Base of the next decoding time. It leaves out the half step that parsePicture() adds for
    // pictures shown later, so it can be behind m_dts.
    SFract m_decodeClock;
    bool m_seqHeaderInPacket = false;
    bool m_seqEndInPacket = false;
    bool m_inReference = false;
    int32_t m_picturesInGop = 0;
    // Start time plus one duration per picture so far; a second field adds nothing.
    SFract m_nextGopTime;
    int32_t m_lastTemporalRef = -1;
    int32_t m_lastPictureType = -1;
    int32_t m_vbvBytes = 0;
    // Units of 400 bit/s, 18 bits from the header and 12 from the extension.
    int32_t m_bitRateValue = 0;
    int32_t m_altBitRate = 0;
    const uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    SFract m_maxFrameDuration;
    peru::P<CVideoFormat> m_format;
    // Copy of the last sequence header packet, start code included, since it is handed out as a
    // packet of its own.
    CBuffer m_storedHeader;
    CBuffer m_storedExtension;
    // A member because m_data points at it after the input has ended.
    uint8_t m_endCode[4] = {0x00, 0x00, 0x01, 0xB7};
    // False while a GOP header waits behind an inserted packet.
    bool m_advance = true;
    // Cleared by a GOP header and set by a sequence header, a repeated one included.
    bool m_seqHeaderSinceGop = false;
    bool m_seqExtensionSinceGop = false;
    bool m_insertHeaders;
    int32_t m_endCodeMode;
    double m_duration;
    bool m_lastWasSequenceEnd = false;
};

}  // namespace dms
