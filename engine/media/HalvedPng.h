// A large PNG read straight into half its size, or a quarter or less: a show's photos
// are reduced many times over for the frame, and decoding the whole picture first costs
// a full-size bitmap written, read back and, in a fresh process, faulted in page by page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FIBITMAP;

namespace reelforge {

// Reads an 8-bit RGB PNG into a 24-bit picture halved as often as `halvingsFor` asks
// when it sees the file's sides (0 declines), each halving's pixel the rounded mean of
// a 2 x 2 block: the same pixels FreeImage's reading and as many halvings would give.
// Null when declined, when the sides do not halve as often evenly, when the file is
// another kind of PNG (palette, grey, alpha, 16 bits, interlaced, a transparent colour,
// EXIF data) or cannot be read: the caller then reads it the usual way.
FIBITMAP* loadHalvedPng(const std::string& path, const std::function<uint32_t(uint32_t, uint32_t)>& halvingsFor);

}  // namespace reelforge
