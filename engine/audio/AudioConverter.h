// Converts blocks of signed 16-bit PCM between sample rates and between mono
// and stereo. The caller sets the formats and points input and output at its
// blocks before each call; position and the held frame carry over, so a stream
// converted block by block joins without gaps.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

class CAudioConverter : public peru::CObject {
public:
    CAudioConverter() = default;

    void setInputFormat(double rate, int32_t channels) {
        inputRate = rate;
        inputChannels = channels;
    }
    void setOutputFormat(double rate, int32_t channels) {
        outputRate = rate;
        outputChannels = channels;
    }
    void setInput(const int16_t* samples, uint32_t frames) {
        input = samples;
        inputFrames = frames;
    }
    void setOutput(int16_t* samples, uint32_t frames) {
        output = samples;
        outputFrames = frames;
    }
    uint32_t getInputFrames() const { return inputFrames; }
    uint32_t getOutputFrames() const { return outputFrames; }
    bool isHolding() const { return holding; }

    // Either out argument may be null.
    void convert(uint32_t* framesConsumed, uint32_t* framesProduced);
    // Writes what the held frame still yields; true while output room remains.
    bool flush(uint32_t* framesProduced);
    // Output frames the remaining input still yields at the current position.
    uint32_t outputFramesFor() const;
    // Forgets the position and the held frame (a new stream follows).
    void clear();

    double inputRate = 44100.0;
    int32_t inputChannels = 2;
    uint32_t inputFrames = 0;
    const int16_t* input = nullptr;
    double outputRate = 44100.0;
    int32_t outputChannels = 2;
    uint32_t outputFrames = 0;
    int16_t* output = nullptr;
    uint64_t position = 0;
    bool holding = false;
    int32_t heldLeft = 0;
    int32_t heldRight = 0;

private:
    template <int InChannels, int OutChannels>
    void resample(uint64_t step);
};

}  // namespace reelforge
