/*
 * Copies 16-bit PCM when both rates match and interpolates linearly between frames when they
 * differ. convert picks the resample instance for the channel pair, and resample tracks its place
 * as a 16.16 fixed-point position counted from the current input frame. When an output falls after
 * a block's last frame, that frame is held and blended with the first frame of the next block. At
 * the end of a stream, flush repeats the held frame instead.
 */
#include "engine/audio/AudioConverter.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

namespace {

constexpr uint64_t kOne = 65536;

// The weights add up to 65536, so the result lies between both samples: 0 and 1000 with f = 16384
// give 250. Negative sums wrap in unsigned arithmetic, but the cast keeps bits 16 to 31, which
// come out the same.
inline int16_t blend(int32_t from, int32_t to, uint32_t f) {
    return static_cast<int16_t>((static_cast<int64_t>(from) * (kOne - f) + static_cast<int64_t>(to) * f) >> 16);
}

template <int OutChannels>
inline void put(int16_t*& out, int32_t left, int32_t right) {
    if constexpr (OutChannels == 2) {
        out[0] = static_cast<int16_t>(left);
        out[1] = static_cast<int16_t>(right);
    } else {
        out[0] = static_cast<int16_t>((left + right) >> 1);
    }
    out += OutChannels;
}

template <int InChannels>
inline int32_t rightOf(const int16_t* frame) {
    return InChannels == 2 ? frame[1] : frame[0];
}

}  // namespace

void CAudioConverter::clear() {
    position = 0;
    holding = false;
    heldLeft = heldRight = 0;
}

template <int InChannels, int OutChannels>
void CAudioConverter::resample(uint64_t step) {
    const int16_t* in = input;
    int16_t* out = output;
    uint32_t inLeft = inputFrames;
    uint32_t outLeft = outputFrames;

    if (holding) {
        // Without a following frame there is nothing to blend towards, so the held state waits for
        // the next call.
        if (inLeft == 0) return;
        while (outLeft > 0 && position < kOne) {
            const uint32_t f = static_cast<uint32_t>(position);
            put<OutChannels>(out, blend(heldLeft, in[0], f), blend(heldRight, rightOf<InChannels>(in), f));
            --outLeft;
            position += step;
        }
        // The span after the held frame is used up; the position now counts from in[0], which is
        // not consumed yet.
        if (position >= kOne) {
            position -= kOne;
            holding = false;
        }
    }

    // If the output filled up inside the held span, holding is still set and in[0] must stay
    // unconsumed as the span's far end.
    while (!holding && outLeft > 0) {
        const uint64_t whole = position >> 16;
        // A large step can point past this block: with 3 frames left and a position of 5.0, 2.0
        // carries over into the next block.
        if (whole >= inLeft) {
            position -= static_cast<uint64_t>(inLeft) << 16;
            in += static_cast<size_t>(inLeft) * InChannels;
            inLeft = 0;
            break;
        }
        in += whole * InChannels;
        inLeft -= static_cast<uint32_t>(whole);
        position &= kOne - 1;
        const uint32_t f = static_cast<uint32_t>(position);
        // An output exactly on a frame needs no neighbour, so a block's last frame need not be
        // held here.
        if (f == 0) {
            put<OutChannels>(out, in[0], rightOf<InChannels>(in));
        } else if (inLeft == 1) {
            heldLeft = in[0];
            heldRight = rightOf<InChannels>(in);
            holding = true;
            in += InChannels;
            inLeft = 0;
            break;
        } else {
            const int16_t* next = in + InChannels;
            put<OutChannels>(out, blend(in[0], next[0], f), blend(rightOf<InChannels>(in), rightOf<InChannels>(next), f));
        }
        --outLeft;
        position += step;
    }

    input = in;
    output = out;
    inputFrames = inLeft;
    outputFrames = outLeft;
}

void CAudioConverter::convert(uint32_t* framesConsumed, uint32_t* framesProduced) {
    const uint32_t inBefore = inputFrames;
    const uint32_t outBefore = outputFrames;
    if (inputRate == outputRate) {
        const uint32_t n = std::min(inputFrames, outputFrames);
        if (inputChannels == outputChannels) {
            // An empty input may have no block at all.
            if (n > 0) std::memcpy(output, input, static_cast<size_t>(n) * inputChannels * sizeof(int16_t));
        } else if (inputChannels == 1) {
            for (uint32_t i = 0; i < n; ++i) output[2 * i] = output[2 * i + 1] = input[i];
        } else {
            for (uint32_t i = 0; i < n; ++i)
                output[i] = static_cast<int16_t>((int32_t(input[2 * i]) + int32_t(input[2 * i + 1])) >> 1);
        }
        input += static_cast<size_t>(n) * inputChannels;
        output += static_cast<size_t>(n) * outputChannels;
        inputFrames -= n;
        outputFrames -= n;
        clear();
    } else {
        // Input distance per output frame: 22050 to 44100 gives 32768, half a frame.
        const uint64_t step = static_cast<uint64_t>(inputRate / outputRate * 65536.0);
        if (inputChannels == 1) {
            if (outputChannels == 1) resample<1, 1>(step);
            else resample<1, 2>(step);
        } else {
            if (outputChannels == 1) resample<2, 1>(step);
            else resample<2, 2>(step);
        }
    }
    if (framesConsumed) *framesConsumed = inBefore - inputFrames;
    if (framesProduced) *framesProduced = outBefore - outputFrames;
}

bool CAudioConverter::flush(uint32_t* framesProduced) {
    const uint32_t outBefore = outputFrames;
    if (inputRate != outputRate && holding) {
        const uint64_t step = std::max<uint64_t>(1, static_cast<uint64_t>(inputRate / outputRate * 65536.0));
        while (outputFrames > 0 && position < kOne) {
            if (outputChannels == 2) put<2>(output, heldLeft, heldRight);
            else put<1>(output, heldLeft, heldRight);
            --outputFrames;
            position += step;
        }
        // If the output filled first, the held frame and position stay, and another call continues
        // from there.
        if (position >= kOne) clear();
    }
    if (framesProduced) *framesProduced = outBefore - outputFrames;
    return outputFrames != 0;
}

uint32_t CAudioConverter::outputFramesFor() const {
    if (inputRate == outputRate) return 0;
    const uint64_t frames = static_cast<uint64_t>(inputFrames) + (holding ? 1 : 0);
    if (frames == 0) return 0;
    const uint64_t step = std::max<uint64_t>(1, static_cast<uint64_t>(inputRate / outputRate * 65536.0));
    // A held frame counts as frame 0. With 4 frames, position 0 and step 32768, last is 196608 and
    // the count 196608 / 32768 + 1 = 7.
    const uint64_t last = (frames - 1) << 16;
    if (position > last) return 0;
    // The last frame itself needs a following one unless an output lands on it.
    uint64_t count = (last - position) / step + 1;
    return static_cast<uint32_t>(count);
}

}  // namespace reelforge
