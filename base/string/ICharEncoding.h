// The interface through which string code reads and writes encoded text: one
// stateless object per encoding, shared by the whole process.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/string/EncodingIds.h"

namespace peru {

// Positions are byte offsets into `data` (size bytes, terminator excluded);
// -1 means none. No operation reads outside data[0, size) (getTerminatedSize
// reads up to the terminator) and encode never writes outside
// buffer[pos, bufferSize).
class ICharEncoding : public virtual IBase {
public:
    virtual uint32_t getId() const = 0;
    virtual const char* getName() const = 0;
    virtual int getMaxCharSize() const = 0;
    // Position after the written character; pos when it does not fit or
    // cannot be encoded.
    virtual int encode(uint32_t codePoint, void* buffer, int bufferSize, int pos) const = 0;
    // Bytes the code point needs; 0 when it cannot be encoded.
    virtual int getEncodedSize(uint32_t codePoint) const = 0;
    virtual int getCharSize(const void* data, int size, int pos) const = 0;
    // Valid characters in [pos, size); invalid bytes are skipped.
    virtual int countChars(const void* data, int size, int pos) const = 0;
    virtual int getTerminatedSize(const void* text) const = 0;
    virtual int getCharOffset(const void* data, int size, int index) const = 0;
    virtual int findCharStart(const void* data, int size, int pos) const = 0;
    virtual int decodeStrict(uint32_t* codePoint, const void* data, int size, int pos) const = 0;
    // As decodeStrict, skipping invalid bytes before the character.
    virtual int decode(uint32_t* codePoint, const void* data, int size, int pos) const = 0;
    virtual bool canDecodeBackward() const = 0;
    virtual int findPreviousCharStart(const void* data, int size, int pos) const = 0;
    virtual int decodePreviousStrict(uint32_t* codePoint, const void* data, int size, int pos) const = 0;
    virtual int decodePrevious(uint32_t* codePoint, const void* data, int size, int pos) const = 0;
    // Up to maxCount characters; positions (optional) receives the offset
    // where each one starts. Answers the offset after the last one.
    virtual int decodeRun(uint32_t* codePoints, int maxCount, int* count, const void* data, int size,
                          int pos, int* positions) const = 0;
    // Backward counterpart; answers the start of the last character decoded.
    virtual int decodeRunBackward(uint32_t* codePoints, int maxCount, int* count, const void* data,
                                  int size, int pos, int* positions) const = 0;
};

// The shared instances; they live until process exit.
ICharEncoding* getLatin1CharEncoding();
ICharEncoding* getUTF16CharEncoding();
ICharEncoding* getUTF32CharEncoding();
ICharEncoding* getCPCharEncoding();
ICharEncoding* getUTF8CharEncoding();

}  // namespace peru
