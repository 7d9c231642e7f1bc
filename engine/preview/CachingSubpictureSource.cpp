/*
 * Works in two phases, told apart by m_bReplaying. While caching, renderNext() lets the base class
 * draw into the shared picture buffer and stores a compressed copy with its times. finishCaching()
 * closes the base source and switches over, after which pictures and times come from m_cache at
 * m_nCursor. The switch comes from the source's own end or from the partner extractor, whichever
 * is first, and holds until open() or close() empties the cache.
 */
#include "engine/preview/CachingSubpictureSource.h"

#include "engine/core/Error.h"

#include <zlib.h>

#include <cstdlib>
#include <new>

namespace reelforge {

CCachingSubpictureSource::CCachingSubpictureSource(IAnimationExtractor* animation, const TiXmlElement* element)
    : CSubpictureSource(animation, element) {}

CCachingSubpictureSource::~CCachingSubpictureSource() { clearCache(); }

void CCachingSubpictureSource::clearCache() {
    m_bReplaying = false;
    m_nCursor = -1;
    // The entries are plain structs that do not free their data, so the blocks go before the
    // vector forgets them.
    for (SCachedPicture& picture : m_cache) std::free(picture.data);
    m_cache.clear();
}

void CCachingSubpictureSource::open() {
    clearCache();
    CSubpictureSource::open();
}

void CCachingSubpictureSource::close() {
    CSubpictureSource::close();
    clearCache();
}

void CCachingSubpictureSource::rewind() {
    m_nCursor = -1;
    // During a replay the base source is closed already, so only the cursor moves.
    if (!m_bReplaying) CSubpictureSource::rewind();
}

void CCachingSubpictureSource::finishCaching() {
    // Both ends of the animation may call this; the second call changes nothing.
    if (m_bReplaying) return;
    // Names the base class on purpose: the overridden close() would also throw away the pictures
    // just stored.
    CSubpictureSource::close();
    m_bReplaying = true;
}

bool CCachingSubpictureSource::renderNext() {
    std::vector<uint8_t>& buffer = getPictureBuffer();
    if (m_bReplaying) {
        const int32_t index = m_nCursor + 1;
        // The cursor stays on the last picture at the end, so its time and duration remain
        // readable until a rewind.
        if (index >= static_cast<int32_t>(m_cache.size())) return false;
        m_nCursor = index;
        const SCachedPicture& picture = m_cache[static_cast<size_t>(index)];
        // Goes in as the room available and comes back as the bytes written, which the check below
        // relies on.
        uLongf length = static_cast<uLongf>(buffer.size());
        const int result = ::uncompress(buffer.data(), &length, picture.data, picture.size);
        if (result != Z_OK) throw CError(23, result, static_cast<const char*>(nullptr));
        // A picture that does not fill the buffer is as damaged as one that does not inflate.
        if (length != buffer.size()) throw CError(23, Z_DATA_ERROR, static_cast<const char*>(nullptr));
        return true;
    }
    if (!CSubpictureSource::renderNext()) {
        finishCaching();
        return false;
    }
    uLongf length = ::compressBound(static_cast<uLong>(buffer.size()));
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // asked for.
    auto* data = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!data) throw std::bad_alloc();
    const int result = ::compress(data, &length, buffer.data(), static_cast<uLong>(buffer.size()));
    if (result != Z_OK) {
        std::free(data);
        throw CError(23, result, static_cast<const char*>(nullptr));
    }
    // Gives back the unused part of the worst-case block. If realloc fails the old block is still
    // valid and is kept.
    if (auto* shrunk = static_cast<uint8_t*>(std::realloc(data, length ? length : 1))) data = shrunk;
    m_cache.push_back({data, static_cast<uint32_t>(length), getFrameDuration(), getTime()});
    return true;
}

double CCachingSubpictureSource::getFrameDuration() {
    if (!m_bReplaying) return CSubpictureSource::getFrameDuration();
    // The cursor is -1 before the first replayed picture, and there is no entry to read then.
    return m_nCursor < 0 ? 0.0 : m_cache[static_cast<size_t>(m_nCursor)].frameDuration;
}

double CCachingSubpictureSource::getTime() {
    if (!m_bReplaying) return CSubpictureSource::getTime();
    return m_nCursor < 0 ? 0.0 : m_cache[static_cast<size_t>(m_nCursor)].time;
}

// ---- partner ---------------------------------------------------------------------------

bool CCachingSubpictureSourcePartnerExtractor::next() {
    if (m_pInner->next()) return true;
    m_pSubpictureSource->finishCaching();
    return false;
}

bool CCachingSubpictureSourcePartnerExtractor::isCaching() {
    if (m_pSubpictureSource->isCaching()) return true;
    // An inner extractor without an auto cache yields null here and counts as not caching.
    auto* cache = dynamic_cast<IAutoCacheAnimationExtractor*>(m_pInner.get());
    return cache && cache->isCaching();
}

}  // namespace reelforge
