// Turns 2-bit pictures into subpicture units, one unit per packet.
#pragma once

#include <array>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/MediaFormat.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketSource.h"
#include "dvd/spu/SubStreamPictureProvider.h"

namespace dms {

// Call open(), then readPacket() for each unit; getData(), getSize() and getPts() answer for the
// unit built last.
class CDVDSubpictureStream : public peru::CObject, public IPacketSource, public IPacketDataSource {
public:
    // 57344 bytes, which is 8191 below the largest value the unit's 16-bit size field can hold.
    static constexpr int32_t kLargeUnit = 0xE000;

    CDVDSubpictureStream();
    ~CDVDSubpictureStream() override;

    void setProvider(IDVDSubStreamPictureProvider* provider);
    // Display stream number for 4:3, wide, letterbox and pan-scan (-1: own index).
    int32_t getStreamNumber(int32_t index) const { return index >= 0 && index < 4 ? m_streamNumbers[index] : -1; }

    double getDuration() override { return m_provider ? m_provider->getDuration() : 0.0; }
    int32_t getKind() override { return kKindSubpicture; }
    int32_t getCodec() override { return kCodecSubpicture; }
    peru::String getLanguage() override;
    int32_t getTag() override { return 0; }
    int32_t getBufferSize() override { return 0; }
    double getBitrate() override { return 3481272.32; }
    SFract getMaxFrameDuration() override { return SFract(); }
    SFract getPts() override;
    // Units are shown in the order they are decoded, so both times are the same.
    SFract getDts() override { return getPts(); }
    // Every picture is coded whole, without reference to an earlier unit, so reading can start at
    // any of them.
    bool isAccessPoint() override { return true; }
    bool isSequenceEnd() override { return false; }
    bool inReferencePicture(bool& startsPicture) override {
        startsPicture = false;
        return false;
    }
    peru::P<IMediaFormat> getFormat() override { return peru::P<IMediaFormat>(m_format.get()); }

    bool readPacket() override;
    // Points into m_writer, which the next readPacket() resets; use or copy the bytes before that.
    const uint8_t* getData() override { return m_writer.getData(); }
    int32_t getSize() override { return m_writer.lengthInBytes(); }
    void open() override;
    void close() override;
    double getProgress() override { return m_provider ? m_provider->getProgress() : 0.0; }

private:
    void encodeField(int32_t firstLine);
    void giveBack();

    peru::P<IDVDSubStreamPictureProvider> m_provider;
    bool m_isOpen = false;
    // Units built since open(); readPacket() looks for the value 1 to end the first-packet state.
    int32_t m_spuCount = 0;
    CBitWriter m_writer{8192};
    // Borrowed from the provider and not deleted here; giveBack() returns it and sets null, so it
    // goes back once.
    SSubpicture* m_picture = nullptr;
    peru::P<CMediaFormat> m_format;
    // Keeps getPts() answering when no picture is held, as after the last one.
    SFract m_lastPts;
    bool m_firstPacket = false;
    std::array<int32_t, 4> m_streamNumbers{-1, -1, -1, -1};
};

}  // namespace dms
