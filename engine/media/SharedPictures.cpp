// The pictures of a job, kept for its second source, and the jobs met by their text.
#include "engine/media/SharedPictures.h"

#include <FreeImage.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace reelforge {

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

std::atomic<size_t> g_bytes{0};
std::atomic<uint64_t> g_hits{0};

size_t bytesOf(FIBITMAP* picture) {
    return size_t(FreeImage_GetPitch(picture)) * size_t(FreeImage_GetHeight(picture));
}

}  // namespace

struct SJobPictures {
    explicit SJobPictures(std::string jobText) : text(std::move(jobText)) {}

    const std::string text;
    std::mutex lock;
    // Changed under the jobs' lock: pictures are kept only while another source of the
    // job will read them again.
    std::atomic<int> holders{0};
    std::map<SSharedPictureKey, SKept, SKeyLess> kept;
    size_t bytes = 0;

    ~SJobPictures() {
        for (auto& [key, entry] : kept) FreeImage_Unload(entry.picture);
        g_bytes -= bytes;
    }
    bool shared() const { return holders.load(std::memory_order_acquire) >= 2; }
};

namespace {

// The jobs with a holder alive, by their text: the only link between the sources of a
// job, which the application builds by separate calls.
struct SJobs {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<SJobPictures>> byText;
};

SJobs& jobs() {
    static SJobs* const instance = new SJobs;  // outlives every static holder
    return *instance;
}

}  // namespace

std::shared_ptr<CPictureShare> sharePicturesOfJob(const std::string& jobText) {
    SJobs& all = jobs();
    std::lock_guard<std::mutex> hold(all.lock);
    std::weak_ptr<SJobPictures>& entry = all.byText[jobText];
    std::shared_ptr<SJobPictures> job = entry.lock();
    if (!job) {
        job = std::make_shared<SJobPictures>(jobText);
        entry = job;
    }
    ++job->holders;
    return std::shared_ptr<CPictureShare>(new CPictureShare(std::move(job)));
}

CPictureShare::~CPictureShare() {
    SJobs& all = jobs();
    std::lock_guard<std::mutex> hold(all.lock);
    // The last holder frees the job's name; its pictures go with m_pJob, outside the lock.
    if (--m_pJob->holders == 0) all.byText.erase(m_pJob->text);
}

FIBITMAP* CPictureShare::find(const SSharedPictureKey& key, SSharedPictureLayout& layout) {
    SJobPictures& job = *m_pJob;
    {
        std::lock_guard<std::mutex> hold(job.lock);
        if (job.kept.empty()) return nullptr;
    }
    const SFileStamp stamp = stampOf(key.path);
    std::lock_guard<std::mutex> hold(job.lock);
    auto found = job.kept.find(key);
    if (found == job.kept.end()) return nullptr;
    if (!(found->second.stamp == stamp) || stamp.size < 0) {
        // The file changed since: the kept copy is no longer the picture.
        job.bytes -= found->second.bytes;
        g_bytes -= found->second.bytes;
        FreeImage_Unload(found->second.picture);
        job.kept.erase(found);
        return nullptr;
    }
    FIBITMAP* copy = FreeImage_Clone(found->second.picture);
    if (!copy) return nullptr;
    layout = found->second.layout;
    ++g_hits;
    return copy;
}

void CPictureShare::keep(const SSharedPictureKey& key, const SSharedPictureLayout& layout, FIBITMAP* fitted) {
    if (!fitted) return;
    SJobPictures& job = *m_pJob;
    const size_t bytes = bytesOf(fitted);
    {
        std::lock_guard<std::mutex> hold(job.lock);
        // Kept only while room is left: a show longer than the bound keeps its first
        // pictures, where one that turned the store over would keep none for the pass after.
        if (!job.shared() || job.bytes + bytes > kBound || job.kept.count(key)) return;
    }
    const SFileStamp stamp = stampOf(key.path);
    if (stamp.size < 0) return;
    FIBITMAP* copy = FreeImage_Clone(fitted);
    if (!copy) return;
    std::lock_guard<std::mutex> hold(job.lock);
    if (!job.shared() || job.bytes + bytes > kBound || job.kept.count(key)) {
        FreeImage_Unload(copy);
        return;
    }
    job.kept.emplace(key, SKept{copy, layout, stamp, bytes});
    job.bytes += bytes;
    g_bytes += bytes;
}

size_t CPictureShare::keptBytes() const {
    std::lock_guard<std::mutex> hold(m_pJob->lock);
    return m_pJob->bytes;
}

size_t getSharedPictureBytes() { return g_bytes.load(); }

uint64_t getSharedPictureHits() { return g_hits.load(); }

}  // namespace reelforge
