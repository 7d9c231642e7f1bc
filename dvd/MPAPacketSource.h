// MPEG audio elementary stream as packets of one frame each, timed by the
// frames' own lengths from a start time.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "dvd/Fract.h"
#include "dvd/InStream.h"
#include "dvd/MediaFormat.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketScanner.h"
#include "dvd/PacketSource.h"

namespace dms {

// Joins the timing side and the byte side of an MPEG audio stream in one object. Data, size and
// progress come straight from m_reader, while times, language, tag and format are answered from
// fields. A caller opens it, calls readPacket until that returns false, and asks for the current
// packet's bytes and time in between. The data pointer is the reader's own, so it lasts only until
// the next readPacket or close. The nested scanner recognises a frame by its sync bits.
class CMPAPacketSource : public peru::CObject, public IPacketSource, public IPacketDataSource {
public:
    // Frame sync and header-declared frame length.
    class CScanner : public peru::CObject, public IPacketScanner {
    public:
        int32_t getStartLength() override { return 2; }
        // Tests eleven set bits, the whole first byte and the top three of the second: FF FB
        // passes because FB & E0 is E0, FF C0 does not. It reads two bytes, which is why
        // getStartLength answers 2.
        bool isPacketStart(const uint8_t* p) override { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }
        int32_t getPacketLength(const uint8_t* p, int32_t available) override;
    };

    CMPAPacketSource(SFract startTime, double duration, IInStream* input, int32_t tag,
                     const peru::String& language);
    CMPAPacketSource(SFract startTime, double duration, IPacketDataSource* input, int32_t tag,
                     const peru::String& language);
    ~CMPAPacketSource() override;

    double getDuration() override { return m_duration; }
    int32_t getKind() override { return kKindAudio; }
    int32_t getCodec() override { return kCodecMpegAudio; }
    peru::String getLanguage() override { return m_language; }
    int32_t getTag() override { return m_tag; }
    int32_t getBufferSize() override { return 0; }
    // A constant in bytes per second, whatever the stream itself declares: 80000 * 8 is 640000
    // bits per second.
    double getBitrate() override { return 80000.0; }
    SFract getMaxFrameDuration() override { return m_maxFrameDuration; }
    SFract getPts() override { return m_pts; }
    // Audio frames are decoded in the order they are heard, so the decoding time equals the
    // presentation time.
    SFract getDts() override { return m_pts; }
    bool isAccessPoint() override { return true; }
    bool isSequenceEnd() override { return false; }
    bool inReferencePicture(bool& startsPicture) override {
        startsPicture = false;
        return false;
    }
    peru::P<IMediaFormat> getFormat() override { return peru::P<IMediaFormat>(m_format.get()); }

    bool readPacket() override;
    const uint8_t* getData() override { return m_reader->getData(); }
    int32_t getSize() override { return m_reader->getSize(); }
    void open() override;
    void close() override;
    double getProgress() override { return m_reader->getProgress(); }

    // The longest frame any valid header can describe.
    static SFract computeMaxFrameDuration();

private:
    SFract m_startTime;
    bool m_isOpen = false;
    double m_duration;
    peru::String m_language;
    int32_t m_tag;
    peru::P<IPacketDataSource> m_reader;
    SFract m_pts;
    SFract m_frameDuration;
    SFract m_clock;
    SFract m_maxFrameDuration;
    peru::P<CAudioFormat> m_format;
};

}  // namespace dms
