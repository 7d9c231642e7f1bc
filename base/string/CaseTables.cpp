/*
 * Unpacks the built-in run-length streams into lookup tables that give, for a code point, the
 * signed distance to its lower or upper case form. Loading decodes three streams, checks the page
 * numbers, widens the distances and then builds two arrays of page pointers. Both arrays point
 * into one shared block of pages, so they are valid just as long as that block. The limit is set
 * last, because the lookups test it before touching a pointer; while it is 0 they return the code
 * point unchanged.
 */
#include "base/string/CaseTables.h"

#include <cstdlib>
#include <new>

namespace peru {

namespace {
#include "base/string/CaseTablesData.inc"
}  // namespace

// constinit guarantees that no initializer runs at startup; one that ran after loadCaseTables
// would reset the loaded tables.
constinit SUnicodeCaseTables g_unicodeCaseTables;

void* decodeRuns(const unsigned char* stream, int streamSize, int width, int valueCount) {
    if ((width != 1 && width != 2) || valueCount < 0 || streamSize < 0) return nullptr;
    // The spare value also keeps the request above zero bytes, so a null result means lack of
    // memory even when valueCount is 0.
    unsigned char* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(valueCount) + 1, width));
    if (!block) throw std::bad_alloc();
    int out = 0;
    int at = 0;
    while (at < streamSize) {
        if (out >= valueCount) break;
        unsigned char b = stream[at];
        int run;
        // A byte below 0x80 is no prefix but already the first byte of the value, so at stays
        // where it is.
        if (b < 0x80) {
            run = 1;
        } else if (b >= 0xC0) {
            // A one-byte prefix gives 1 to 64 repeats: 0xC4 means 5.
            run = (b & 0x3F) + 1;
            at += 1;
        } else {
            if (at + 1 >= streamSize) break;
            // A two-byte prefix carries on at 65 repeats: 0x81 0x02 gives 258 + 65 = 323.
            run = (((b & 0x3F) << 8) | stream[at + 1]) + 65;
            at += 2;
        }
        if (at + width > streamSize || run > valueCount - out) break;
        unsigned value = width == 1 ? stream[at] : (static_cast<unsigned>(stream[at]) << 8) | stream[at + 1];
        at += width;
        for (int i = 0; i < run; ++i, ++out) {
            if (width == 1) {
                block[out] = static_cast<unsigned char>(value);
            } else {
                reinterpret_cast<uint16_t*>(block)[out] = static_cast<uint16_t>(value);
            }
        }
    }
    // Every early break ends up here. A prefix with its value cut off may leave at equal to
    // streamSize, but then out is still short, so both tests are needed.
    if (at < streamSize || out != valueCount) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void SUnicodeCaseTables::clear() {
    nLimit = 0;
    std::free(pDeltaPages);
    delete[] ppLowerPages;
    delete[] ppUpperPages;
    pDeltaPages = nullptr;
    ppLowerPages = nullptr;
    ppUpperPages = nullptr;
}

bool SUnicodeCaseTables::load(const SStreams& s) {
    clear();
    int deltaCount = s.nDeltaPageCount * kPageSize;
    void* deltas = decodeRuns(s.pDeltaPages, s.nDeltaPagesSize, 2, deltaCount);
    void* lower = decodeRuns(s.pLowerPageNumbers, s.nLowerPageNumbersSize, 1, kPageCount);
    void* upper = decodeRuns(s.pUpperPageNumbers, s.nUpperPageNumbersSize, 1, kPageCount);
    bool ok = deltas && lower && upper;
    // A page number beyond the stored pages would point outside the block.
    for (int i = 0; ok && i < kPageCount; ++i) {
        ok = static_cast<unsigned char*>(lower)[i] < s.nDeltaPageCount &&
             static_cast<unsigned char*>(upper)[i] < s.nDeltaPageCount;
    }
    if (!ok) {
        std::free(deltas);
        std::free(lower);
        std::free(upper);
        return false;
    }
    pDeltaPages = static_cast<int16_t*>(deltas);
    uint16_t* raw = static_cast<uint16_t*>(deltas);
    for (int i = 0; i < deltaCount; ++i) {
        // 15-bit values: drop the top bit, sign-extend from bit 14.
        unsigned v = raw[i] & 0x7FFF;
        // For example 0x7FE0 has bit 14 set and becomes 32736 - 32768 = -32, the step from 'a' to
        // 'A'.
        pDeltaPages[i] = static_cast<int16_t>((v & 0x4000) ? static_cast<int>(v) - 0x8000 : static_cast<int>(v));
    }
    try {
        ppLowerPages = new const int16_t*[kPageCount];
        ppUpperPages = new const int16_t*[kPageCount];
    } catch (...) {
        // The page numbers are not members yet, so clear() would miss them; it does free the delta
        // block and the first pointer array if that was made.
        std::free(lower);
        std::free(upper);
        clear();
        throw;
    }
    for (int i = 0; i < kPageCount; ++i) {
        ppLowerPages[i] = pDeltaPages + static_cast<unsigned char*>(lower)[i] * kPageSize;
        ppUpperPages[i] = pDeltaPages + static_cast<unsigned char*>(upper)[i] * kPageSize;
    }
    std::free(lower);
    std::free(upper);
    nLimit = kLimit;
    return true;
}

namespace {

// Runs before the ordinary static constructors of every other file, so that
// no string code can see unloaded tables; the matching destructor runs after
// theirs.
__attribute__((constructor(101))) void loadCaseTables() {
    g_unicodeCaseTables.load({kDeltaPages, static_cast<int>(sizeof kDeltaPages), kCaseDeltaPageCount,
                              kLowerPageNumbers, static_cast<int>(sizeof kLowerPageNumbers),
                              kUpperPageNumbers, static_cast<int>(sizeof kUpperPageNumbers)});
}

__attribute__((destructor(101))) void clearCaseTables() { g_unicodeCaseTables.clear(); }

}  // namespace

}  // namespace peru
