#include "base/string/StringClasses.h"

#include <cstring>

namespace peru {

namespace {

int32_t countUTF8(const unsigned char* p, int32_t n) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

CString::CString(uint32_t encodingId, const void* data, int32_t byteSize, int32_t length,
                 EStorage storage, bool terminated, int unitSize)
    : m_pData(static_cast<const unsigned char*>(data)),
      m_nByteSize(byteSize),
      m_nLength(length),
      m_nEncodingId(encodingId),
      m_bTerminated(terminated) {
    if (storage == EStorage::Copy) {
        m_owned.reset(new unsigned char[static_cast<size_t>(byteSize) + unitSize]());
        if (byteSize > 0) std::memcpy(m_owned.get(), data, static_cast<size_t>(byteSize));
        m_pData = m_owned.get();
        m_bTerminated = true;
    }
}

CLatin1String::CLatin1String(const char* text, int32_t length, EStorage storage)
    : CString(kEncodingLatin1, text,
              length < 0 ? static_cast<int32_t>(std::strlen(text)) : length,
              length < 0 ? static_cast<int32_t>(std::strlen(text)) : length, storage,
              length < 0, 1) {}

CUTF8String::CUTF8String(const char* text, int32_t byteLength, EStorage storage)
    : CString(kEncodingUTF8, text,
              byteLength < 0 ? static_cast<int32_t>(std::strlen(text)) : byteLength,
              countUTF8(reinterpret_cast<const unsigned char*>(text),
                        byteLength < 0 ? static_cast<int32_t>(std::strlen(text)) : byteLength),
              storage, byteLength < 0, 1) {}

}  // namespace peru
