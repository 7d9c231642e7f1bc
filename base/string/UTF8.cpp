/*
 * Converts between code points and UTF-8 bytes with shifts and masks, keeping no state between
 * calls. The encoder works out the size first and writes when the whole sequence fits; the decoder
 * takes the length from the lead byte, gathers six bits from each trailing byte and checks the
 * finished value last. A caller walks a buffer by passing the returned position back in as pos.
 */
#include "base/string/UTF8.h"

namespace peru {

int utf8EncodedSize(uint32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp <= 0xFFFF) return 3;
    if (cp <= 0x10FFFF) return 4;
    return 0;
}

int utf8Encode(uint32_t cp, void* buffer, int bufferSize, int pos) {
    int n = utf8EncodedSize(cp);
    if (n == 0 || pos < 0 || bufferSize - pos < n) return pos;
    unsigned char* out = static_cast<unsigned char*>(buffer) + pos;
    switch (n) {
        case 1:
            out[0] = static_cast<unsigned char>(cp);
            break;
        case 2:
            out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        case 3:
            out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        default:
            out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
    }
    return pos + n;
}

int utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    // 0xC0, 0xC1 and 0xF5 to 0xF7 still get a length below, although no valid sequence starts with
    // them; utf8Decode rejects them by value.
    if (b < 0xC0) return -1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    return -1;
}

int utf8Decode(uint32_t* codePoint, const void* data, int size, int pos) {
    if (pos < 0 || pos >= size) return -1;
    const unsigned char* p = static_cast<const unsigned char*>(data) + pos;
    unsigned char b = p[0];
    if (b < 0x80) {
        *codePoint = b;
        return pos + 1;
    }
    int n = utf8SequenceLength(b);
    if (n < 0 || size - pos < n) return -1;
    static constexpr uint32_t kPayload[5] = {0, 0, 0x1F, 0x0F, 0x07};
    // The smallest value that needs n bytes, indexed by n: C0 80 decodes to 0, below 0x80, and is
    // refused.
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t cp = b & kPayload[n];
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < kMinimum[n] || cp > 0x10FFFF) return -1;
    *codePoint = cp;
    return pos + n;
}

void appendUTF8(std::string& out, uint32_t codePoint) {
    // utf8Encode would write a surrogate as three bytes, so the swap comes first; n is then 1 to
    // 4.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
    char bytes[4];
    int n = utf8Encode(codePoint, bytes, 4, 0);
    out.append(bytes, static_cast<size_t>(n));
}

}  // namespace peru
