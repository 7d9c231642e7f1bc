#include "base/string/String.h"

#include <cstring>
#include <string>

#include "base/object/Singleton.h"
#include "base/string/StringClasses.h"

namespace peru {

namespace {

using CNullUTF8String = TNullString<unsigned char, CUTF8String>;
using CNullLatin1String = TNullString<char, CLatin1String>;

P<IString> createEmptyString() {
    return P<IString>::adopt(new CUTF8String("", 0, CString::EStorage::Borrow));
}
P<IString> createNullString() { return P<IString>::adopt(new CNullUTF8String()); }
P<IString> createNullLatin1String() { return P<IString>::adopt(new CNullLatin1String()); }

IString* own(IString* p) {
    p->addRef();
    return p;
}

// Appends the text of one string as UTF-8.
void appendUTF8(std::string& out, const IString* s) {
    const char* data = static_cast<const char*>(s->getData());
    int32_t size = s->getByteSize();
    if (s->hasEncoding(kEncodingUTF8)) {
        out.append(data, static_cast<size_t>(size));
        return;
    }
    // Latin-1: each byte is the code point of the same value.
    for (int32_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

}  // namespace

IString* getEmptyString() { return TSingleton<IString, &createEmptyString>::get(); }
IString* getNullString() { return TSingleton<IString, &createNullString>::get(); }
IString* getNullLatin1String() { return TSingleton<IString, &createNullLatin1String>::get(); }

String::String() : m_p(own(getEmptyString())) {}
String::String(SNullTag) : m_p(own(getNullString())) {}
String::String(const char* latin1)
    : m_p(latin1 ? new CLatin1String(latin1, -1, CString::EStorage::Borrow) : own(getNullString())) {}
String::String(const char* latin1, int32_t length)
    : m_p(latin1 ? new CLatin1String(latin1, length, CString::EStorage::Copy)
                 : own(getNullLatin1String())) {}
String::String(IString* object) : m_p(own(object ? object : getNullString())) {}
String::String(const P<IString>& object) : String(object.get()) {}
String::String(P<IString>&& taken) : m_p(taken ? taken.detach() : own(getNullString())) {}

String& String::operator=(const String& other) noexcept {
    IString* p = other.m_p;
    p->addRef();
    IString* old = m_p;
    m_p = p;
    old->release();
    return *this;
}

String String::copyOf(const char* latin1) { return String(latin1, -1); }

String String::fromUTF8(const char* text, int32_t byteLength) {
    if (!text) return String(null);
    return String(P<IString>::adopt(new CUTF8String(text, byteLength, CString::EStorage::Copy)));
}

String String::operator+(const String& other) const {
    if (other->isEmpty()) return *this;
    if (m_p->isEmpty()) return other;
    std::string text;
    appendUTF8(text, m_p);
    appendUTF8(text, other.m_p);
    return fromUTF8(text);
}

String String::operator+(const char* latin1) const { return *this + String(latin1); }

String operator+(const char* latin1, const String& string) { return String(latin1) + string; }

std::string toStdString(const String& string) {
    std::string text;
    appendUTF8(text, string.get());
    return text;
}

}  // namespace peru
