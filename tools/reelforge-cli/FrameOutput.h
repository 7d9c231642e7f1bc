// Where the harness's frame sources end up: numbered pictures, or MPEG-2 video
// through the framework's image converters, encoder and file writer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/video/Animation.h"

namespace reelforge_cli {

// Top-down rows of B, G, R, A as PNG or BMP, written beside the target and renamed over it.
bool writeFramePicture(const std::string& path, const uint8_t* pixels, int32_t stride, int32_t width,
                       int32_t height, bool png);

// Serves the source as the engine's video node and encodes every frame to an ".m2v"
// file; answers the number of frames. Failures raise reelforge::CError.
int encodeVideoFrames(reelforge::IAnimationExtractor& source, const std::string& out);

}  // namespace reelforge_cli
