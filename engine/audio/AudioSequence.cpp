/*
 * Implements extractors that wrap other extractors and pass each pull inward: a caller opens the
 * outer one, calls next until it answers false, and fetches the chunk after a successful step.
 * Playing in sequence and cutting to a length just choose which inner chunk is current and how
 * much of it counts, so no samples are copied there. Fading changes samples and therefore works on
 * a copy. Times are rebuilt on the way out, from an offset in the sequence and a frame count in
 * the length changer, while the fader places its ramps by its inner extractor's times.
 */
#include "engine/audio/AudioSequence.h"

#include "engine/core/Error.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

// ---- sequence ---------------------------------------------------------------------------

CAudioSequence::~CAudioSequence() = default;

// Append before open or reset: those two start the first member, so one added to an empty sequence
// afterwards would be stepped without having been opened.
void CAudioSequence::append(IAudioExtractor* extractor) {
    duration += extractor->getDuration();
    members.emplace_back(extractor);
}

void CAudioSequence::open() {
    close();
    offset = 0.0;
    atMemberStart = true;
    index = 0;
    if (!members.empty()) members[0]->open();
}

void CAudioSequence::close() {
    // The member at index is the one kept open, since next closes each member it leaves. Past the
    // end nothing is left to close.
    if (index < static_cast<int32_t>(members.size())) members[index]->close();
}

void CAudioSequence::reset() {
    close();
    atMemberStart = true;
    offset = 0.0;
    index = 0;
    if (!members.empty()) members[0]->open();
}

// Steps the current member and, when it ends, goes on through the list until one yields a chunk,
// so empty members are passed over within the same call.
bool CAudioSequence::next() {
    for (;;) {
        if (index >= static_cast<int32_t>(members.size())) return false;
        IAudioExtractor* member = members[index].get();
        double end = 0.0;
        if (atMemberStart) {
            atMemberStart = false;
        } else {
            // Read before the step, while the member still stands on its last chunk. If the first
            // member's last chunk begins at 4.0 and lasts 0.5, offset becomes 4.5, and 0.25 in the
            // second member is reported as 4.75.
            end = member->getTime() + member->getChunkDuration();
        }
        if (member->next()) return true;
        member->close();
        offset += end;
        ++index;
        atMemberStart = true;
        if (index < static_cast<int32_t>(members.size())) members[index]->open();
    }
}

// ---- duration changer -------------------------------------------------------------------

void CAudioDurationChanger::open() {
    close();
    inner->open();
    chunk = peru::makeObject<CAudioChunk>();
    // The factory keeps durations within kMaxSeconds; a negative one plays nothing.
    totalSamples = duration > 0.0 ? static_cast<int64_t>(duration * getSampleRate()) : 0;
    position = 0;
    currentCount = 0;
}

void CAudioDurationChanger::close() {
    inner->close();
    chunk = nullptr;
}

void CAudioDurationChanger::reset() {
    position = 0;
    currentCount = 0;
    inner->reset();
}

// Starts the inner source again whenever it runs out, and cuts the last chunk to fit. With 110250
// frames wanted from a source of one 44100-frame chunk, the counts are 44100, 44100 and 22050.
bool CAudioDurationChanger::next() {
    if (position >= totalSamples) return false;
    if (!inner->next()) {
        inner->reset();
        // A source that yields nothing even right after its reset can never fill the length.
        if (!inner->next()) throw CError(10, 0, "Extractor empty");
    }
    int32_t n = inner->getChunkSampleCount();
    if (totalSamples - position < n) n = static_cast<int32_t>(totalSamples - position);
    position += n;
    currentCount = n;
    return true;
}

peru::P<IAudioChunk>& CAudioDurationChanger::getChunk(peru::P<IAudioChunk>& result) {
    // The same wrapper is refilled on each call until close drops it, so a chunk kept by the
    // caller shows the new data after the next call.
    if (!chunk) chunk = peru::makeObject<CAudioChunk>();
    inner->getChunk(chunk->innerChunk);
    chunk->count = currentCount;
    result = chunk;
    return result;
}

// ---- fader ------------------------------------------------------------------------------

CAudioFader::~CAudioFader() = default;

void CAudioFader::open() {
    // getChunk calls this for each chunk, so a repeated open must leave the inner source alone.
    if (opened) return;
    close();
    inner->open();
    chunk = peru::makeObject<CAudioChunk>(inner->getChannels(), inner->getSampleRate());
    opened = true;
}

void CAudioFader::close() {
    if (!opened) return;
    inner->close();
    chunk = nullptr;
    opened = false;
}

// Frames outside s to t keep their samples. Both ends are cut to the chunk, and the slope is
// spread over the frames that remain after the cut.
void CAudioFader::CAudioChunk::applyRamp(int32_t s, int32_t t, double u, double v) {
    const int64_t n = static_cast<int64_t>(samples.size());
    const int64_t begin = static_cast<int64_t>(std::max(s, 0)) * channels;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(t) * channels, n);
    if (end <= begin) return;
    const int64_t frames = (end - begin) / channels;
    if (frames <= 0) return;
    int16_t* data = samples.data();
    for (int64_t i = begin; i < end; ++i) {
        const int64_t k = (i - begin) / channels;
        // All channels of a frame share k and so the gain. From 0 to 1 over 4 frames the gains are
        // 0, 0.25, 0.5 and 0.75; the next chunk goes on from v.
        const double gain = u + (v - u) * static_cast<double>(k) / static_cast<double>(frames);
        data[i] = static_cast<int16_t>(gain * data[i]);
    }
}

// Cuts a fade running from time c to e, with gains g0 to g1, down to the chunk lying from a to b.
// For a chunk from 1.0 to 2.0 and a fade-out from 1.5 to 3.5 at 44100, the ramp covers frames
// 22050 to 44100 with gains 1.0 to 0.75.
void CAudioFader::applyFade(double a, double b, double c, double e, double g0, double g1) {
    const double r = inner->getSampleRate();
    auto lerp = [&](double x) {
        if (x < c) return g0;
        if (x > e) return g1;
        const double f = (x - c) / (e - c);
        return (1.0 - f) * g0 + f * g1;
    };
    int32_t first = 0;
    double firstGain = g0;
    if (a > c) {
        firstGain = lerp(a);
    } else {
        first = static_cast<int32_t>((c - a) * r);
    }
    int32_t last = 0;
    double lastGain = g1;
    if (e > b) {
        last = chunk->getSampleCount();
        lastGain = lerp(b);
    } else {
        last = static_cast<int32_t>(r * (e - a));
    }
    chunk->applyRamp(first, last, firstGain, lastGain);
}

peru::P<IAudioChunk>& CAudioFader::getChunk(peru::P<IAudioChunk>& result) {
    open();
    peru::P<IAudioChunk> source;
    inner->getChunk(source);
    if (!source) {
        result = nullptr;
        return result;
    }
    // The copy reuses the chunk's array, which only grows.
    chunk->channels = source->getChannels();
    chunk->sampleRate = source->getSampleRate();
    chunk->frames = source->getSampleCount();
    // getSize is in bytes, and a sample takes two. The array keeps at least one sample even for an
    // empty chunk.
    const size_t values = static_cast<size_t>(std::max(source->getSize(), 0)) / 2;
    chunk->samples.resize(std::max<size_t>(values, 1));
    if (values) std::memcpy(chunk->samples.data(), source->getData(), values * 2);
    chunk->samples.resize(values ? values : 1);
    if (!values) chunk->samples[0] = 0;

    const double d = inner->getChunkDuration();
    const double t0 = inner->getTime();
    const double t1 = t0 + d;
    const double total = inner->getDuration();
    // An unknown length has no end to fade toward.
    if (total >= 0.0) {
        const double fadeOutStart = total - fadeOut;
        // The ramp ends at the later of the total and the chunk's end, so a chunk running past the
        // total has no tail left at full gain.
        if (fadeOutStart - t0 < d) applyFade(t0, t1, fadeOutStart, std::max(total, t1), 1.0, 0.0);
    }
    // A short sound can have both fades in one chunk; the second ramp scales what the first left,
    // so their gains multiply.
    if (t0 < fadeIn) applyFade(t0, t1, 0.0, fadeIn, 0.0, 1.0);
    result = chunk;
    return result;
}

}  // namespace reelforge
