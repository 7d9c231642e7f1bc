// UTF-8 without an encoding object, for code that works on raw bytes.
#pragma once

#include <cstdint>
#include <string>

namespace peru {

// Writes the code point at buffer[pos]; answers the position after it, or pos
// when it does not fit or lies above U+10FFFF.
int utf8Encode(uint32_t codePoint, void* buffer, int bufferSize, int pos);
// Decodes the sequence that starts exactly at pos; -1 when it is not a valid,
// shortest-form sequence ending within size (surrogates are accepted).
int utf8Decode(uint32_t* codePoint, const void* data, int size, int pos);
// Length of a sequence by its lead byte; -1 for trailing and invalid bytes.
int utf8SequenceLength(unsigned char leadByte);
// Bytes the code point takes in UTF-8; 0 above U+10FFFF.
int utf8EncodedSize(uint32_t codePoint);
// Appends the code point; surrogates and values above U+10FFFF become U+FFFD,
// so the text stays valid UTF-8.
void appendUTF8(std::string& out, uint32_t codePoint);

}  // namespace peru
