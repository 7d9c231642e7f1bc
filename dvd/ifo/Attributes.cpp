// Video, audio and subpicture attributes of a menu or title domain, taken
// from the first media of a movie.
#include "dvd/MediaFormat.h"
#include "dvd/PacketSource.h"
#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

namespace {
// Full block sizes, padding included. The fields themselves take 92 bytes in menu form and 278 in
// title form; writeStreamAttributes fills the rest with zeros.
constexpr int32_t kMenuAttributesSize = 256;
constexpr int32_t kTitleAttributesSize = 472;
}  // namespace

void CDVDIFOBase::writeVideoAttributes(CDVDMovie* movie) {
    IMedia* media = movie ? movie->getFirstMedia() : nullptr;
    peru::P<IPacketSource> video = media ? media->getStream(kKindVideo, 0) : nullptr;
    peru::P<IMediaFormat> format = video ? video->getFormat() : nullptr;
    auto* v = dynamic_cast<IVideoFormat*>(format.get());

    // These defaults stand when the movie has no video stream, so the 16 bits are written either
    // way.
    uint32_t coding = 1;
    bool pal = m_model->isPAL();
    uint32_t aspect = 0;
    uint32_t resolution = 0;
    if (video) {
        coding = video->getCodec() == kCodecMpeg2Video ? 1 : 0;
        int32_t width = v ? v->getWidth() : 720;
        int32_t height = v ? v->getHeight() : (pal ? 576 : 480);
        int32_t code = v ? v->getAspect() : 2;
        // The picture height overrides the model's PAL setting; the model only supplies the height
        // when the stream has no video format.
        pal = height == 576 || height == 288;
        // Code 2 becomes 0 and other codes keep their low two bits, so 3 stays 3.
        aspect = code == 2 ? 0 : static_cast<uint32_t>(code) & 3;
        bool half = height == 288 || height == 240;
        // Width 720 or 704 overrides this choice. The height matters only for other widths:
        // 352x576 gives 2 and 352x288 gives 3.
        resolution = half ? 3 : 2;
        if (width == 720) resolution = 0;
        if (width == 704) resolution = 1;
    }
    // Aspect 0 sets both prohibition bits whatever the model allows.
    bool noPanScan = aspect == 0 || !m_model->panScanAllowed;
    bool noLetterbox = aspect == 0 || !m_model->letterboxAllowed;
    bool letterboxed = m_model->letterboxed && aspect != 3;

    m_out.writeBits(coding, 2);
    m_out.writeBits(pal ? 1 : 0, 2);
    m_out.writeBits(aspect, 2);
    m_out.writeBits(noPanScan ? 1 : 0, 1);
    m_out.writeBits(noLetterbox ? 1 : 0, 1);
    m_out.writeBits(0, 2);
    m_out.writeBits(resolution, 3);
    m_out.writeBits(letterboxed ? 1 : 0, 1);
    m_out.writeBits(0, 1);
    m_out.writeBits(pal ? 1 : 0, 1);
}

void CDVDIFOBase::writeStreamAttributes(CDVDMovie* movie, bool menuForm) {
    const int32_t start = position();
    IMedia* media = movie ? movie->getFirstMedia() : nullptr;
    writeVideoAttributes(movie);

    // The sound of the whole movie: its first cell may be silent.
    std::vector<peru::P<IPacketSource>> audio;
    for (int32_t i = 0; movie && i < 8; ++i) {
        peru::P<IPacketSource> s = movie->getFirstStream(kKindAudio, i);
        // Stream numbers must run without a gap: with audio at 0 and 2 only stream 0 is listed.
        if (!s) break;
        audio.push_back(s);
    }
    u16(static_cast<uint32_t>(audio.size()));
    for (const auto& s : audio) {
        peru::String language = s->getLanguage();
        bool hasLanguage = !language->isEmpty();
        peru::P<IMediaFormat> format = s->getFormat();
        auto* a = dynamic_cast<IAudioFormat*>(format.get());
        int32_t channels = a ? a->getChannels() : 2;
        int32_t rate = a ? a->getSampleRate() : 48000;
        m_out.writeBits(s->getCodec() == kCodecMpegAudio ? 2 : 0, 3);
        m_out.writeBits(0, 1);
        m_out.writeBits(hasLanguage ? 1 : 0, 2);
        m_out.writeBits(0, 2);
        m_out.writeBits(1, 2);
        m_out.writeBits(rate == 96000 ? 1 : 0, 2);
        m_out.writeBits(0, 1);
        // Stored as channels minus one, so 6 channels give 5; a count of zero or less is written
        // as 0 instead of wrapping.
        m_out.writeBits(static_cast<uint32_t>(channels > 0 ? channels - 1 : 0) & 7, 3);
        if (language->getLength() >= 2) {
            u8(language->charAt(0) & 0xFF);
            u8(language->charAt(1) & 0xFF);
        } else {
            u16(0);
        }
        zeros(4);
    }
    // Fills the table up to eight 8-byte entries, so what follows keeps its offset: 3 streams
    // leave 40 zero bytes.
    zeros(static_cast<int32_t>(8 - audio.size()) * 8);
    zeros(16);

    const int32_t maxSubpictures = menuForm ? 1 : 32;
    int32_t subpictures = 0;
    while (media && subpictures < maxSubpictures && media->getStream(kKindSubpicture, subpictures)) ++subpictures;
    u16(static_cast<uint32_t>(subpictures));
    // Only the subpicture count is filled in; the 6-byte entries stay zero but must be there to
    // hold the layout.
    zeros(6 * maxSubpictures);
    zeros((menuForm ? kMenuAttributesSize : kTitleAttributesSize) - (position() - start));
}

void CDVDIFOBase::writeMenuAttributes() {
    CDVDMovie* movie = nullptr;
    const auto& menus = m_model->getMenus();
    // The first menu of the first language in map order stands for the whole domain. Without a
    // menu VOB the movie stays null, and a full 256-byte block is still written so that later
    // header fields do not move.
    if (m_model->getMenuVobSize() != 0 && !menus.empty() && !menus.begin()->second.empty()) {
        const auto& first = menus.begin()->second.front().first;
        if (first) movie = first->getMovie();
    }
    writeStreamAttributes(movie, true);
}

}  // namespace dms
