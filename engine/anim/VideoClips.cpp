// The "video-clips" section: clips, playlists and random playlists, each
// shown through a texture of its own.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/object/Cast.h"
#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/Perlin.h"
#include "engine/anim/Random.h"

namespace reelforge {

namespace {

// The list of entries is finished once no more than a thirtieth of a second is left, so a tiny
// remainder does not get an entry of its own.
constexpr double kShortestEntryGap = 1.0 / 30.0;
// Durations read for random playlists are cut to this many seconds: with 10 second pieces a 3600
// second movie offers 60 start slots, not 360.
constexpr double kMaxSourceLength = 600.0;

// "movie" followed by a number, as sscanf reads it.
bool readMovieNumber(const char* text, int32_t& number) {
    int value = 0;
    // Text after the digits is ignored, so "movie3.avi" reads as 3. On failure number keeps the
    // caller's value.
    if (!text || std::sscanf(text, "movie%d", &value) != 1) return false;
    number = value;
    return true;
}

// A missing attribute gives the fallback, but one that is present and not a number raises error 3
// instead of being passed over.
double optionalReal(const TiXmlElement* element, const char* name, double fallback) {
    double value = fallback;
    switch (element->QueryDoubleAttribute(name, &value)) {
    case TIXML_SUCCESS: return value;
    case TIXML_NO_ATTRIBUTE: return fallback;
    default: throw CError(3, element, name);
    }
}

double requiredReal(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    // Missing and empty both count as absent, error 2. Past this check the attribute exists, so
    // the 0.0 below is never returned as a fallback.
    if (!text || !*text) throw CError(2, element, name);
    return optionalReal(element, name, 0.0);
}

// Uniform in 0 ... bound, from as many 15-bit draws as the bound needs.
int32_t drawUpTo(int32_t bound) {
    uint64_t value = static_cast<uint64_t>(reelforge::rand());
    uint64_t range = kRandMax;
    // Each further draw acts as another digit in base kRandMax + 1. With 15-bit draws and a bound
    // of 40000, one draw reaches 32767, so a second is added and the range becomes 1073741823.
    while (range < static_cast<uint64_t>(bound)) {
        value = value * (kRandMax + 1) + static_cast<uint64_t>(reelforge::rand());
        range = range * (kRandMax + 1) + kRandMax;
    }
    // The modulus is bound + 1 so that bound itself can come out; a bound of 0 gives 0 but still
    // uses up one draw.
    return static_cast<int32_t>(value % (static_cast<uint64_t>(bound) + 1));
}

}  // namespace

int32_t CM3DAnimation::readTextureSize(const TiXmlElement* element, const char* attribute, int32_t fallback) {
    const char* text = element->Attribute(attribute);
    if (!text) return fallback;
    int32_t size = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, size);
    // The number must take up the whole text: "512px", " 512" and an empty value all end in error
    // 3. The fallback is returned above without being checked against the five sizes.
    const bool whole = result.ec == std::errc() && result.ptr == end;
    if (whole && (size == 64 || size == 128 || size == 256 || size == 512 || size == 1024)) return size;
    throw CError(3, element, attribute);
}

peru::P<IReelforgeContextInt> CM3DAnimation::contextForSource(const std::string& source) const {
    // Ordinary sources share the animation's context. Those starting with '#' get a context object
    // of their own, so the limits set below are not applied to the shared one.
    if (source.empty() || source[0] != '#') return m_pContext;
    peru::P<CReelforgeContext> own;
    if (m_pContext) {
        own = peru::makeObject<CReelforgeContext>(*peru::cast<CReelforgeContext>(m_pContext.get()));
    } else {
        own = peru::makeObject<CReelforgeContext>(0);
    }
    own->setSizeLimitX(256);
    own->setSizeLimitY(256);
    own->setValue(60.0);
    return own;
}

// Returns null when src names a movie number without a source. Callers must test for that before
// using the clip.
peru::P<IAnimationExtractor> CM3DAnimation::makeVideoClip(const TiXmlElement* element, int32_t rateNumerator,
                                                          int32_t rateDenominator) {
    const char* src = element->Attribute("src");
    if (!src || !*src) throw CError(2, element, "src");
    std::string source = src;
    int32_t movie = 0;
    if (readMovieNumber(src, movie)) {
        source = getMovieSource(movie);
        // Not an error: the element is skipped, and for a "video-clip" the name stays
        // unregistered, which is what an "if" with a "video-clip" attribute tests when the worlds
        // are read.
        if (source.empty()) return nullptr;
    }
    const std::string path = resolveSource(source);
    // Read from the element passed in, so a piece of a playlist has its own size, 512 by default,
    // whatever the playlist says.
    const int32_t size = readTextureSize(element, "size", 512);
    const double start = optionalReal(element, "video-start", 0.0);
    const double length = requiredReal(element, "length");
    peru::P<IReelforgeContextInt> context = contextForSource(path);
    peru::P<IAnimationExtractor> clip;
    m_pClipFactory->createVideoClip(clip, context.get(), path.c_str(), size, size, rateNumerator, rateDenominator,
                                    start, length, 1, 1);
    return clip;
}

peru::P<m3d::ITexture> CM3DAnimation::makeClearTexture(int32_t size) {
    peru::P<m3d::ITexture> texture = m_pDevice->createTexture();
    texture->create(size, size, 0, 0, 0);
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    texture->lockForWriting(&pixels, &pitch, nullptr);
    // The dimensions and the pitch are taken from the texture and its lock, not from size. Rows
    // are cleared one at a time because the pitch may be larger than the four bytes per pixel of a
    // row.
    const int32_t rows = texture->getHeight();
    const size_t rowBytes = static_cast<size_t>(texture->getWidth()) * 4;
    for (int32_t row = 0; row < rows; ++row) std::memset(pixels + static_cast<ptrdiff_t>(row) * pitch, 0, rowBytes);
    texture->unlock();
    return texture;
}

// Ties a finished clip to everything that drives it: the rewind list, an animation that joins it
// to a fresh texture, and the lookup by name.
void CM3DAnimation::registerClip(const std::string& name, int32_t size, IAnimationExtractor* clip) {
    m_rewindList.emplace_back(clip);
    peru::P<m3d::ITexture> texture = makeClearTexture(size);
    auto animation = peru::makeObject<CVideoTextureAnimation>(texture.get(), clip);
    getAnimator()->addAnimation(animation.get());
    // The texture is a square of the given size, while the virtual texture is given the clip's own
    // frame width and height.
    auto shown =
        peru::makeObject<m3d::CVirtualTexture>(texture.get(), 0, 0, clip->getFrameWidth(), clip->getFrameHeight());
    m_videoClipTextures.push_back(shown);
    // A repeated name replaces the earlier entry, so lookups find the last one; the list above
    // still holds both.
    m_videoClipMap[name] = shown;
}

void CM3DAnimation::readVideoClips(const TiXmlElement* root) {
    const TiXmlElement* section = root->FirstChildElement("video-clips");
    if (!section) return;
    for (const TiXmlElement* child = section->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Attribute("name");
        if (!name || !*name) throw CError(2, child, "name");
        const int32_t size = readTextureSize(child, "size", 512);
        int32_t rateNumerator = m_nRateNumerator;
        int32_t rateDenominator = m_nRateDenominator;
        int32_t numerator = 0;
        int32_t denominator = 0;
        // The element's rate counts only if both halves parse and are positive. With just
        // frame-rate-num="25" the animation's own rate stays, so halves of two rates are never
        // mixed.
        if (child->QueryIntAttribute("frame-rate-num", &numerator) == TIXML_SUCCESS &&
            child->QueryIntAttribute("frame-rate-den", &denominator) == TIXML_SUCCESS && numerator > 0 &&
            denominator > 0) {
            rateNumerator = numerator;
            rateDenominator = denominator;
        }

        peru::P<IAnimationExtractor> clip;
        const std::string& kind = child->ValueStr();
        if (kind == "video-clip") {
            clip = makeVideoClip(child, rateNumerator, rateDenominator);
            if (!clip) continue;
        } else if (kind == "video-clip-playlist") {
            auto playlist =
                peru::makeObject<CAnimationPlaylist>(true, size, size, rateNumerator, rateDenominator, 1, 1);
            for (const TiXmlElement* piece = child->FirstChildElement("video-clip"); piece;
                 piece = piece->NextSiblingElement("video-clip")) {
                peru::P<IAnimationExtractor> made = makeVideoClip(piece, rateNumerator, rateDenominator);
                if (!made) continue;
                playlist->append(made.get());
                // Pieces enter the rewind list here and the playlist only in registerClip, so
                // rewinding reaches the pieces before the playlist that holds them.
                m_rewindList.push_back(made);
            }
            clip = playlist;
        } else if (kind == "random-movie-clip-playlist") {
            auto playlist =
                peru::makeObject<CAnimationPlaylist>(true, size, size, rateNumerator, rateDenominator, 1, 1);
            double offset = optionalReal(child, "offset", 0.0);
            const double length = requiredReal(child, "length");
            double clipLength = requiredReal(child, "clip-length");
            const double minClipLength = optionalReal(child, "min-clip-length", 1.0);
            // A piece length of zero or less never fills the playlist.
            if (!(clipLength > 0.0)) throw CError(3, child, "clip-length");
            int32_t movie = -1;
            if (readMovieNumber(child->Attribute("only-from"), movie)) {
                const std::string source = getMovieSource(movie);
                if (source.empty()) continue;
                // Without the flag the source gets a single piece size equal to the full length
                // and no offset; makeRandomPlaylist likewise starts such sources at 0.
                if (!m_pClipFactory->isClipFlagSet(source.c_str())) {
                    clipLength = length;
                    offset = 0.0;
                }
            } else {
                // Minus one makes makeRandomPlaylist draw from all movies listed in the
                // parameters.
                movie = -1;
            }
            makeRandomPlaylist(playlist.get(), offset, length, kMaxSourceLength, clipLength, minClipLength, movie);
            clip = playlist;
        } else {
            throw CError(1, child, kind.c_str());
        }
        registerClip(name, size, clip.get());
    }
}

// Fills the playlist by walking the generated entries as a ring, starting offset seconds in and
// going round again until length is used up or too little is left for another piece.
void CM3DAnimation::makeRandomPlaylist(CAnimationPlaylist* playlist, double offset, double length,
                                       double maxSourceLength, double clipLength, double minClipLength,
                                       int32_t movie) {
    std::vector<double> sourceLengths;
    auto lengthOf = [&](const std::string& source) {
        return std::min(m_pDurationReader->getStreamDuration(source.c_str(), "video.0"), maxSourceLength);
    };
    if (movie == -1) {
        int32_t count = 0;
        for (const TiXmlElement* child = m_parameters.FirstChildElement("movie"); child;
             child = child->NextSiblingElement("movie")) {
            ++count;
        }
        for (int32_t n = 0; n < count; ++n) sourceLengths.push_back(lengthOf(getMovieSource(n)));
    } else {
        // With a single movie the entries number it 0, as the only element of this list; the real
        // number is put back when the source is looked up below.
        sourceLengths.push_back(lengthOf(getMovieSource(movie)));
    }

    const std::vector<SPlaylistEntry> entries = generatePlaylistEntries(length, clipLength, sourceLengths);
    // The length test also keeps a zero divisor out of the fmod below.
    if (entries.empty() || !(length > 0.0)) return;

    size_t index = 0;
    // With length 20, three entries of 8 and offset 30, fmod leaves 10; the first entry takes 8,
    // so play starts 2 seconds into the second. The pieces are then 6, 8 and 6 seconds long.
    double position = std::fmod(offset, length);
    while (index < entries.size() && position >= entries[index].length) {
        position -= entries[index].length;
        ++index;
    }
    // The entries may stop short of the length by a fraction of a frame; a
    // start in that gap begins again with the first entry.
    if (index == entries.size()) {
        index = 0;
        position = 0.0;
    }
    // fmod keeps the sign of a negative offset; without the clamp the first piece would come out
    // longer than its entry.
    position = std::max(position, 0.0);

    double remaining = length;
    size_t idleEntries = 0;
    // A remainder of minClipLength or less is left unfilled, so the playlist may end that much
    // short of length.
    while (remaining > minClipLength && idleEntries < entries.size()) {
        const SPlaylistEntry& entry = entries[index];
        const double piece = std::min(entry.length - position, remaining);
        bool added = false;
        // An empty piece (a movie of no length) shows nothing, whatever the shortest length allowed.
        if (piece >= minClipLength && piece > 0.0) {
            const std::string source = getMovieSource(movie == -1 ? entry.movie : movie);
            const double start = m_pClipFactory->isClipFlagSet(source.c_str()) ? entry.start : 0.0;
            peru::P<IReelforgeContextInt> context = contextForSource(source);
            peru::P<IAnimationExtractor> clip;
            m_pClipFactory->createVideoClip(clip, context.get(), source.c_str(), playlist->getFrameWidth(),
                                            playlist->getFrameHeight(), playlist->getFrameRateNumerator(),
                                            playlist->getFrameRateDenominator(), start, piece, 1, 1);
            if (clip) {
                playlist->append(clip.get());
                m_rewindList.push_back(clip);
            }
            // Counted even if no clip came back, so that a source yielding none cannot keep the
            // loop running.
            added = true;
            remaining -= piece;
        }
        // A round over all entries that shortens nothing would never end.
        idleEntries = added ? 0 : idleEntries + 1;
        index = (index + 1) % entries.size();
        position = 0.0;
    }
}

// Plans pieces that cover total. All sources are used once, in shuffled order, before any comes up
// again, and a piece already planned is avoided while the source has a free slot.
std::vector<CM3DAnimation::SPlaylistEntry> CM3DAnimation::generatePlaylistEntries(
    double total, double clipLength, const std::vector<double>& sourceLengths) {
    std::vector<SPlaylistEntry> entries;
    const size_t n = sourceLengths.size();
    if (n == 0 || !(clipLength > 0.0)) return entries;
    auto exists = [&entries](int32_t movie, double start, double length) {
        return std::any_of(entries.begin(), entries.end(), [&](const SPlaylistEntry& entry) {
            return entry.movie == movie && entry.start == start && entry.length == length;
        });
    };

    std::vector<int32_t> indices(n);
    for (size_t k = 0; k < n; ++k) indices[k] = static_cast<int32_t>(k);
    double remaining = total;
    // Starting at n forces a shuffle before the first entry.
    size_t i = n;
    size_t idleEntries = 0;
    while (remaining > kShortestEntryGap && idleEntries < n) {
        if (i >= n) {
            // Swaps each position p with a random one from 0 to p, which shuffles the order left
            // by the previous round.
            for (size_t p = 1; p < n; ++p) std::swap(indices[p], indices[static_cast<size_t>(drawUpTo(static_cast<int32_t>(p)))]);
            i = 0;
        }
        const int32_t m = indices[i];
        const double sourceLength = sourceLengths[static_cast<size_t>(m)];
        SPlaylistEntry entry{m, 0.0, clipLength};
        // A negative length skips the slot search, and the entry keeps start 0 and the full
        // clipLength.
        if (sourceLength >= 0.0) {
            // Starts lie on multiples of clipLength. A 25 second source with 10 second pieces has
            // two slots, 0 and 10; a 6 second source has one, and its entry is cut to 6 seconds.
            const double slots = std::max(std::floor(sourceLength / clipLength), 1.0);
            double start = std::fmod(static_cast<double>(reelforge::rand()), slots) * clipLength;
            if (sourceLength < start + clipLength) entry.length = sourceLength - start;
            const double first = start;
            while (start > 0.0 && exists(m, start, entry.length)) start -= clipLength;
            // Nothing free from the drawn slot downwards, so the search goes upwards from it.
            if (start < 0.0 || exists(m, start, entry.length)) {
                const double last = sourceLength - clipLength;
                bool found = false;
                for (start = first; start <= last; start += clipLength) {
                    if (!exists(m, start, entry.length)) {
                        found = true;
                        break;
                    }
                }
                // All slots are taken, as when 0 and 10 are both planned for the 25 second source:
                // the drawn slot is used again.
                if (!found) start = first;
            }
            entry.start = start;
        }
        entries.push_back(entry);
        // Sources of length zero give empty entries; a round of only those ends the list.
        idleEntries = entry.length > 0.0 ? 0 : idleEntries + 1;
        // The last entry is not trimmed and may take this below zero; makeRandomPlaylist cuts the
        // piece to what remains.
        remaining -= entry.length;
        ++i;
    }
    return entries;
}

void CM3DAnimation::clearVideoClips() {
    m_videoClipMap.clear();
    m_videoClipTextures.clear();
    m_rewindList.clear();
}

void CM3DAnimation::rewindVideoClips() {
    for (auto& clip : m_rewindList) clip->rewind();
}

// The pointer is borrowed from the map, whose reference clearVideoClips drops. An unknown name
// gives null.
m3d::CVirtualTexture* CM3DAnimation::findVideoClipTexture(const std::string& name) const {
    auto found = m_videoClipMap.find(name);
    return found == m_videoClipMap.end() ? nullptr : found->second.get();
}

}  // namespace reelforge
