/*
 * Describes to the framework what an encoder has to produce, as a table of keys and values. Each
 * describe() calls its base class first and adds its own keys to the same table, so the general
 * port keys come first, then rate and two-pass state, then the codec's format. The video port
 * derives its picture geometry and timing from the display system, while the audio port's format
 * is fixed.
 */
#include "engine/encode/EncodePorts.h"

namespace reelforge {

CEncodePort::CEncodePort(const char* name, int32_t type, int32_t defaultBitrate, double duration)
    : CPlexoPort(name, type), m_nBitrate(defaultBitrate), m_dDuration(duration) {}

// The setters change only members, which reach the framework when this runs. Rate, pass and log
// URI must therefore be set before the port is described.
PlexoTable* CEncodePort::describe() {
    PlexoTable* table = CPlexoPort::describe();
    plexo_tableSetInt(table, "bitrate", m_nBitrate);
    plexo_tableSetInt(table, "twopass.pass", m_nPass);
    plexo_tableSetString(table, "twopass.loguri", m_sLogURI.c_str());
    // A negative duration means unknown, so the key is left out rather than passed on as a value.
    if (m_dDuration >= 0.0) plexo_tableSetDouble(table, "duration", m_dDuration);
    return table;
}

// The port makes its own CDisplaySystemInfo from the one passed in, so it does not refer to the
// caller's object later.
CDVDMPEG2VideoPort::CDVDMPEG2VideoPort(const char* name, int32_t type, const CDisplaySystemInfo& display,
                                       double duration)
    : CEncodePort(name, type, 3500000, duration), m_pDisplay(peru::makeObject<CDisplaySystemInfo>(display)) {}

PlexoTable* CDVDMPEG2VideoPort::describe() {
    PlexoTable* table = CEncodePort::describe();
    const CDisplaySystemInfo& display = *m_pDisplay;
    plexo_tableSetString(table, "mediatype", "video");
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "format", "mpeg2.video");
    plexo_tableSetInt(table, "bitrate.max", 8500000);
    plexo_tableSetInt(table, "vbvbuffersize", 1835008);
    plexo_tableSetInt(table, "usebframes", 1);
    plexo_tableSetInt(table, "bframe.countpernonbframe", 1);
    plexo_tableSetInt(table, "width", display.getWidth());
    plexo_tableSetInt(table, "height", display.getHeight());
    // Pixel shape = display aspect over frame proportions: PAL 4:3 is 576*4 / (3*720).
    plexo_tableSetFract(table, "pixelaspectratio", 0,
                        static_cast<int64_t>(display.getHeight()) * display.getDisplayAspectX(),
                        static_cast<int64_t>(display.getDisplayAspectY()) * display.getWidth());
    plexo_tableSetFract(table, "framerate", 0, display.getFrameRateNumerator(), display.getFrameRateDenominator());
    // Both sizes last about half a second: 12 frames at PAL's 25 per second are 0.48 s, 15 frames
    // at about 30 per second are 0.5 s.
    plexo_tableSetInt(table, "gopsize", display.getNorm() == CDisplaySystemInfo::kNormPAL ? 12 : 15);
    return table;
}

CDVDMPEG1MP2AudioPort::CDVDMPEG1MP2AudioPort(const char* name, int32_t type, double duration)
    : CEncodePort(name, type, 384000, duration) {}

PlexoTable* CDVDMPEG1MP2AudioPort::describe() {
    PlexoTable* table = CEncodePort::describe();
    plexo_tableSetString(table, "mediatype", "audio");
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "format", "mpeg1.audio.mp2");
    setStereoChannelIds(m_pContext, table);
    // DVD-Video audio runs at 48 kHz.
    plexo_tableSetInt(table, "samplerate", 48000);
    plexo_tableSetInt(table, "channels", 2);
    return table;
}

}  // namespace reelforge
