/*
 * Implements the String handle on top of reference-counted IString objects. Every constructor
 * leaves m_p holding one reference, either the one a new object starts with or one added to an
 * existing or shared object, and the destructor gives it back. Text operations forward to the
 * IString and wrap the result in a new handle, so the handle they are called on keeps its text.
 * The conversions to a given encoding go through convert, which reuses the existing object when it
 * already fits.
 */
#include "base/string/String.h"

#include "base/object/Singleton.h"
#include "base/string/CharCursor.h"
#include "base/string/StringClasses.h"
#include "base/string/UTF8.h"

namespace peru {

namespace {

// The arguments are taken by value, so a literal such as "" decays to a pointer before it reaches
// the constructor. The adopted pointer takes over the object's first reference without adding
// another.
template <class T, class... A>
P<IString> create(A... args) {
    return P<IString>::adopt(new T(args...));
}

// Byte size -1 makes it terminated, as the shared empty string must be.
P<IString> createEmptyString() { return create<CUTF8String>("", -1, 0, CString::Borrow); }
P<IString> createNullString() { return create<TNullString<unsigned char, CUTF8String>>(); }
P<IString> createNullLatin1String() { return create<TNullString<char, CLatin1String>>(); }
P<IString> createNullWCharString() { return create<TNullString<char16_t, CWCharString>>(); }
P<IString> createNullCPString() { return create<TNullString<unsigned char, CCPString>>(); }
P<IString> createNullUTF32String() { return create<TNullString<uint32_t, CUTF32String>>(); }

// Adds the reference that the new handle will later release. Without it, each handle to a shared
// string would use up a reference belonging to the singleton.
IString* own(IString* p) {
    p->addRef();
    return p;
}

// Holds the result of a conversion: the same object, a terminated copy of
// it, a null string of the target, or a re-encoded copy.
template <class Target>
String convert(const String& string, uint32_t id, IString* (*nullString)()) {
    IString* s = string.get();
    // The right encoding alone is not enough: callers pass the result to functions that read up to
    // the terminator, so unterminated text is copied first.
    if (s->hasEncoding(id)) return s->isTerminated() ? string : String(s->toTerminated());
    // Tested before the re-encoding, so absent text stays a null string of the target encoding.
    if (s->isNull()) return String(nullString());
    // create deduces its parameter types from the arguments, so the cast decides that the
    // constructor receives a const IString*.
    return String(create<Target>(static_cast<const IString*>(s)));
}

}  // namespace

// Never released: destructors of static objects still make strings at exit.
IString* getEmptyString() { return TSingleton<IString, &createEmptyString, kKeptToExit>::get(); }
IString* getNullString() { return TSingleton<IString, &createNullString, kKeptToExit>::get(); }
IString* getNullLatin1String() { return TSingleton<IString, &createNullLatin1String, kKeptToExit>::get(); }
IString* getNullWCharString() { return TSingleton<IString, &createNullWCharString, kKeptToExit>::get(); }
IString* getNullCPString() { return TSingleton<IString, &createNullCPString, kKeptToExit>::get(); }
IString* getNullUTF32String() { return TSingleton<IString, &createNullUTF32String, kKeptToExit>::get(); }

namespace detail {
// The four functions from here on return a pointer that carries one reference for the caller, who
// must store it in a handle or adopt it; calling own on it as well would leak the object.
IString* newBorrowedLatin1(const char* text) { return new CLatin1String(text, -1, CString::Borrow); }
IString* newBorrowedUTF16(const char16_t* text) { return new CWCharString(text, -1, -1, CString::Borrow); }
IString* newCopiedLatin1(const char* text, int32_t length) {
    return text ? new CLatin1String(text, length, CString::Copy) : own(getNullLatin1String());
}
IString* newCopiedUTF16(const char16_t* text, int32_t length) {
    if (!text) return own(getNullWCharString());
    // Handled apart from the line below, which turns units into bytes: 5 units become 10 bytes,
    // but -1 would become -2 instead of the "up to the terminator" mark.
    if (length < 0) return new CWCharString(text, -1, -1, CString::Copy);
    return new CWCharString(text, 2 * length, -1, CString::Copy);
}
}  // namespace detail

String::String() : m_p(own(getEmptyString())) {}
String::String(SNullTag) : m_p(own(getNullString())) {}
String::String(std::nullptr_t) : m_p(own(getNullString())) {}
String::String(const char* latin1, int32_t length) : m_p(detail::newCopiedLatin1(latin1, length)) {}
String::String(const char16_t* utf16, int32_t length) : m_p(detail::newCopiedUTF16(utf16, length)) {}
// The caller keeps its own reference, since the handle adds another. The constructor from
// P<IString>&& instead detaches the pointer and takes its reference over, leaving the count as it
// was.
String::String(IString* object) : m_p(own(object ? object : getNullString())) {}
String::String(const P<IString>& object) : String(object.get()) {}
String::String(P<IString>&& taken) : m_p(taken ? taken.detach() : own(getNullString())) {}

// The new object gains its reference before the old one loses its own. When a handle with the sole
// reference is assigned to itself, the count goes from 1 to 2 and back; releasing first would
// destroy the object still being assigned.
String& String::operator=(const String& other) noexcept {
    IString* p = other.m_p;
    p->addRef();
    IString* old = m_p;
    m_p = p;
    old->release();
    return *this;
}

// The object is new but the characters are not copied, so the text must outlive every string that
// shares it.
String String::literal(const char* latin1) {
    return latin1 ? String(P<IString>::adopt(detail::newBorrowedLatin1(latin1))) : String(null);
}
String String::literal(const char16_t* utf16) {
    return utf16 ? String(P<IString>::adopt(detail::newBorrowedUTF16(utf16))) : String(getNullWCharString());
}
String String::copyOf(const char* latin1) { return String(latin1, -1); }
String String::copyOf(const char16_t* utf16) { return String(utf16, -1); }
String String::copyOf(const uint32_t* utf32) { return fromUTF32(utf32, -1); }

String String::fromUTF8(const char* text, int32_t byteLength) {
    if (!text) return String(null);
    return String(create<CUTF8String>(text, byteLength, -1, CString::Copy));
}

String String::fromUTF32(const uint32_t* text, int32_t length) {
    if (!text) return String(getNullUTF32String());
    return String(create<CUTF32String>(text, length, CString::Copy));
}

String String::fromCodePage(const char* text, int32_t byteLength) {
    if (!text) return String(getNullCPString());
    return String(create<CCPString>(text, byteLength, -1, CString::Copy));
}

// Ownership of the buffer passes to the string, so the caller must not free it afterwards. The
// length comes from the terminator, which must therefore be in place.
String String::fromWCharBuffer(char16_t* buffer) {
    return String(create<CWCharString>(static_cast<const char16_t*>(buffer), -1, -1, CString::Adopt));
}

String String::operator+(const String& other) const { return String(m_p->concat(other.m_p)); }
// A null pointer counts as empty text here and in the other pointer overloads below, so appending
// it adds nothing and replacing with it deletes the matches.
String String::operator+(const char* latin1) const { return String(m_p->concat(latin1 ? latin1 : "")); }
String String::operator+(const char16_t* utf16) const { return String(m_p->concat(utf16 ? utf16 : u"")); }
String operator+(const char* latin1, const String& string) { return String(string->prepend(latin1 ? latin1 : "")); }
String operator+(const char16_t* utf16, const String& string) { return String(string->prepend(utf16 ? utf16 : u"")); }

String String::replace(const String& what, const String& with) const { return String(m_p->replace(what.m_p, with.m_p)); }
String String::replace(const char* what, const char* with) const {
    return String(m_p->replace(what ? what : "", with ? with : ""));
}
String String::replace(const char16_t* what, const char16_t* with) const {
    return String(m_p->replace(what ? what : u"", with ? with : u""));
}
String String::substring(int32_t begin, int32_t end) const { return String(m_p->substring(begin, end)); }
String String::substring(const SStringPos& begin, const SStringPos& end) const {
    return String(m_p->substring(begin, end));
}
String String::replaceRange(const SStringPos& at, int32_t count, const String& text) const {
    return String(m_p->replaceRange(at, count, text.m_p));
}
String String::replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const {
    return String(m_p->replaceRange(at, count, text ? text : u""));
}
String String::toTerminated() const { return String(m_p->toTerminated()); }
String String::toLowerCase() const { return String(m_p->toLowerCase()); }
String String::toUpperCase() const { return String(m_p->toUpperCase()); }

String toWCharString(String string) { return convert<CWCharString>(string, kEncodingUTF16, &getNullWCharString); }
String toCPString(String string) { return convert<CCPString>(string, kEncodingCodePage, &getNullCPString); }
// The general null string is built on CUTF8String, so it also serves as the null result for UTF-8.
String toUTF8String(String string) { return convert<CUTF8String>(string, kEncodingUTF8, &getNullString); }

std::string toStdString(const String& string) {
    std::string out;
    // Only a starting estimate: a Latin-1 "é" takes one byte in the source and two in UTF-8, and
    // the string grows when needed.
    out.reserve(static_cast<size_t>(string->getByteSize()));
    CCharCursor cursor(string.get());
    while (cursor.next()) appendUTF8(out, cursor.get());
    return out;
}

std::u16string toU16String(const String& string) {
    // This handle keeps the converted object alive while its data is copied. Converting first also
    // makes the byte size below count two bytes per unit, so 10 bytes give 5 units.
    String utf16 = toWCharString(string);
    return std::u16string(static_cast<const char16_t*>(utf16->getData()),
                          static_cast<size_t>(utf16->getByteSize() / 2));
}

}  // namespace peru
