// File sizes and bit rates of one profile's video aspect and audio entry
// for a movie of a given length and frame rate. Sizes are MB of 1048576
// bytes, bit rates kbit/s of 1024 bits.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/profile/MediaFormats.h"

namespace med {

// What of a movie stands still and in what of it clips play, as shares of
// its length, and how detailed its still pictures and its panned and zoomed
// ones are (pictureDetail, weighted by time; 0: unknown).
struct SStillTime {
    double held = 0.0, transitions = 0.0;
    double detail = 0.0, movingDetail = 0.0;
    double clips = 0.0;
};

// The entries and bit rates to encode with.
class CBitrateCalculatorResult : public peru::CObject {
public:
    CBitrateCalculatorResult(double quality, int videoBitrate, int audioBitrate,
                             const peru::P<profile::IVideoQuality>& videoQuality,
                             const peru::P<profile::IAudioQuality>& audioQuality);

    double getQuality() const { return m_dQuality; }
    int getVideoBitrate() const { return m_nVideoBitrate; }
    int getAudioBitrate() const { return m_nAudioBitrate; }
    peru::P<profile::IVideoQuality> getVideoQuality() const { return m_pVideoQuality; }
    peru::P<profile::IAudioQuality> getAudioQuality() const { return m_pAudioQuality; }

private:
    double m_dQuality;
    int m_nVideoBitrate, m_nAudioBitrate;
    peru::P<profile::IVideoQuality> m_pVideoQuality;
    peru::P<profile::IAudioQuality> m_pAudioQuality;
};

class CBitrateCalculator : public peru::CObject {
public:
    // The frame rate is rateFrames frames per rateSeconds seconds (PAL 25
    // per 1, NTSC 2997 per 100).
    CBitrateCalculator(const peru::P<profile::IVideoAspect>& aspect, const peru::P<profile::IAudio>& audio,
                       double duration, int rateSeconds, int rateFrames);

    int64_t getFrameCount() const { return m_nFrames; }

    // What of the movie stands still (stillTimeOfJob); nothing by default.
    void setStillTime(const SStillTime& still);
    const SStillTime& getStillTime() const { return m_still; }

    // -1.0 for an aspect or audio entry without qualities.
    double getMinVideoSize() const;
    double getAudioSize() const;
    double getOverheadSize() const;
    double getMinimumSize() const;
    double getMaximumSize() const;

    double getBitsPerPixel(double targetSize, const profile::IVideoQuality* videoQuality,
                           const profile::IAudioQuality* audioQuality) const;
    // 0 for a movie without length.
    int getVideoBitrate(double targetSize, const profile::IVideoQuality* videoQuality,
                        const profile::IAudioQuality* audioQuality) const;

    // Steps down from the best pair until one reaches its wanted bits per
    // pixel. Null below the minimum size and for a movie without length.
    peru::P<CBitrateCalculatorResult> calculate(double targetSize, const peru::P<profile::IVideoAspect>& aspect,
                                                const peru::P<profile::IAudio>& audio) const;

    // The size of the file the encoders make when they are asked for the
    // target size, in MB: the video at the rate calculate gives, held
    // between the fewest and the most bits per pixel the format's encoder
    // really produces ("producedminbpp"; "producedmaxbpp" for smooth panned
    // photos and "producedclipbpp" for clips in a movie 1024 pixels wide,
    // grown with the square root of how much narrower the movie is, the
    // photos' bound with their detail and only where it is known; 0 or
    // absent: no bound; clips up to twice the rate where the pictures leave
    // bits, the whole no more than the rate), where
    // pictures are held still no more than "producedstillbpp"
    // and over transitions between them no more than "producedtransitionbpp"
    // (0 or absent: no bound), both for smooth photos and grown with the
    // pictures' detail, the sound at its rate of 1000-bit kilobits, and what
    // the container adds ("producedoverhead", a share of both streams, and
    // "producedbytesperframe"). -1 where calculate gives no result.
    double getProducedSize(double targetSize) const;

private:
    // The size of the audio at that bit rate over the whole movie.
    double audioSizeAt(const profile::IAudioQuality* audioQuality) const;
    // The size of the video at that many bits per pixel over every frame.
    double videoSizeAt(const profile::IVideoQuality* videoQuality, double bitsPerPixel) const;

    peru::P<profile::IVideoAspect> m_pAspect;
    peru::P<profile::IAudio> m_pAudio;
    double m_dDuration;
    int m_nRateSeconds, m_nRateFrames;
    int64_t m_nFrames;
    SStillTime m_still;
};

// The share of an engine job's video track list, 0 to 1, in which still
// pictures are held (pictures without pan and zoom, or whose pan and zoom
// starts where it ends, titles over them) and in which a transition or fade
// runs over them without a moving picture or clip; in which a clip plays;
// and the detail of the
// still and of the moving pictures, of up to a dozen JPEG files spread over
// the show. Nothing still for a job without a video track list.
SStillTime stillTimeOfJob(const wxString& job);

}  // namespace med
