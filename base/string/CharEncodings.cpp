/*
 * Implements five character encodings with one template over small traits classes. The traits read
 * or write exactly one character at a given place and refuse malformed input; the template adds
 * range checks, skipping of malformed units, counting and reading in blocks. Counting and block
 * reading skip in the same way, which keeps code point indexes and byte offsets in step. Text in
 * 16-bit and 32-bit units is read in the machine's own byte order. The code page encoding follows
 * the C library's current locale and throws on any backward read. One shared object per encoding
 * is handed out by the functions at the end.
 */
#include "base/string/CharEncodings.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/object/Error.h"
#include "base/object/Singleton.h"
#include "base/string/UTF8.h"

namespace peru {

namespace {

using Bytes = const unsigned char*;

// Copies the bytes instead of casting the pointer, since the text may start at an odd address.
inline uint32_t unit16(Bytes p, int pos) {
    char16_t u;
    std::memcpy(&u, p + pos, 2);
    return u;
}

// A code point above U+FFFF is stored as a high unit followed by a low one; either of them alone
// is malformed.
inline bool isHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Each traits class gives the strict primitives of one encoding. strict and
// prevStrict are only called with 0 <= pos < size and 0 < pos <= size.
struct SLatin1Traits {
    static constexpr uint32_t kId = kEncodingLatin1;
    static constexpr const char* kName = "Latin-1";
    static constexpr int kUnit = 1;
    // Promises that each unit is one character and none is ever skipped, so countChars and
    // getCharOffset may calculate instead of decoding.
    static constexpr bool kFixed = true;
    static constexpr bool kBackward = true;
    static int maxCharSize() { return 1; }
    static int encodedSize(uint32_t) { return 1; }
    static int encode(uint32_t cp, unsigned char* buffer, int bufferSize, int pos) {
        if (bufferSize - pos < 1) return pos;
        // A code point outside Latin-1 is written as '?', so encoding fails here for lack of room
        // alone, and encodedSize can be 1 for everything.
        buffer[pos] = cp < 256 ? static_cast<unsigned char>(cp) : '?';
        return pos + 1;
    }
    static int strict(uint32_t* cp, Bytes p, int, int pos) {
        *cp = p[pos];
        return pos + 1;
    }
    static int prevStrict(uint32_t* cp, Bytes p, int, int pos) {
        *cp = p[pos - 1];
        return pos - 1;
    }
    static int terminatedSize(const void* text) {
        return static_cast<int>(std::strlen(static_cast<const char*>(text)));
    }
};

struct SUTF32Traits {
    static constexpr uint32_t kId = kEncodingUTF32;
    static constexpr const char* kName = "UTF-32";
    static constexpr int kUnit = 4;
    static constexpr bool kFixed = true;
    static constexpr bool kBackward = true;
    static int maxCharSize() { return 4; }
    static int encodedSize(uint32_t) { return 4; }
    static int encode(uint32_t cp, unsigned char* buffer, int bufferSize, int pos) {
        // An unchanged position is the sign, in all the encoders, that nothing was written.
        if (bufferSize - pos < 4) return pos;
        std::memcpy(buffer + pos, &cp, 4);
        return pos + 4;
    }
    static int strict(uint32_t* cp, Bytes p, int size, int pos) {
        // Just a cut-off unit is refused, not a value. That keeps kFixed true: 10 bytes hold 2
        // characters, and the 2 bytes left over are not counted.
        if (size - pos < 4) return -1;
        std::memcpy(cp, p + pos, 4);
        return pos + 4;
    }
    static int prevStrict(uint32_t* cp, Bytes p, int, int pos) {
        if (pos < 4) return -1;
        std::memcpy(cp, p + pos - 4, 4);
        return pos - 4;
    }
    // The size is in bytes and leaves out the terminator, as in the other traits.
    static int terminatedSize(const void* text) {
        const uint32_t* t = static_cast<const uint32_t*>(text);
        int n = 0;
        while (t[n] != 0) ++n;
        return 4 * n;
    }
};

struct SUTF16Traits {
    static constexpr uint32_t kId = kEncodingUTF16;
    static constexpr const char* kName = "UTF-16";
    static constexpr int kUnit = 2;
    static constexpr bool kFixed = false;
    static constexpr bool kBackward = true;
    static int maxCharSize() { return 4; }
    static int encodedSize(uint32_t cp) {
        // 0 means that the code point cannot be written: it is a surrogate or lies beyond
        // U+10FFFF. encode relies on this to refuse it.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return cp > 0xFFFF ? 4 : 2;
    }
    static int encode(uint32_t cp, unsigned char* buffer, int bufferSize, int pos) {
        int n = encodedSize(cp);
        if (n == 0 || bufferSize - pos < n) return pos;
        char16_t units[2];
        if (n == 4) {
            // For U+1F600 the rest is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits
            // 0x200 give 0xDE00. Subtracting 0x10000 does not touch the low ten bits, so the
            // second unit can use cp itself.
            units[0] = static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            units[0] = static_cast<char16_t>(cp);
        }
        // Copies n bytes, so the second unit is left out when it was not set.
        std::memcpy(buffer + pos, units, static_cast<size_t>(n));
        return pos + n;
    }
    // Reads one unit, or two when the first is a high surrogate. 0xD83D 0xDE00 gives 0xF400 |
    // 0x200 = 0xF600, plus 0x10000 = U+1F600. A low unit in front, or a high one without its
    // partner, returns -1 and leaves *cp untouched.
    static int strict(uint32_t* cp, Bytes p, int size, int pos) {
        if (size - pos < 2) return -1;
        uint32_t u = unit16(p, pos);
        if (isLow(u)) return -1;
        if (!isHigh(u)) {
            *cp = u;
            return pos + 2;
        }
        if (size - pos < 4) return -1;
        uint32_t low = unit16(p, pos + 2);
        if (!isLow(low)) return -1;
        *cp = (((u & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
        return pos + 4;
    }
    // The mirror image of strict: the unit just before pos decides. A low surrogate needs a high
    // one before it, and a high one in last place is malformed.
    static int prevStrict(uint32_t* cp, Bytes p, int, int pos) {
        if (pos < 2) return -1;
        uint32_t u = unit16(p, pos - 2);
        if (isHigh(u)) return -1;
        if (!isLow(u)) {
            *cp = u;
            return pos - 2;
        }
        if (pos < 4) return -1;
        uint32_t high = unit16(p, pos - 4);
        if (!isHigh(high)) return -1;
        *cp = (((high & 0x3FF) << 10) | (u & 0x3FF)) + 0x10000;
        return pos - 4;
    }
    static int terminatedSize(const void* text) {
        const char16_t* t = static_cast<const char16_t*>(text);
        int n = 0;
        while (t[n] != 0) ++n;
        return 2 * n;
    }
};

struct SUTF8Traits {
    static constexpr uint32_t kId = kEncodingUTF8;
    static constexpr const char* kName = "UTF-8";
    static constexpr int kUnit = 1;
    static constexpr bool kFixed = false;
    static constexpr bool kBackward = true;
    static int maxCharSize() { return 4; }
    static int encodedSize(uint32_t cp) { return utf8EncodedSize(cp); }
    static int encode(uint32_t cp, unsigned char* buffer, int bufferSize, int pos) {
        return utf8Encode(cp, buffer, bufferSize, pos);
    }
    static int strict(uint32_t* cp, Bytes p, int size, int pos) { return utf8Decode(cp, p, size, pos); }
    // Walks back over the continuation bytes (0x80 to 0xBF) to a possible lead byte, then decodes
    // forward from there to confirm it.
    static int prevStrict(uint32_t* cp, Bytes p, int, int pos) {
        int k = pos - 1;
        while (k >= 0 && p[k] >= 0x80 && p[k] <= 0xBF) --k;
        if (k < 0) return -1;
        if (p[k] < 0x80) {
            // An ASCII byte followed by continuation bytes does not end at pos, so those bytes are
            // malformed.
            if (k != pos - 1) return -1;
            *cp = p[k];
            return k;
        }
        uint32_t c;
        // pos is passed as the size to keep the decoder from reading beyond it, and the character
        // must end exactly there. For C3 A9 A9 with pos 3 the decoder stops at 2, so the result is
        // -1. The local c keeps *cp unchanged in that case.
        if (utf8Decode(&c, p, pos, k) != pos) return -1;
        *cp = c;
        return k;
    }
    static int terminatedSize(const void* text) {
        return static_cast<int>(std::strlen(static_cast<const char*>(text)));
    }
};

// Wide characters of the C library are UTF-32 on this platform, so the code
// page may hold any code point up to U+10FFFF that its locale can write.
// glibc decodes some byte runs to values past U+10FFFF or to surrogates,
// which it then refuses to encode: those are no characters here, in either
// direction.
inline bool isCodePoint(uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

struct SCodePageTraits {
    static constexpr uint32_t kId = kEncodingCodePage;
    static constexpr const char* kName = "CodePage";
    static constexpr int kUnit = 1;
    static constexpr bool kFixed = false;
    // In some multibyte code pages, such as Shift-JIS, a trailing byte can have the value of an
    // ASCII letter, so the bytes before a place do not tell where a character starts.
    static constexpr bool kBackward = false;
    // MB_CUR_MAX depends on the current locale, so the answer can change after setlocale.
    static int maxCharSize() { return static_cast<int>(MB_CUR_MAX); }
    static int encodedSize(uint32_t cp) {
        if (!isCodePoint(cp)) return 0;
        char scratch[MB_LEN_MAX];
        // Each call starts from a fresh state, so nothing is carried from one character to the
        // next.
        std::mbstate_t state{};
        size_t n = std::wcrtomb(scratch, static_cast<wchar_t>(cp), &state);
        return n == static_cast<size_t>(-1) ? 0 : static_cast<int>(n);
    }
    static int encode(uint32_t cp, unsigned char* buffer, int bufferSize, int pos) {
        if (!isCodePoint(cp)) return pos;
        int left = bufferSize - pos;
        // wcrtomb takes no buffer size and may write up to MB_CUR_MAX bytes. With less room than
        // that, the real size is measured in a scratch buffer first.
        if (left < static_cast<int>(MB_CUR_MAX)) {
            int n = encodedSize(cp);
            if (n == 0 || n > left) return pos;
        }
        std::mbstate_t state{};
        size_t n = std::wcrtomb(reinterpret_cast<char*>(buffer + pos), static_cast<wchar_t>(cp), &state);
        return n == static_cast<size_t>(-1) ? pos : pos + static_cast<int>(n);
    }
    static int strict(uint32_t* cp, Bytes p, int size, int pos) {
        std::mbstate_t state{};
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, reinterpret_cast<const char*>(p + pos), static_cast<size_t>(size - pos), &state);
        // For a null character mbrtowc returns 0 and not the bytes it used, so the length is taken
        // from encoding 0, and is at least 1 so that a reader always moves on.
        if (n == 0) {
            int nul = encodedSize(0);
            if (nul < 1) nul = 1;
            if (size - pos < nul) return -1;
            *cp = 0;
            return pos + nul;
        }
        // -1 means an invalid sequence and -2 one that is cut off by the end of the data; both
        // count as malformed.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return -1;
        if (!isCodePoint(static_cast<uint32_t>(wc))) return -1;
        *cp = static_cast<uint32_t>(wc);
        return pos + static_cast<int>(n);
    }
    // Has to exist although it just throws: decodePreviousStrict names it for every traits class.
    [[noreturn]] static int prevStrict(uint32_t*, Bytes, int, int) { throwBackward(); }
    [[noreturn]] static void throwBackward() { throw CMethodNotImplementedError(String(), nullptr, nullptr); }
    static int terminatedSize(const void* text) {
        return static_cast<int>(std::strlen(static_cast<const char*>(text)));
    }
};

template <class T>
int TCharEncoding<T>::getMaxCharSize() const {
    return T::maxCharSize();
}

template <class T>
int TCharEncoding<T>::encode(uint32_t codePoint, void* buffer, int bufferSize, int pos) const {
    // A negative position comes back unchanged and the buffer is not touched.
    if (pos < 0) return pos;
    return T::encode(codePoint, static_cast<unsigned char*>(buffer), bufferSize, pos);
}

template <class T>
int TCharEncoding<T>::getEncodedSize(uint32_t codePoint) const {
    return T::encodedSize(codePoint);
}

template <class T>
int TCharEncoding<T>::getCharSize(const void* data, int size, int pos) const {
    // Establishes the range that strict expects. The end of the text and a malformed character
    // both give -1.
    if (pos < 0 || pos >= size) return -1;
    uint32_t cp;
    int next = T::strict(&cp, static_cast<Bytes>(data), size, pos);
    return next < 0 ? -1 : next - pos;
}

template <class T>
int TCharEncoding<T>::decodeStrict(uint32_t* codePoint, const void* data, int size, int pos) const {
    if (pos < 0 || pos >= size) return -1;
    return T::strict(codePoint, static_cast<Bytes>(data), size, pos);
}

// Tries strict at each unit from pos on, so malformed units are passed over. For the UTF-8 bytes
// FF 41 it fails at 0, reads 'A' at 1 and returns 2. The result is the place after the character;
// findCharStart tells where it begins.
template <class T>
int TCharEncoding<T>::decode(uint32_t* codePoint, const void* data, int size, int pos) const {
    if (pos < 0) pos = 0;
    Bytes p = static_cast<Bytes>(data);
    for (; pos < size; pos += T::kUnit) {
        int next = T::strict(codePoint, p, size, pos);
        if (next >= 0) return next;
    }
    return -1;
}

template <class T>
int TCharEncoding<T>::findCharStart(const void* data, int size, int pos) const {
    if (pos < 0) pos = 0;
    Bytes p = static_cast<Bytes>(data);
    uint32_t cp;
    for (; pos < size; pos += T::kUnit) {
        if (T::strict(&cp, p, size, pos) >= 0) return pos;
    }
    return -1;
}

// Must skip exactly as decode does, one unit at a time and without counting it; otherwise an index
// from here would not match the characters that decode delivers.
template <class T>
int TCharEncoding<T>::countChars(const void* data, int size, int pos) const {
    if (pos < 0) pos = 0;
    if constexpr (T::kFixed) {
        return pos >= size ? 0 : (size - pos) / T::kUnit;
    } else {
        Bytes p = static_cast<Bytes>(data);
        int count = 0;
        uint32_t cp;
        while (pos < size) {
            int next = T::strict(&cp, p, size, pos);
            if (next < 0) {
                pos += T::kUnit;
                continue;
            }
            ++count;
            pos = next;
        }
        return count;
    }
}

template <class T>
int TCharEncoding<T>::getTerminatedSize(const void* text) const {
    return T::terminatedSize(text);
}

// An index equal to the number of characters is valid and gives the place after the last one: in 8
// bytes of UTF-32, index 2 gives 8 and index 3 gives -1. In the other encodings the offset is
// where the previous character ended, so malformed bytes may still lie between it and the next
// character.
template <class T>
int TCharEncoding<T>::getCharOffset(const void* data, int size, int index) const {
    if (index < 0) return -1;
    if constexpr (T::kFixed) {
        // The comparison is made in 64 bits, so a large index cannot overflow and pass as a small
        // offset.
        return static_cast<int64_t>(index) * T::kUnit <= size ? index * T::kUnit : -1;
    } else {
        int pos = 0;
        uint32_t cp;
        for (int i = 0; i < index; ++i) {
            pos = decode(&cp, data, size, pos);
            if (pos < 0) return -1;
        }
        return pos;
    }
}

template <class T>
int TCharEncoding<T>::decodePreviousStrict(uint32_t* codePoint, const void* data, int size, int pos) const {
    // Comes before the range checks, so a code page throws even for a position at the start of the
    // text.
    if constexpr (!T::kBackward) T::throwBackward();
    if (pos > size) pos = size;
    if (pos <= 0) return -1;
    return T::prevStrict(codePoint, static_cast<Bytes>(data), size, pos);
}

// Steps back a unit at a time until a character can be read, and returns its start. For C3 A9 with
// pos 2, the try at 1 fails on the continuation byte and the one at 0 succeeds. Malformed units in
// front of pos are passed over, where decodePreviousStrict returns -1.
template <class T>
int TCharEncoding<T>::decodePrevious(uint32_t* codePoint, const void* data, int size, int pos) const {
    if constexpr (!T::kBackward) {
        T::throwBackward();
    } else {
        if (pos > size) pos = size;
        Bytes p = static_cast<Bytes>(data);
        // Only the bytes before pos take part, so the character ends at or
        // before pos.
        for (int k = pos - T::kUnit; k >= 0; k -= T::kUnit) {
            if (T::strict(codePoint, p, pos, k) >= 0) return k;
        }
        return -1;
    }
}

template <class T>
int TCharEncoding<T>::findPreviousCharStart(const void* data, int size, int pos) const {
    uint32_t cp;
    return decodePrevious(&cp, data, size, pos);
}

template <class T>
int TCharEncoding<T>::decodeRun(uint32_t* codePoints, int maxCount, int* count, const void* data, int size,
                                int pos, int* positions) const {
    *count = 0;
    if (maxCount < 1) return pos;
    for (;;) {
        // Records where the search for this character begins, which is the end of the one before.
        // Malformed bytes in between therefore belong to the later character's place.
        if (positions) positions[*count] = pos;
        int next = decode(&codePoints[*count], data, size, pos);
        // Nothing more can be read, so the place after the last character is returned; trailing
        // malformed bytes remain unread, and calling again from there delivers 0 characters.
        if (next < 0) return pos;
        if (++*count == maxCount) return next;
        pos = next;
    }
}

// Delivers the characters last to first. Here positions holds the exact start of each one, unlike
// decodeRun, and the result is the start of the last one delivered, ready to be passed as pos for
// the next block.
template <class T>
int TCharEncoding<T>::decodeRunBackward(uint32_t* codePoints, int maxCount, int* count, const void* data,
                                        int size, int pos, int* positions) const {
    if constexpr (!T::kBackward) T::throwBackward();
    *count = 0;
    if (maxCount < 1) return pos;
    do {
        int start = decodePrevious(&codePoints[*count], data, size, pos);
        if (start < 0) return pos;
        if (positions) positions[*count] = start;
        ++*count;
        pos = start;
    } while (*count < maxCount);
    return pos;
}

// The member bodies are in this source file, so other files can link to them just for the traits
// instantiated here. A new encoding needs its own line.
template class TCharEncoding<SLatin1Traits>;
template class TCharEncoding<SUTF16Traits>;
template class TCharEncoding<SUTF32Traits>;
template class TCharEncoding<SCodePageTraits>;
template class TCharEncoding<SUTF8Traits>;

namespace {
template <class C>
P<ICharEncoding> createEncoding() {
    return P<ICharEncoding>::adopt(new C());
}
}  // namespace

// The five functions differ in the maker passed as a template argument. That makes each TSingleton
// a separate type, although the interface type is the same in all of them.
ICharEncoding* getLatin1CharEncoding() {
    return TSingleton<ICharEncoding, &createEncoding<CLatin1CharEncoding>, kKeptToExit>::get();
}
ICharEncoding* getUTF16CharEncoding() {
    return TSingleton<ICharEncoding, &createEncoding<CUTF16CharEncoding>, kKeptToExit>::get();
}
ICharEncoding* getUTF32CharEncoding() {
    return TSingleton<ICharEncoding, &createEncoding<CUTF32CharEncoding>, kKeptToExit>::get();
}
ICharEncoding* getCPCharEncoding() {
    // The traits ask the C library at each call, so this one object follows a change of locale.
    return TSingleton<ICharEncoding, &createEncoding<CCPCharEncoding>, kKeptToExit>::get();
}
ICharEncoding* getUTF8CharEncoding() {
    return TSingleton<ICharEncoding, &createEncoding<CUTF8CharEncoding>, kKeptToExit>::get();
}

}  // namespace peru
