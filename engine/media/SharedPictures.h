// Pictures decoded and fitted once for every frame source made from the same job: a
// video file made in two passes reads each picture of the show twice, once a pass,
// through two frame sources the application builds together. The pictures belong to
// the job: its sources hold a share, their readers are handed it, and while two or
// more sources hold it the fitted pictures are kept (up to a bound) so that a second
// reader of the same file, unchanged since, with the same fitting, takes the kept copy
// instead of decoding the file again. A job read once keeps nothing; a reader of
// another job, or of none (the preview, the disc encode), never sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct FIBITMAP;

namespace reelforge {

// What a reader fits a picture to, and what it found: the key and the value kept.
struct SSharedPictureKey {
    std::string path;
    double rotation = 0.0;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    int32_t maximumWidth = 0;
    int32_t maximumHeight = 0;
    double targetPixelAspect = 1.0;
};

struct SSharedPictureLayout {
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

struct SJobPictures;

// A frame source's hold on the pictures of its job: pictures are kept while two or
// more holders of one job are alive (another source will read them again), and handed
// out while any holder is; the last one to go drops them. Safe on any thread.
class CPictureShare {
public:
    ~CPictureShare();
    CPictureShare(const CPictureShare&) = delete;
    CPictureShare& operator=(const CPictureShare&) = delete;

    // A copy of the job's kept picture for the key, unchanged on disk since it was
    // kept, and its layout; null when none is kept. The caller owns the copy.
    FIBITMAP* find(const SSharedPictureKey& key, SSharedPictureLayout& layout);
    // Keeps a copy of the fitted picture while the job is shared and the bound allows.
    void keep(const SSharedPictureKey& key, const SSharedPictureLayout& layout, FIBITMAP* fitted);
    // The bytes the job keeps now.
    size_t keptBytes() const;

private:
    friend std::shared_ptr<CPictureShare> sharePicturesOfJob(const std::string& jobText);
    explicit CPictureShare(std::shared_ptr<SJobPictures> job) : m_pJob(std::move(job)) {}

    std::shared_ptr<SJobPictures> m_pJob;
};

// A new hold on the pictures of the job named by its text: the two sources of one
// job, built by separate calls, meet by that text alone.
std::shared_ptr<CPictureShare> sharePicturesOfJob(const std::string& jobText);

// The bytes all jobs keep now (for tests).
size_t getSharedPictureBytes();
// How many pictures were handed out of the jobs' stores since the program started (for tests).
uint64_t getSharedPictureHits();

}  // namespace reelforge
