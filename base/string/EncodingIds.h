// Four-character ids of the character encodings, as their bytes spell in memory.
#pragma once

#include <cstdint>

namespace peru {

constexpr uint32_t kEncodingLatin1 = 0x3154414C;  // "LAT1"
constexpr uint32_t kEncodingUTF16 = 0x36314655;   // "UF16"
constexpr uint32_t kEncodingUTF32 = 0x32334655;   // "UF32"
constexpr uint32_t kEncodingCodePage = 0x47504443;  // "CDPG"
constexpr uint32_t kEncodingUTF8 = 0x38465455;    // "UTF8"

}  // namespace peru
