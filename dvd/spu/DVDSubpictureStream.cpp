/*
 * Encodes each picture from the provider as one run-length coded subpicture unit, built in
 * m_writer and read from there by the caller. open() resets the packet state; each readPacket()
 * gives back the previous picture, fetches the next, writes both fields and a control sequence,
 * then patches the sizes left blank at the start. getPts() uses the same state, so its answer goes
 * with the latest readPacket(). A picture stays borrowed until the next readPacket(), close() or
 * destruction.
 */
#include "dvd/spu/DVDSubpictureStream.h"

#include <algorithm>

namespace dms {

CDVDSubpictureStream::CDVDSubpictureStream() : m_format(peru::P<CMediaFormat>::adopt(new CMediaFormat())) {}

CDVDSubpictureStream::~CDVDSubpictureStream() {
    if (m_provider) {
        giveBack();
        if (m_isOpen) m_provider->close();
    }
}

void CDVDSubpictureStream::setProvider(IDVDSubStreamPictureProvider* provider) { m_provider = provider; }

peru::String CDVDSubpictureStream::getLanguage() { return peru::String(u"en"); }

void CDVDSubpictureStream::giveBack() {
    if (m_picture && m_provider) m_provider->releasePicture(m_picture);
    m_picture = nullptr;
}

void CDVDSubpictureStream::open() {
    m_firstPacket = true;
    m_spuCount = 0;
    m_isOpen = true;
    if (m_provider) m_provider->open();
}

void CDVDSubpictureStream::close() {
    giveBack();
    if (m_provider) m_provider->close();
    m_isOpen = false;
}

SFract CDVDSubpictureStream::getPts() {
    // The first unit takes the provider's start time, not its picture's own; once pictures run
    // out, the last time is kept.
    if (m_firstPacket) {
        if (m_provider) m_lastPts = m_provider->getStartTime();
    } else if (m_picture) {
        m_lastPts = m_picture->time;
    }
    return m_lastPts;
}

void CDVDSubpictureStream::encodeField(int32_t firstLine) {
    const SSubpicture& p = *m_picture;
    for (int32_t line = firstLine; line < p.height; line += 2) {
        m_writer.alignByte(0);
        const uint8_t* row = p.pixels + static_cast<size_t>(line) * static_cast<size_t>(p.width);
        int32_t c = 0;
        while (c < p.width) {
            uint8_t value = row[c] & 3;
            int32_t n = 1;
            while (c + n < p.width && (row[c + n] & 3) == value) ++n;
            // A run reaching the line end is tested before the cap of 255, so a blank 720-pixel
            // line takes one 16-bit code.
            if (c + n == p.width) {
                // Rest of the line.
                m_writer.writeBits(0, 14);
                m_writer.writeBits(value, 2);
                break;
            }
            // Small counts take fewer bits, and longer runs are split: 300 pixels mid-line become
            // 255 in 14 bits, then 45 in 10 bits, each followed by the 2-bit value.
            int32_t code = std::min(n, 255);
            if (code < 4)
                m_writer.writeBits(static_cast<uint64_t>(code), 2);
            else if (code < 16)
                m_writer.writeBits(static_cast<uint64_t>(code), 6);
            else if (code < 64)
                m_writer.writeBits(static_cast<uint64_t>(code), 10);
            else
                m_writer.writeBits(static_cast<uint64_t>(code), 14);
            m_writer.writeBits(value, 2);
            c += code;
        }
    }
    m_writer.alignByte(0);
}

bool CDVDSubpictureStream::readPacket() {
    // Cleared at the second call, so getPts() still sees the flag while the first unit is current.
    if (m_spuCount == 1) m_firstPacket = false;
    giveBack();
    if (!m_provider) return false;
    SSubpicture* picture = nullptr;
    if (!m_provider->nextPicture(picture) || !picture) return false;
    m_picture = picture;
    const SSubpicture& p = *picture;

    m_writer.reset();
    m_writer.writeBits(0, 16);  // unit size
    m_writer.writeBits(0, 16);  // control sequence offset
    int32_t topOffset = m_writer.lengthInBytes();
    encodeField(0);
    int32_t bottomOffset = m_writer.lengthInBytes();
    encodeField(1);
    int32_t control = m_writer.lengthInBytes();
    m_writer.patchU16(2, static_cast<uint16_t>(control));

    m_writer.writeBits(0, 16);
    // The sequence names its own offset as the next one, which marks it as the last.
    m_writer.writeBits(static_cast<uint64_t>(control), 16);
    m_writer.writeBits(0x00, 8);
    // Players take the first nibble for pixel value 3.
    m_writer.writeBits(0x03, 8);
    for (int k = 3; k >= 0; --k) m_writer.writeBits(p.colours[k] & 0x0F, 4);
    m_writer.writeBits(0x04, 8);
    for (int k = 3; k >= 0; --k) m_writer.writeBits(p.contrasts[k] & 0x0F, 4);
    m_writer.writeBits(0x05, 8);
    m_writer.writeBits(static_cast<uint64_t>(p.x) & 0xFFF, 12);
    // Edges are inclusive: x 100 and width 200 give 299.
    m_writer.writeBits(static_cast<uint64_t>(p.x + p.width - 1) & 0xFFF, 12);
    m_writer.writeBits(static_cast<uint64_t>(p.y) & 0xFFF, 12);
    m_writer.writeBits(static_cast<uint64_t>(std::min(p.y + p.height - 1, 574)) & 0xFFF, 12);
    m_writer.writeBits(0x06, 8);
    m_writer.writeBits(static_cast<uint64_t>(topOffset), 16);
    m_writer.writeBits(static_cast<uint64_t>(bottomOffset), 16);
    m_writer.writeBits(0xFF, 8);
    // Padding comes before the length is taken, so the stored size is even and includes the
    // filler: 101 bytes become 102.
    if (m_writer.lengthInBytes() % 2 != 0) m_writer.writeBits(0xFF, 8);
    int32_t length = m_writer.lengthInBytes();
    m_writer.patchU16(0, static_cast<uint16_t>(length));

    ++m_spuCount;
    if (length >= kLargeUnit) return m_provider->acceptLargeUnit();
    return true;
}

}  // namespace dms
