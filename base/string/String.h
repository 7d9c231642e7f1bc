// The String handle: one strong reference to an immutable IString, never null.
// Absent text is a shared null string, empty text the shared empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "base/object/Pointer.h"
#include "base/string/IString.h"

namespace peru {

struct SNullTag {
    explicit constexpr SNullTag() = default;
};
// Selects the constructor that yields the shared null string.
inline constexpr SNullTag null{};

IString* getEmptyString();
IString* getNullString();
IString* getNullLatin1String();
IString* getNullWCharString();
IString* getNullCPString();
IString* getNullUTF32String();

namespace detail {
template <class T, class C>
inline constexpr bool isTextPointer = std::is_same_v<T, const C*> || std::is_same_v<T, C*>;
IString* newBorrowedLatin1(const char* text);
IString* newBorrowedUTF16(const char16_t* text);
IString* newCopiedLatin1(const char* text, int32_t length);
IString* newCopiedUTF16(const char16_t* text, int32_t length);
// Units before the first terminator, at most n.
template <class C>
constexpr int32_t boundedLength(const C* text, size_t n) {
    size_t i = 0;
    while (i < n && text[i] != C()) ++i;
    return static_cast<int32_t>(i);
}
}  // namespace detail

class String {
public:
    String();                      // the shared empty string
    String(SNullTag);              // the shared null string
    String(std::nullptr_t);        // the shared null string
    // Arrays (literals among them) are copied up to the terminator, but never
    // past the array: a const array is not necessarily static, nor terminated.
    // String::literal borrows text that is known to be static.
    template <size_t N>
    String(const char (&text)[N]) : m_p(detail::newCopiedLatin1(text, detail::boundedLength(text, N))) {}
    template <size_t N>
    String(const char16_t (&text)[N]) : m_p(detail::newCopiedUTF16(text, detail::boundedLength(text, N))) {}
    // Any other text is copied (Latin-1 or UTF-16, up to the terminator); a
    // null pointer gives a null string.
    template <class T, std::enable_if_t<detail::isTextPointer<T, char>, int> = 0>
    String(T latin1) : m_p(latin1 ? detail::newCopiedLatin1(latin1, -1) : own(getNullString())) {}
    template <class T, std::enable_if_t<detail::isTextPointer<T, char16_t>, int> = 0>
    String(T utf16) : m_p(detail::newCopiedUTF16(utf16, -1)) {}
    // Copies length bytes or UTF-16 units (-1: up to the terminator).
    String(const char* latin1, int32_t length);
    String(const char16_t* utf16, int32_t length);
    String(IString* object);
    String(const P<IString>& object);
    String(P<IString>&& taken);
    template <class U, std::enable_if_t<std::is_convertible_v<U*, IString*>, int> = 0>
    String(P<U>&& taken) : String(P<IString>(std::move(taken))) {}
    String(const String& other) noexcept : m_p(other.m_p) { m_p->addRef(); }
    ~String() { m_p->release(); }
    String& operator=(const String& other) noexcept;

    // Borrows static text that is not a literal (it must outlive every object
    // made from it and never change).
    static String literal(const char* latin1);
    static String literal(const char16_t* utf16);
    static String copyOf(const char* latin1);
    static String copyOf(const char16_t* utf16);
    static String copyOf(const uint32_t* utf32);
    static String fromUTF8(const char* text, int32_t byteLength = -1);
    static String fromUTF8(const std::string& text) {
        return fromUTF8(text.data(), static_cast<int32_t>(text.size()));
    }
    static String fromUTF32(const uint32_t* text, int32_t length = -1);
    // Text in the multibyte encoding of the process's LC_CTYPE.
    static String fromCodePage(const char* text, int32_t byteLength = -1);
    // Adopts a terminated buffer from allocateStringBuffer; must not be null.
    static String fromWCharBuffer(char16_t* buffer);

    IString* operator->() const noexcept { return m_p; }
    IString* get() const noexcept { return m_p; }

    String operator+(const String& other) const;
    String operator+(const char* latin1) const;
    String operator+(const char16_t* utf16) const;
    String& operator+=(const String& other) { return *this = *this + other; }
    String& operator+=(const char* latin1) { return *this = *this + latin1; }
    String& operator+=(const char16_t* utf16) { return *this = *this + utf16; }

    String replace(const String& what, const String& with) const;
    String replace(const char* what, const char* with) const;
    String replace(const char16_t* what, const char16_t* with) const;
    // Character indexes, end exclusive, -1 = to the end.
    String substring(int32_t begin, int32_t end) const;
    String substring(const SStringPos& begin, const SStringPos& end) const;
    String replaceRange(const SStringPos& at, int32_t count, const String& text) const;
    String replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const;
    String toTerminated() const;
    String toLowerCase() const;
    String toUpperCase() const;
    uint32_t charAt(const SStringPos& pos) const { return m_p->charAt(pos); }
    bool startsWith(const char* latin1, const SStringPos& pos = {0, 0}) const { return m_p->startsWith(latin1, pos); }

private:
    static IString* own(IString* p) {
        p->addRef();
        return p;
    }

    IString* m_p;
};

String operator+(const char* latin1, const String& string);
String operator+(const char16_t* utf16, const String& string);

// Terminated text of one encoding, for the operating system and the C
// library: the same object when it already is such text.
String toWCharString(String string);  // UTF-16 (char16_t)
String toCPString(String string);     // the LC_CTYPE multibyte encoding
String toUTF8String(String string);

// The text as UTF-8 or UTF-16 bytes, for the operating system and tests.
std::string toStdString(const String& string);
std::u16string toU16String(const String& string);

}  // namespace peru
