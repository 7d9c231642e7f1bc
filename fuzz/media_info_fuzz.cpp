// The engine's "media-info" answers: any text gives a media information
// object, its thumbnail made at whatever size the text names.
#include <cstdint>
#include <string>

#include "editor/media/MovieInfo.h"
#include "WxFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes are the asked thumbnail size.
    const int width = size > 0 ? data[0] % 64 : 0;
    const int height = size > 1 ? data[1] % 64 : 0;
    const std::string text(reinterpret_cast<const char*>(data) + (size > 2 ? 2 : size), size > 2 ? size - 2 : 0);
    med::parseMediaInfoText(text.data(), text.size());
    auto info = peru::makeObject<med::CReelforgeHandlerMovieInfo>(text.c_str(), nullptr, width, height);
    (void)info->getThumbnail().IsOk();
    return 0;
}
