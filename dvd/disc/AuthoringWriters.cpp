/*
 * Builds the DVD file names; a negative index gives the VIDEO_TS name and leaves fileIndex unused.
 */
#include "dvd/disc/AuthoringWriters.h"

#include <cstdio>

#include "dvd/Error.h"

namespace dms {

namespace {
std::u16string titleSetName(int32_t index, int32_t fileIndex) {
    char buf[32];
    // Pads the index to two digits: index 3 with fileIndex 1 gives VTS_03_1.
    std::snprintf(buf, sizeof buf, "VTS_%02d_%d", index, fileIndex);
    return asciiToU16(buf);
}
}  // namespace

std::u16string vobFileName(int32_t index, int32_t fileIndex) {
    return (index < 0 ? std::u16string(u"VIDEO_TS") : titleSetName(index, fileIndex)) + u".VOB";
}

std::u16string infoFileBaseName(int32_t index) {
    return index < 0 ? std::u16string(u"VIDEO_TS") : titleSetName(index, 0);
}

}  // namespace dms
