/*
 * Builds error texts in UTF-16; text "Bad" with detail "7" becomes "Bad[7]".
 */
#include "dvd/Error.h"

#include <utility>

namespace dms {

CError::CError(int32_t code, std::u16string text, std::u16string detail)
    : m_code(code), m_message(std::move(text)), m_detail(std::move(detail)) {
    if (!m_detail.empty()) {
        m_message += u'[';
        m_message += m_detail;
        m_message += u']';
    }
}

std::u16string asciiToU16(const char* text) {
    std::u16string out;
    // Going through unsigned char keeps byte 0xE9 as 0x00E9 where char is signed, instead of
    // 0xFFE9.
    for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace dms
