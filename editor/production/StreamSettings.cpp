/*
 * Turns the qualities and bit rates the calculator chose into the plain settings structures the
 * encoder graphs take, with one function for video and one for audio. Neither keeps any state.
 */
#include "editor/production/StreamSettings.h"

namespace med {

mge::SVideoStreamSettings videoStreamSettings(const CBitrateCalculatorResult& rates) {
    const peru::P<profile::IVideoQuality> quality = rates.getVideoQuality();
    const peru::P<profile::IMediaParameter> parameters = quality->getParameters();
    mge::SVideoStreamSettings video;
    video.width = quality->getWidth();
    video.height = quality->getHeight();
    video.bitrate = rates.getVideoBitrate() * 1024;
    // No floor: the encoder may go as low as the pictures allow.
    video.bitrateMin = 0;
    // The ceiling is twice the average, as 2048 is 2 * 1024: a rate of 4000 gives a bitrate of
    // 4096000 and a maximum of 8192000.
    video.bitrateMax = rates.getVideoBitrate() * 2048;
    // A quality without parameters leaves this and the B-frame count at 0.
    video.vbvBufferSize = parameters ? parameters->getInt("vbvsize", 0) : 0;
    video.bFrames = parameters ? parameters->getInt("bframes", 0) : 0;
    video.rateNumerator = 25;
    video.rateDenominator = 1;
    return video;
}

mge::SAudioStreamSettings audioStreamSettings(const CBitrateCalculatorResult& rates) {
    const peru::P<profile::IAudioQuality> quality = rates.getAudioQuality();
    mge::SAudioStreamSettings audio;
    audio.bitrate = rates.getAudioBitrate();
    audio.sampleRate = quality->getSampleRate();
    audio.channels = quality->getChannels();
    return audio;
}

}  // namespace med
