// The small files in tests/data/faults/ that once crashed, hung or blew up a picture reader,
// and what every reader must make of them: the picture (16 x 16) or its own error.
#pragma once

namespace imaging_test {

struct SFaultFile {
    const char* name;
    bool loads;  // its 16 x 16 picture, an oversized thumbnail dropped; else the reader's error
};

inline constexpr SFaultFile kFaultFiles[] = {
    {"psd-rle-104.psd", false},
    {"empty.pct", false},
    {"exr-77-bytes.exr", false},
    {"png16-rgba-16384x16384.png", false},
    {"pfm-16384x16384.pfm", false},
    {"hdr-16384x16384.hdr", false},
    {"jng-chunk-length-2.8GB.jng", false},
    {"ico-entry-past-end-103.ico", false},
    {"xpm-freeimage-leak-24.xpm", false},
    {"exif-thumbnail-30000.jpg", true},
    {"photoshop-thumbnail-30000.tif", true},
    {"photoshop-thumbnail-30000.psd", true},
    {"next-directory-thumbnail-30000.tif", true},
    {"sub-directory-thumbnail-30000.tif", true},
};

}  // namespace imaging_test
