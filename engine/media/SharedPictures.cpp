#include "engine/media/SharedPictures.h"

#include <FreeImage.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <tuple>

namespace reelforge {

class CPictureShare {
public:
    explicit CPictureShare(std::string job);
    ~CPictureShare();
    CPictureShare(const CPictureShare&) = delete;
    CPictureShare& operator=(const CPictureShare&) = delete;

private:
    std::string m_sJob;
};

namespace {

// A show's pictures at a frame's size, kept while the two passes of one file run: a
// DVD frame's picture is 1.6 MB, a 1024 x 576 one 2.4 MB.
constexpr size_t kBound = size_t(64) << 20;

struct SFileStamp {
    int64_t size = -1;
    int64_t modified = 0;
    bool operator==(const SFileStamp&) const = default;
};

SFileStamp stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec)};
}

auto keyTuple(const SSharedPictureKey& key) {
    return std::tie(key.path, key.rotation, key.targetWidth, key.targetHeight, key.maximumWidth, key.maximumHeight,
                    key.targetPixelAspect);
}

struct SKeyLess {
    bool operator()(const SSharedPictureKey& a, const SSharedPictureKey& b) const {
        return keyTuple(a) < keyTuple(b);
    }
};

struct SKept {
    FIBITMAP* picture = nullptr;
    SSharedPictureLayout layout;
    SFileStamp stamp;
    size_t bytes = 0;
};

struct SStore {
    std::mutex lock;
    // The holders alive per job text, all of them, and the jobs held twice or more:
    // pictures are kept only for a job another source will read again, and stay
    // while any holder is alive.
    std::map<std::string, int> holders;
    size_t held = 0;
    size_t sharing = 0;
    std::map<SSharedPictureKey, SKept, SKeyLess> kept;
    size_t bytes = 0;
    uint64_t hits = 0;

    void clear() {
        for (auto& [key, entry] : kept) FreeImage_Unload(entry.picture);
        kept.clear();
        bytes = 0;
    }
};

SStore& store() {
    static SStore* const instance = new SStore;  // outlives every static holder
    return *instance;
}

size_t bytesOf(FIBITMAP* picture) {
    return size_t(FreeImage_GetPitch(picture)) * size_t(FreeImage_GetHeight(picture));
}

}  // namespace

CPictureShare::CPictureShare(std::string job) : m_sJob(std::move(job)) {
    SStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    if (++s.holders[m_sJob] == 2) ++s.sharing;
    ++s.held;
}

CPictureShare::~CPictureShare() {
    SStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    auto found = s.holders.find(m_sJob);
    if (found != s.holders.end()) {
        if (found->second-- == 2) --s.sharing;
        if (found->second <= 0) s.holders.erase(found);
    }
    if (--s.held == 0) s.clear();
}

std::shared_ptr<CPictureShare> sharePicturesOfJob(const std::string& jobText) {
    return std::make_shared<CPictureShare>(jobText);
}

FIBITMAP* findSharedPicture(const SSharedPictureKey& key, SSharedPictureLayout& layout) {
    SStore& s = store();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.held == 0 || s.kept.empty()) return nullptr;
    }
    const SFileStamp stamp = stampOf(key.path);
    std::lock_guard<std::mutex> hold(s.lock);
    auto found = s.kept.find(key);
    if (found == s.kept.end()) return nullptr;
    if (!(found->second.stamp == stamp) || stamp.size < 0) {
        // The file changed since: the kept copy is no longer the picture.
        s.bytes -= found->second.bytes;
        FreeImage_Unload(found->second.picture);
        s.kept.erase(found);
        return nullptr;
    }
    FIBITMAP* copy = FreeImage_Clone(found->second.picture);
    if (!copy) return nullptr;
    layout = found->second.layout;
    ++s.hits;
    return copy;
}

void keepSharedPicture(const SSharedPictureKey& key, const SSharedPictureLayout& layout, FIBITMAP* fitted) {
    if (!fitted) return;
    SStore& s = store();
    const size_t bytes = bytesOf(fitted);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // Kept only while room is left: a show longer than the bound keeps its first
        // pictures, where one that turned the store over would keep none for the pass after.
        if (s.sharing == 0 || s.bytes + bytes > kBound || s.kept.count(key)) return;
    }
    const SFileStamp stamp = stampOf(key.path);
    if (stamp.size < 0) return;
    FIBITMAP* copy = FreeImage_Clone(fitted);
    if (!copy) return;
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.sharing == 0 || s.bytes + bytes > kBound || s.kept.count(key)) {
        FreeImage_Unload(copy);
        return;
    }
    s.kept.emplace(key, SKept{copy, layout, stamp, bytes});
    s.bytes += bytes;
}

size_t getSharedPictureBytes() {
    std::lock_guard<std::mutex> hold(store().lock);
    return store().bytes;
}

uint64_t getSharedPictureHits() {
    std::lock_guard<std::mutex> hold(store().lock);
    return store().hits;
}

}  // namespace reelforge
