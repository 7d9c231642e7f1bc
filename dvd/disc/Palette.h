// RGB to the (0, Y, Cr, Cb) entries of a program chain palette.
#pragma once

#include <array>
#include <cstdint>

namespace dms {

std::array<uint8_t, 4> rgbToYCrCb(uint8_t r, uint8_t g, uint8_t b);

}  // namespace dms
