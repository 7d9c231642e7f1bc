// Simple one-to-one case mapping of Unicode 4.0 (U+0000 to U+2FA1D), kept as
// run-length coded delta pages and decoded before any other code runs.
#pragma once

#include <cstdint>

namespace peru {

struct SUnicodeCaseTables {
    static constexpr int32_t kLimit = 0x2FA1E;
    static constexpr int32_t kPageSize = 512;
    static constexpr int32_t kPageCount = (kLimit + kPageSize - 1) / kPageSize;

    // The three run-length streams of the stored form.
    struct SStreams {
        const unsigned char* pDeltaPages;
        int nDeltaPagesSize;
        int nDeltaPageCount;
        const unsigned char* pLowerPageNumbers;
        int nLowerPageNumbersSize;
        const unsigned char* pUpperPageNumbers;
        int nUpperPageNumbersSize;
    };

    int32_t nLimit = 0;
    int16_t* pDeltaPages = nullptr;
    const int16_t** ppLowerPages = nullptr;
    const int16_t** ppUpperPages = nullptr;

    // Clears first; on failure the tables stay empty and map nothing.
    bool load(const SStreams& streams);
    void clear();
};

// The process-wide tables, loaded from the built-in streams.
extern SUnicodeCaseTables g_unicodeCaseTables;

// Run-length decoding: valueCount values of width 1 or 2 bytes (big-endian in
// the stream), or null when the stream does not hold exactly that many. The
// block has one spare zero value at the end; free it with std::free.
void* decodeRuns(const unsigned char* stream, int streamSize, int width, int valueCount);

inline uint32_t toLowerCodePoint(int32_t c) {
    const SUnicodeCaseTables& t = g_unicodeCaseTables;
    if (c < 0 || c >= t.nLimit) return static_cast<uint32_t>(c);
    return static_cast<uint32_t>(c + t.ppLowerPages[c >> 9][c & 0x1FF]);
}

inline uint32_t toUpperCodePoint(int32_t c) {
    const SUnicodeCaseTables& t = g_unicodeCaseTables;
    if (c < 0 || c >= t.nLimit) return static_cast<uint32_t>(c);
    return static_cast<uint32_t>(c + t.ppUpperPages[c >> 9][c & 0x1FF]);
}

// Unsigned forms for code points as strings deliver them.
inline uint32_t toLowerCodePoint(uint32_t c) {
    return c >= static_cast<uint32_t>(SUnicodeCaseTables::kLimit) ? c : toLowerCodePoint(static_cast<int32_t>(c));
}
inline uint32_t toUpperCodePoint(uint32_t c) {
    return c >= static_cast<uint32_t>(SUnicodeCaseTables::kLimit) ? c : toUpperCodePoint(static_cast<int32_t>(c));
}

}  // namespace peru
