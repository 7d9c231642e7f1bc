// Picture files handed to FreeImage. FreeImage 3.18 walks a JPEG's Exif block without
// checking its offsets and crashes on some damaged ones, so every loader goes through
// loadPicture, which drops such blocks first and keeps the picture.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peru::gui {

// Whether the Exif block of one APP1 segment (the bytes after its length field, starting
// "Exif\0\0") can be walked without reading outside it: TIFF header, every directory and
// every value inside, no directory visited twice, a sane number of entries, the embedded
// thumbnail inside and itself safe. Segments that are not Exif answer true.
bool isExifBlockSafe(const uint8_t* data, size_t size);

// Copies a JPEG without the APP1 Exif segments isExifBlockSafe refuses, and without
// anything after a segment that runs past the end of the data. Answers false and leaves
// cleaned empty when the data is not a JPEG or nothing needs dropping.
bool dropUnsafeExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// FreeImage_Load with that check for JPEG files: a damaged Exif block is left out and
// the picture loads without its metadata. Other formats load as FreeImage_Load does.
FIBITMAP* loadPicture(FREE_IMAGE_FORMAT format, const std::string& path, int flags);

}  // namespace peru::gui
