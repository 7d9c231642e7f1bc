// The immutable string interface behind every String handle. One
// implementation (CString) serves every encoding; characters are code points.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Comparable.h"
#include "base/object/Pointer.h"
#include "base/string/ICharEncoding.h"
#include "base/string/StringPos.h"

namespace peru {

// Text arguments come in three kinds, in this order wherever all three exist:
// UTF-16 (const char16_t*, zero-terminated), 8-bit (const char*,
// zero-terminated, read as Latin-1) and string (IString*, never null). Every
// place argument has a position form and an index form; index -1 is the
// position (-1, -1). Results that are strings carry one new reference.
class IString : public virtual IComparable, public virtual IBase {
public:
    // Positions and characters.
    virtual SStringPos positionAt(int32_t index) const = 0;
    virtual SStringPos movePosition(const SStringPos& pos, int32_t count) const = 0;
    virtual bool canMoveBackward() const = 0;
    virtual uint32_t nextChar(SStringPos& pos) const = 0;
    virtual uint32_t previousChar(SStringPos& pos) const = 0;
    virtual uint32_t at(int32_t index) const = 0;
    virtual uint32_t at(const SStringPos& pos) const = 0;
    virtual uint32_t charAt(int32_t index) const = 0;
    virtual uint32_t charAt(const SStringPos& pos) const = 0;
    virtual int32_t hashCode() const = 0;

    // Comparison.
    virtual bool startsWith(const char16_t* text, const SStringPos& pos) const = 0;
    virtual bool startsWith(const char16_t* text, int32_t index) const = 0;
    virtual bool startsWith(const char* text, const SStringPos& pos) const = 0;
    virtual bool startsWith(const char* text, int32_t index) const = 0;
    virtual bool startsWith(const IString* text, const SStringPos& pos) const = 0;
    virtual bool startsWith(const IString* text, int32_t index) const = 0;

    // Derivation.
    virtual P<IString> substring(const SStringPos& begin, const SStringPos& end) const = 0;
    virtual P<IString> substring(int32_t begin, int32_t end) const = 0;
    virtual P<IString> concat(const char16_t* text) const = 0;
    virtual P<IString> concat(const char* text) const = 0;
    virtual P<IString> concat(const IString* text) const = 0;
    virtual P<IString> prepend(const char16_t* text) const = 0;
    virtual P<IString> prepend(const char* text) const = 0;
    virtual P<IString> prepend(const IString* text) const = 0;
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const char16_t* text) const = 0;
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const char* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const char* text) const = 0;
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const IString* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const IString* text) const = 0;
    // Every occurrence, left to right without overlap; the receiver itself
    // when there is none or the searched text is empty.
    virtual P<IString> replace(const char16_t* what, const char16_t* with) const = 0;
    virtual P<IString> replace(const char* what, const char* with) const = 0;
    virtual P<IString> replace(const IString* what, const IString* with) const = 0;
    virtual P<IString> replace(uint32_t what, uint32_t with) const = 0;
    virtual P<IString> toLowerCase() const = 0;
    virtual P<IString> toUpperCase() const = 0;

    // Properties.
    virtual bool isNull() const = 0;
    virtual uint32_t getEncodingId() const = 0;
    virtual bool hasEncoding(uint32_t id) const = 0;
    virtual P<ICharEncoding> getEncoding() const = 0;
    virtual int32_t getLength() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isTerminated() const = 0;
    virtual P<IString> toTerminated() const = 0;
    virtual const void* getData() const = 0;
    virtual int32_t getByteSize() const = 0;

    // The encoding without a new reference; the string keeps it alive.
    virtual const ICharEncoding* getEncodingObject() const = 0;
};

}  // namespace peru
