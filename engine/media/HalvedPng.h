// A large PNG read straight into half its size: a show's photos are reduced many times
// over for the frame, and decoding the whole picture first costs a full-size bitmap
// written, read back and, in a fresh process, faulted in page by page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FIBITMAP;

namespace reelforge {

// Reads an 8-bit RGB PNG of even sides into a 24-bit picture of half its width and
// height, each pixel the rounded mean of a 2 x 2 block: the same pixels FreeImage's
// reading and a halving would give. `wanted` sees the file's sides first and may
// decline. Null when declined, when the file is another kind of PNG (palette, grey,
// alpha, 16 bits, interlaced, a transparent colour, EXIF data) or cannot be read: the
// caller then reads it the usual way.
FIBITMAP* loadHalvedPng(const std::string& path, const std::function<bool(uint32_t, uint32_t)>& wanted);

}  // namespace reelforge
