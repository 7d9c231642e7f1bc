// Pictures decoded and fitted once for every frame source made from the same job: a
// video file made in two passes reads each picture of the show twice, once a pass,
// through two frame sources the application builds together. While a share is held,
// the fitted pictures are kept (up to a bound) and a second reader of the same file,
// unchanged since, with the same fitting, takes the kept copy instead of decoding the
// file again. A job read once keeps nothing.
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

// A frame source's hold on the pictures of its job, named by the job's text: pictures
// are kept while two or more holders of one job are alive (another source will read
// them again), and handed out while any holder is; the last one to go drops them.
class CPictureShare;
std::shared_ptr<CPictureShare> sharePicturesOfJob(const std::string& jobText);

// A copy of the kept picture for the key, unchanged on disk since it was kept, and its
// layout; null when none is kept (or no share is held). The caller owns the copy.
FIBITMAP* findSharedPicture(const SSharedPictureKey& key, SSharedPictureLayout& layout);
// Keeps a copy of the fitted picture while a share is held and the bound allows.
void keepSharedPicture(const SSharedPictureKey& key, const SSharedPictureLayout& layout, FIBITMAP* fitted);

// The bytes kept now (for tests).
size_t getSharedPictureBytes();
// How many pictures were handed out of the store since the program started (for tests).
uint64_t getSharedPictureHits();

}  // namespace reelforge
