/*
 * Checks palette indices and searches the movie's chapters and their play elements in playing
 * order, answering null when nothing fits.
 */
#include "dvd/disc/DVDMovie.h"

namespace dms {

CDVDMovie::PaletteEntry* CDVDMovie::getPaletteEntry(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_palette.size())) return nullptr;
    return &m_palette[index];
}

// Looks no further than the first chapter: if that one has no cells the answer is null, even when
// a later chapter has some.
IMedia* CDVDMovie::getFirstMedia() const {
    if (m_chapters.empty() || m_chapters.front()->getPlayElements().empty()) return nullptr;
    return m_chapters.front()->getPlayElements().front()->getMedia();
}

peru::P<IPacketSource> CDVDMovie::getFirstStream(int32_t kind, int32_t index) const {
    for (const auto& chapter : m_chapters) {
        for (const auto& element : chapter->getPlayElements()) {
            IMedia* media = element->getMedia();
            if (!media) continue;
            if (peru::P<IPacketSource> stream = media->getStream(kind, index)) return stream;
        }
    }
    return nullptr;
}

int32_t CDVDMovie::getPlayElementCount() const {
    int32_t n = 0;
    for (const auto& chapter : m_chapters) n += static_cast<int32_t>(chapter->getPlayElements().size());
    return n;
}

}  // namespace dms
