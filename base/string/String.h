// The String handle: one strong reference to an immutable IString, never null.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Pointer.h"
#include "base/string/IString.h"

namespace peru {

struct SNullTag {
    explicit constexpr SNullTag() = default;
};
// Selects the constructor that yields the shared null string.
inline constexpr SNullTag null{};

class String {
public:
    String();                      // the shared empty string
    String(SNullTag);              // the shared null string
    String(const char* latin1);    // borrows the text: literals and other static text
    String(const char* latin1, int32_t length);  // copies; -1 = up to the terminator
    String(IString* object);
    String(const P<IString>& object);
    String(P<IString>&& taken);
    String(const String& other) noexcept : m_p(other.m_p) { m_p->addRef(); }
    ~String() { m_p->release(); }
    String& operator=(const String& other) noexcept;

    static String copyOf(const char* latin1);
    static String fromUTF8(const char* text, int32_t byteLength = -1);
    static String fromUTF8(const std::string& text) {
        return fromUTF8(text.data(), static_cast<int32_t>(text.size()));
    }

    IString* operator->() const noexcept { return m_p; }
    IString* get() const noexcept { return m_p; }

    String operator+(const String& other) const;
    String operator+(const char* latin1) const;
    String& operator+=(const String& other) { return *this = *this + other; }
    String& operator+=(const char* latin1) { return *this = *this + latin1; }

private:
    IString* m_p;
};

String operator+(const char* latin1, const String& string);

// The text as UTF-8 bytes, for handing to the operating system and tests.
std::string toStdString(const String& string);

IString* getEmptyString();
IString* getNullString();
IString* getNullLatin1String();

}  // namespace peru
