/*
 * Mixes timed audio tracks into one 16-bit stream, block by block, and builds that mix from XML.
 * Each track's source is read chunk by chunk, brought to the mix's format and queued, so blocks
 * need not match the sources' chunk sizes. For a block the queues are added into separate
 * foreground and background sums, the background is lowered around foreground tracks, and a
 * limiter that peeks at the coming sound writes the result. The clock, active tracks, queues and
 * limiter gain describe one moment, so a reset or a seek has to set them back together.
 */
#include "engine/audio/AudioTracklist.h"

#include "engine/audio/AudioSequence.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace reelforge {

// ---- track buffer -----------------------------------------------------------------------

int32_t CAudioTracklistTrackUserdata::CBufferedChunk::mixInto(int32_t* values, int32_t count, bool peek) {
    // Counts are single values, not frames. The samples are added to what values already holds, so
    // several tracks can share one sum; a peek leaves consumed alone, and the same samples are
    // read again by the real mix.
    const int32_t k = std::min(count, size - consumed);
    const int16_t* from = samples.data() + consumed;
    for (int32_t i = 0; i < k; ++i) values[i] += from[i];
    if (!peek) consumed += k;
    return k;
}

CAudioTracklistTrackUserdata::CAudioTracklistTrackUserdata(IAudioExtractor* source, int32_t sampleRate,
                                                           int32_t channels, bool foreground)
    : source(source), foreground(foreground) {
    // The output format is set once, here; queueCurrent compares each chunk with it to decide
    // whether to convert.
    converter.setOutputFormat(sampleRate, channels);
}

int32_t CAudioTracklistTrackUserdata::queuedValues() const {
    int32_t available = 0;
    for (const auto& chunk : queue) available += chunk->size - chunk->consumed;
    return available;
}

// Takes a used chunk if there is one, to save allocations. Its array only grows, so size and not
// the array's length tells how much is valid. The chunk is already in the queue when it is
// returned, and the caller has to fill it or lower its size.
CAudioTracklistTrackUserdata::CBufferedChunk& CAudioTracklistTrackUserdata::newChunk(size_t values) {
    peru::P<CBufferedChunk> chunk;
    if (!spare.empty()) {
        chunk = spare.back();
        spare.pop_back();
    } else {
        chunk = peru::makeObject<CBufferedChunk>();
    }
    if (chunk->samples.size() < values) chunk->samples.resize(values);
    chunk->size = static_cast<int32_t>(values);
    chunk->consumed = 0;
    queue.push_back(chunk);
    return *chunk;
}

// Forgets the sound read ahead, for a jump in time. The converter is cleared as well, or a frame
// held from the old place would be heard at the new one.
void CAudioTracklistTrackUserdata::drop() {
    while (!queue.empty()) {
        spare.push_back(queue.front());
        queue.pop_front();
    }
    converter.clear();
    converter.setInput(nullptr, 0);
}

// Queues the chunk the source stands on without stepping it, which lets both fill and a seek use
// it. A missing or empty chunk queues nothing.
void CAudioTracklistTrackUserdata::queueCurrent() {
    peru::P<IAudioChunk> chunk;
    source->getChunk(chunk);
    if (!chunk) return;
    const int32_t frames = chunk->getSampleCount();
    const int32_t inChannels = chunk->getChannels();
    const int32_t inRate = chunk->getSampleRate();
    if (frames <= 0) return;
    const auto* data = static_cast<const int16_t*>(chunk->getData());
    const int32_t outChannels = converter.outputChannels;

    // A plain copy is allowed only while the converter holds no frame of earlier input; otherwise
    // the copy would overtake that frame, so the chunk goes through the converter too.
    if (inRate == converter.outputRate && inChannels == outChannels && !converter.isHolding()) {
        const size_t values = static_cast<size_t>(frames) * inChannels;
        CBufferedChunk& copy = newChunk(values);
        std::memcpy(copy.samples.data(), data, values * sizeof(int16_t));
        return;
    }
    // Another format: brought to the mix's rate and channels on the way in.
    converter.setInputFormat(inRate, inChannels);
    converter.setInput(data, static_cast<uint32_t>(frames));
    // Rounded up, with two frames to spare: 1000 frames at 22050 brought to 44100 get room for
    // 2002.
    const uint32_t room = static_cast<uint32_t>(std::ceil(double(frames) * converter.outputRate / inRate)) + 2;
    CBufferedChunk& converted = newChunk(static_cast<size_t>(room) * outChannels);
    converter.setOutput(converted.samples.data(), room);
    uint32_t produced = 0;
    converter.convert(nullptr, &produced);
    // The chunk was queued at its full room, so it is cut to what was written; otherwise old
    // values in a reused array would be mixed.
    converted.size = static_cast<int32_t>(produced) * outChannels;
}

// Steps the source once and queues what it brings. True does not promise new values, since the
// chunk may be empty, so callers count the queue again.
bool CAudioTracklistTrackUserdata::fill() {
    if (!source->next()) {
        // The frame held back at the source's end is still owed.
        if (converter.isHolding()) {
            CBufferedChunk& tail = newChunk(static_cast<size_t>(4) * converter.outputChannels);
            converter.setOutput(tail.samples.data(), 4);
            uint32_t produced = 0;
            converter.flush(&produced);
            tail.size = static_cast<int32_t>(produced) * converter.outputChannels;
            // fill is called again whenever the ended track runs short, and the clear keeps it
            // from paying out the same frame twice.
            converter.clear();
        }
        converter.setInput(nullptr, 0);
        return false;
    }
    queueCurrent();
    return true;
}

// Reads the source until count values are waiting or it ends, so a short answer means that the
// source ended.
int32_t CAudioTracklistTrackUserdata::queueAtLeast(int32_t count) {
    int32_t available = queuedValues();
    while (available < count) {
        if (!fill()) break;
        available = queuedValues();
    }
    return available;
}

// Adds the coming values without using them up. The source may be read further for this, but the
// chunks stay queued, and the next mixInto starts at the same value.
int32_t CAudioTracklistTrackUserdata::peekInto(int32_t* destination, int32_t count) {
    const int32_t total = std::min(count, queueAtLeast(count));
    int32_t m = total;
    // Walks over as many chunks as needed: for 1000 values with 600 left in the first chunk, 400
    // come from the second.
    for (auto it = queue.begin(); m > 0 && it != queue.end(); ++it) {
        const int32_t added = (*it)->mixInto(destination, m, true);
        destination += added;
        m -= added;
    }
    return std::max(total, 0);
}

int32_t CAudioTracklistTrackUserdata::mixInto(int32_t* destination, int32_t count) {
    const int32_t available = queueAtLeast(count);
    const int32_t total = std::min(count, available);
    int32_t m = total;
    while (m > 0 && !queue.empty()) {
        CBufferedChunk& oldest = *queue.front();
        const int32_t added = oldest.mixInto(destination, m);
        // Also true for a chunk of size 0, which the converter can leave behind. Such a chunk adds
        // nothing, so unless it were removed the loop would never end.
        if (oldest.consumed >= oldest.size) {
            spare.push_back(queue.front());
            queue.pop_front();
        }
        destination += added;
        m -= added;
    }
    return std::max(total, 0);
}

// ---- tracklist --------------------------------------------------------------------------

CAudioTracklistExtractor::CAudioTracklistExtractor(IReelforgeContextInt* context, int32_t sampleRate,
                                                   int32_t channels)
    : CTracklistExtractor<IAudioExtractor>(context), sampleRate(sampleRate), channels(channels) {}

CAudioTracklistExtractor::~CAudioTracklistExtractor() = default;

// Takes a count of frames and derives the seconds from it, so rounding does not pile up from block
// to block. At 44100, 66150 frames become 1 whole second, a remainder of 22050 and a time of 1.5.
void CAudioTracklistExtractor::setClock(int64_t frames) {
    wholeSeconds = static_cast<int32_t>(frames / sampleRate);
    frameRemainder = static_cast<int32_t>(frames % sampleRate);
    time = static_cast<double>(frameRemainder) / sampleRate + wholeSeconds;
}

void CAudioTracklistExtractor::dropQueues() {
    for (const auto& track : tracks) {
        if (track->userData) static_cast<CAudioTracklistTrackUserdata*>(track->userData.get())->drop();
    }
}

// next calls this for each block, so the reset must happen just once, or the mix would start over
// every time.
void CAudioTracklistExtractor::open() {
    if (opened) return;
    reset();
    opened = true;
}

void CAudioTracklistExtractor::close() {
    if (!opened) return;
    // Goes through all tracks and not just the active ones, as a track that has left the active
    // list may still have its content open.
    for (const auto& track : tracks) track->content->close();
    dropQueues();
    activeTracks.clear();
    opened = false;
}

// Goes back to the start. The contents are closed here, and sumTracks opens each one again when
// its turn comes.
void CAudioTracklistExtractor::reset() {
    for (const auto& track : tracks) track->content->close();
    dropQueues();
    nextTrack = 0;
    activeTracks.clear();
    setClock(0);
    streamEnding = false;
    currentChunk = nullptr;
    limiterGain = 1.0;
    // Collected again at each reset, so tracks added since the last one are counted. The tracks
    // have to be sorted by then.
    collectForegroundSpans();
}

// Builds the stretches of time in which the background is lowered. Foreground tracks from 0 to 5
// and from 5 to 8 become one span from 0 to 8, so the music does not rise between them.
void CAudioTracklistExtractor::collectForegroundSpans() {
    foregroundSpans.clear();
    for (const auto& track : tracks) {
        const auto* data = static_cast<const CAudioTracklistTrackUserdata*>(track->userData.get());
        if (!data || !data->isForeground()) continue;
        const double end = track->start + track->duration;
        // A track of negative length plays nothing; left in, its end would break the order
        // of the spans' ends that the lowering's search relies on.
        if (end < track->start) continue;
        // Tracks are sorted by start: a span that touches the last one extends it.
        if (!foregroundSpans.empty() && track->start <= foregroundSpans.back().second + 0.001) {
            // The larger end is kept because a track can lie inside the span: 2 to 4 within 0 to
            // 10 must not shorten it.
            foregroundSpans.back().second = std::max(foregroundSpans.back().second, end);
        } else {
            foregroundSpans.emplace_back(track->start, end);
        }
    }
}

// Gain for the background at a time: 1.0 away from the foreground, the full lowering inside a
// span, and a ramp before and after it.
double CAudioTracklistExtractor::duckGainAt(double seconds) const {
    // The spans are apart and in order, so their ends rise: those whose ramp ended before
    // the time are a leading run, passed over by a search instead of one by one for each
    // frame, which made a show's mix slower the more clips with sound came before.
    const auto first = std::partition_point(foregroundSpans.begin(), foregroundSpans.end(),
                                            [seconds](const auto& span) { return seconds > span.second + kDuckRampSeconds; });
    double depth = 0.0;
    for (auto it = first; it != foregroundSpans.end(); ++it) {
        const auto [start, end] = *it;
        // The spans are in order of start, so the later ones are further away still.
        if (seconds < start - kDuckRampSeconds) break;
        if (seconds > end + kDuckRampSeconds) continue;
        if (seconds < start) {
            // Between two close spans a time can lie in the ramp after one and the ramp before the
            // next; the deeper lowering wins, so the gain has no jump there.
            depth = std::max(depth, 1.0 - (start - seconds) / kDuckRampSeconds);
        } else if (seconds > end) {
            depth = std::max(depth, 1.0 - (seconds - end) / kDuckRampSeconds);
        } else {
            depth = 1.0;
            break;
        }
    }
    static const double full = std::pow(10.0, kDuckDecibels / 20.0);
    if (depth >= 1.0) return full;
    // The ramp is straight in decibels, not in gain: a depth of 0.5 lowers by half of
    // kDuckDecibels.
    return depth > 0.0 ? std::pow(10.0, depth * kDuckDecibels / 20.0) : 1.0;
}

// Adds all active tracks into the sums, starting at frame from. The foreground is kept apart
// because only the background is lowered afterwards.
void CAudioTracklistExtractor::sumTracks(int64_t from, int32_t count, bool peek) {
    int32_t* foreground = foregroundSum.data() + from * channels;
    int32_t* background = backgroundSum.data() + from * channels;
    for (CTrack* track : activeTracks) {
        // The cast is not checked, so each track of this list has to be added with a
        // CAudioTracklistTrackUserdata.
        auto* data = static_cast<CAudioTracklistTrackUserdata*>(track->userData.get());
        int32_t* into = data->isForeground() ? foreground : background;
        if (peek) {
            data->peekInto(into, channels * count);
        } else {
            // A track that has just joined gets its content opened here, before its first read.
            // The peek relies on this, so it has to come after the mixing pass of the same block.
            track->content->open();
            data->mixInto(into, channels * count);
        }
    }
}

void CAudioTracklistExtractor::limitInto(int16_t* samples, int32_t count) {
    // next sized mixed for the block plus the peeked frames, which gives the lookahead back: 9640
    // values in 2 channels are 4820 frames, and a count of 4410 leaves 410.
    const int32_t lookahead = static_cast<int32_t>(mixed.size() / channels) - count;
    const int32_t frames = count + lookahead;
    // Each frame's sum, the other tracks lowered, and the gain that keeps it
    // under the ceiling.
    const double blockStart = time - static_cast<double>(count) / sampleRate;
    for (int32_t f = 0; f < frames; ++f) {
        // blockStart is taken back from time, which already stands at the block's end. Without
        // foreground spans the search is saved.
        const double duck = foregroundSpans.empty() ? 1.0 : duckGainAt(blockStart + double(f) / sampleRate);
        double peak = 0.0;
        for (int32_t c = 0; c < channels; ++c) {
            const size_t i = static_cast<size_t>(f) * channels + c;
            const double value = foregroundSum[i] + (duck == 1.0 ? backgroundSum[i] : duck * backgroundSum[i]);
            mixed[i] = value;
            peak = std::max(peak, std::fabs(value));
        }
        // One gain serves all channels of the frame, set by the loudest, so the balance between
        // them stays. A peak at twice the ceiling allows 0.5.
        allowed[f] = peak > kLimitCeiling ? kLimitCeiling / peak : 1.0;
    }
    // The gain falls in a straight line to every peak ahead of it, so a peak
    // is never met with a step.
    const double attack = 1.0 / std::max(lookahead, 1);
    // Runs backwards because each frame depends on the limited value after it. With a lookahead of
    // 4 the attack is 0.25, so a frame allowing 0.5 holds the one before it to 0.75 and leaves the
    // one before that at 1.0.
    for (int32_t f = frames - 2; f >= 0; --f) allowed[f] = std::min(allowed[f], allowed[f + 1] + attack);
    const double release = 1.0 / (kLimitReleaseSeconds * sampleRate);
    // Covers the block alone. The peeked frames have shaped the gain but are written by a later
    // call, which carries on from the limiterGain left here.
    for (int32_t f = 0; f < count; ++f) {
        // The gain follows allowed down at once, as the slope is already in it, but climbs back by
        // at most release per frame.
        limiterGain = std::min(allowed[f], std::min(1.0, limiterGain + release));
        for (int32_t c = 0; c < channels; ++c) {
            const size_t i = static_cast<size_t>(f) * channels + c;
            const double value = limiterGain == 1.0 ? mixed[i] : mixed[i] * limiterGain;
            samples[i] = static_cast<int16_t>(std::clamp<long>(std::lround(value), -32768L, 32767L));
        }
    }
}

// Produces one block: moves the clock, updates the active tracks, mixes, then limits. All blocks
// have blockFrames frames except possibly the last.
bool CAudioTracklistExtractor::next() {
    open();
    if (currentChunk) spareChunk = currentChunk;
    currentChunk = nullptr;
    // The block before was short, so the end has already been reached.
    if (streamEnding) {
        streamEnding = false;
        return false;
    }
    // Counted in whole frames, so that the length comes out to the frame.
    const int64_t clock = static_cast<int64_t>(wholeSeconds) * sampleRate + frameRemainder;
    // The small addition keeps a product such as 48509.9999999 from losing its last frame to
    // floor.
    const int64_t total = static_cast<int64_t>(std::floor(totalDuration * sampleRate + 1e-6));
    const int64_t remaining = total - clock;
    if (remaining <= 0) return false;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, blockFrames));

    // A track takes part in every block that overlaps it: it leaves by the block's
    // start and joins by its end.
    const double blockStart = time;
    // The clock moves before the tracks are updated and the chunk is stamped, so time is the
    // block's end from here on; limitInto counts on that.
    setClock(clock + n);
    removeEndedTracks(blockStart);
    addStartedTracks();

    // The old chunk is used again only if nobody else holds it; a caller that kept it would
    // otherwise see its samples change.
    if (spareChunk && spareChunk->getRefCount() == 1) {
        currentChunk = spareChunk;
    } else {
        currentChunk = peru::makeObject<CMixedAudioChunk>(channels, sampleRate, blockFrames);
    }
    spareChunk = nullptr;
    currentChunk->frames = n;
    currentChunk->time = time;
    int16_t* samples = currentChunk->samples.data();
    std::fill(samples, samples + static_cast<size_t>(channels) * n, int16_t(0));
    // The limiter sees a little of what the active tracks bring next.
    const int32_t lookahead = static_cast<int32_t>(
        std::min<int64_t>(std::lround(kLimitLookaheadSeconds * sampleRate), std::max<int64_t>(remaining - n, 0)));
    const size_t values = static_cast<size_t>(channels) * (n + lookahead);
    // The tracks add to these sums, so they have to start at zero for each block.
    foregroundSum.assign(values, 0);
    backgroundSum.assign(values, 0);
    mixed.resize(values);
    allowed.resize(static_cast<size_t>(n + lookahead));
    // The order matters: mixing uses up the block's values first, so that the peek then sees the
    // frames that follow them.
    sumTracks(0, n, false);
    if (lookahead > 0) sumTracks(n, lookahead, true);
    limitInto(samples, n);
    // Set by a shorter last block. When the length is a whole number of blocks it stays false, and
    // the check of the remaining frames ends the stream.
    streamEnding = n != blockFrames;
    return true;
}

// The clock is set one block before the target, because next moves it on by a block and stamps the
// chunk with the end. With blocks of 0.1 seconds, a seek to 10.0 puts the clock at 9.9, and the
// next full block ends at 10.0. Near the start it stops at 0.
void CAudioTracklistExtractor::seek(double seconds) {
    activeTracks.clear();
    nextTrack = 0;
    dropQueues();
    const int64_t frames = static_cast<int64_t>((seconds - double(blockFrames) / sampleRate) * sampleRate);
    setClock(std::max<int64_t>(frames, 0));
    updateActiveTracks();
    updateActiveTracks();
    for (CTrack* track : activeTracks) {
        if (track->ended) continue;
        // Position inside the track's own content, measured from the set-back clock and not from
        // the seconds asked for.
        const double d = time - track->start;
        IAudioExtractor* content = track->content.get();
        content->open();
        content->seek(d);
        const bool standing = stepPast(*track, d);
        // The chunk the content stands on is heard next rather than skipped.
        if (standing && content->getChunkSampleCount() > 0)
            static_cast<CAudioTracklistTrackUserdata*>(track->userData.get())->queueCurrent();
    }
    if (currentChunk) spareChunk = currentChunk;
    currentChunk = nullptr;
    streamEnding = false;
    // A gain lowered by a peak at the old place must not quieten the new one.
    limiterGain = 1.0;
}

// A chunk carries the time of its block's end. Without one, as after a seek, the clock itself
// answers.
double CAudioTracklistExtractor::getTime() {
    if (currentChunk) return currentChunk->time + 0.00005;
    return static_cast<double>(frameRemainder) / sampleRate + wholeSeconds;
}

double CAudioTracklistExtractor::getChunkDuration() {
    if (!currentChunk) return 0.0;
    // Uses the chunk's own frames, since the last block can be shorter than blockFrames.
    return static_cast<double>(currentChunk->frames) / currentChunk->sampleRate;
}

// ---- factories --------------------------------------------------------------------------

namespace {

bool endsWith(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

bool opensForReading(const std::string& source) {
    const std::string path = fileURIToPath(source);
    if (path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

// Builds the extractor for one track from its first child element. The result stays null for a
// filter, and the caller has to put something in its place.
peru::P<IAudioExtractor>& CAudioTrackFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                               IReelforgeContextInt* context, int32_t sampleRate,
                                                               const TiXmlElement* element, uintptr_t extra) {
    result = nullptr;
    if (std::strcmp(element->Value(), "track") != 0) throw CError(1, element, nullptr);
    const TiXmlElement* child = element->FirstChildElement();
    if (!child) throw CError(0, element, nullptr);
    if (std::strcmp(child->Value(), "audio") == 0) {
        const char* src = child->Attribute("src");
        if (!src) throw CError(2, child, "expected src attribute");
        const double duration = readDoubleAttribute(child, "duration", -1.0);
        const std::string source = src;
        // A reference names a definition, not a file.
        const bool silent = endsWith(source, "silent") || (source[0] != '#' && !opensForReading(source));
        // A file that cannot be opened becomes silence instead of an error, so the other tracks
        // still play.
        if (silent) {
            result = peru::makeObject<CAudioTrackSilentExtractor>(sampleRate, duration);
            return result;
        }
        const double fadeIn = readDoubleAttribute(child, "fade-in", 0.0);
        const double fadeOut = readDoubleAttribute(child, "fade-out", 0.0);
        peru::P<IAudioExtractor> inner;
        parentFactory->createFromXMLEx(inner, context, sampleRate, child, extra);
        // Without fades the inner extractor is returned as it is, which saves copying each chunk.
        if (fadeIn == 0.0 && fadeOut == 0.0) {
            result = inner;
        } else {
            result = peru::makeObject<CAudioFader>(inner.get(), fadeIn, fadeOut);
        }
        return result;
    }
    if (std::strcmp(child->Value(), "filter") == 0) return result;
    throw CError(1, child, nullptr);
}

CAudioTracklistFactory::CAudioTracklistFactory(IXMLAudioFactory* parentFactory)
    : trackFactory(peru::makeObject<CAudioTrackFactory>(parentFactory)) {}

// Builds the whole mix in stereo. Tracks whose timing cannot be used are left out, and the rest
// are added in document order and sorted at the end.
peru::P<IAudioExtractor>& CAudioTracklistFactory::createFromXMLEx(peru::P<IAudioExtractor>& result,
                                                                   IReelforgeContextInt* context, int32_t sampleRate,
                                                                   const TiXmlElement* element, uintptr_t) {
    if (std::strcmp(element->Value(), "audiotracklist") != 0) throw CError(1, element, nullptr);
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(context, sampleRate, 2);
    for (const TiXmlElement* track = element->FirstChildElement("track"); track;
         track = track->NextSiblingElement("track")) {
        double start = 0.0;
        double duration = 0.0;
        int index = 0;
        if (!CAudioTracklistExtractor::readTrackTiming(track, context, start, duration, index)) continue;
        // The holder is made before the extractor it will hold, because its context has to be
        // passed along while that extractor is created.
        auto holder = peru::makeObject<CClipFactoryAudioExtractor>();
        peru::P<IAudioExtractor> inner;
        trackFactory->createFromXMLEx(inner, context, sampleRate, track,
                                      reinterpret_cast<uintptr_t>(holder->getContext()));
        // A filter track has no sound of its own: it is a pause of its length.
        if (!inner) inner = peru::makeObject<CAudioTrackSilentExtractor>(sampleRate, duration);
        holder->setInner(inner.get());
        // A clip's own sound: the music gives way to it.
        const char* foreground = track->Attribute("foreground");
        // Reads from the same holder that becomes the track's content, so opening, closing or
        // seeking the content also moves what the queue reads. Only the exact text true marks a
        // foreground track.
        auto userData = peru::makeObject<CAudioTracklistTrackUserdata>(
            holder.get(), sampleRate, 2, foreground && std::strcmp(foreground, "true") == 0);
        tracklist->addTrack(index, start, duration, holder.get(), userData.get());
    }
    // Has to follow the last addTrack: merging the foreground spans relies on tracks ordered by
    // start.
    tracklist->sortTracks();
    result = tracklist;
    return result;
}

}  // namespace reelforge
