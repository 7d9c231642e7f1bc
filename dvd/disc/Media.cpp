/*
 * Keeps a clip's streams in fixed slots. Storing and fetching both go through slot(), which alone
 * decides which pairs of kind and index exist.
 */
#include "dvd/disc/Media.h"

namespace dms {

peru::P<IPacketSource>* CDVDMedia::slot(int32_t kind, int32_t index) {
    if (index < 0) return nullptr;
    switch (kind) {
    case kKindVideo:
        return index == 0 ? &m_video : nullptr;
    case kKindAudio:
        return index < kAudioSlots ? &m_audio[index] : nullptr;
    case kKindSubpicture:
        return index < kSubpictureSlots ? &m_subpictures[index] : nullptr;
    default:
        return nullptr;
    }
}

bool CDVDMedia::setStream(int32_t kind, IPacketSource* source, int32_t index) {
    peru::P<IPacketSource>* s = slot(kind, index);
    if (!s) return false;
    *s = source;
    return true;
}

peru::P<IPacketSource> CDVDMedia::getStream(int32_t kind, int32_t index) {
    peru::P<IPacketSource>* s = slot(kind, index);
    // A slot that does not exist and one that is empty both answer null.
    return s ? *s : nullptr;
}

// Gaps are skipped, so the count is no bound for indices: audio in slots 0 and 3 gives 2, yet
// index 3 is in use.
int32_t CDVDMedia::getStreamCount(int32_t kind) {
    auto count = [](const auto& slots) {
        int32_t n = 0;
        for (const auto& s : slots) n += s ? 1 : 0;
        return n;
    };
    switch (kind) {
    case kKindVideo:
        return m_video ? 1 : 0;
    case kKindAudio:
        return count(m_audio);
    case kKindSubpicture:
        return count(m_subpictures);
    default:
        return 0;
    }
}

}  // namespace dms
