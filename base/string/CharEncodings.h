// The five character encodings: Latin-1, UTF-16, UTF-32, the C library's
// multibyte code page and UTF-8. Each is stateless; the shared instances come
// from the accessors in ICharEncoding.h.
#pragma once

#include "base/object/Base.h"
#include "base/string/ICharEncoding.h"

namespace peru {

// The shared algorithms (skipping decode, counting, runs) over the strict
// primitives of Traits; Traits::kUnit is the step by which invalid input is
// skipped.
template <class Traits>
class TCharEncoding : public CObject, public virtual ICharEncoding {
public:
    uint32_t getId() const override { return Traits::kId; }
    const char* getName() const override { return Traits::kName; }
    int getMaxCharSize() const override;
    int encode(uint32_t codePoint, void* buffer, int bufferSize, int pos) const override;
    int getEncodedSize(uint32_t codePoint) const override;
    int getCharSize(const void* data, int size, int pos) const override;
    int countChars(const void* data, int size, int pos) const override;
    int getTerminatedSize(const void* text) const override;
    int getCharOffset(const void* data, int size, int index) const override;
    int findCharStart(const void* data, int size, int pos) const override;
    int decodeStrict(uint32_t* codePoint, const void* data, int size, int pos) const override;
    int decode(uint32_t* codePoint, const void* data, int size, int pos) const override;
    bool canDecodeBackward() const override { return Traits::kBackward; }
    int findPreviousCharStart(const void* data, int size, int pos) const override;
    int decodePreviousStrict(uint32_t* codePoint, const void* data, int size, int pos) const override;
    int decodePrevious(uint32_t* codePoint, const void* data, int size, int pos) const override;
    int decodeRun(uint32_t* codePoints, int maxCount, int* count, const void* data, int size, int pos,
                  int* positions) const override;
    int decodeRunBackward(uint32_t* codePoints, int maxCount, int* count, const void* data, int size,
                          int pos, int* positions) const override;
};

struct SLatin1Traits;
struct SUTF16Traits;
struct SUTF32Traits;
struct SCodePageTraits;
struct SUTF8Traits;

class CLatin1CharEncoding final : public TCharEncoding<SLatin1Traits> {};
class CUTF16CharEncoding final : public TCharEncoding<SUTF16Traits> {};
class CUTF32CharEncoding final : public TCharEncoding<SUTF32Traits> {};
// Follows the process's LC_CTYPE at the moment of each call; cannot decode
// backward (the backward operations raise CMethodNotImplementedError).
class CCPCharEncoding final : public TCharEncoding<SCodePageTraits> {};
class CUTF8CharEncoding final : public TCharEncoding<SUTF8Traits> {};

}  // namespace peru
