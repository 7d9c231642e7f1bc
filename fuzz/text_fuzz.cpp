// Character encodings with case mapping and searches. The first byte picks how the text
// is made (Latin-1, UTF-16, UTF-8, the code page of a UTF-8 locale, UTF-32), the second a
// place in it; the text and a needle follow, split at the first zero byte.
#include <clocale>
#include <vector>

#include "FuzzInput.h"
#include "base/object/Error.h"
#include "base/string/String.h"

using namespace peru;

namespace {

// Low bits of the byte choose the encoding modulo 5, so each value maps to a case. A tail too
// short for a whole unit is dropped: 5 bytes give 2 UTF-16 units.
String make(uint8_t how, const std::string& bytes) {
    int32_t n = static_cast<int32_t>(bytes.size());
    switch (how % 5) {
    case 0: return String(bytes.data(), n);
    case 1: {
        std::u16string u(bytes.size() / 2, u'\0');
        if (!u.empty())
            std::memcpy(u.data(), bytes.data(), u.size() * 2);
        return String(u.data(), static_cast<int32_t>(u.size()));
    }
    case 2: return String::fromUTF8(bytes.data(), n);
    case 3: return String::fromCodePage(bytes.data(), n);
    default: {
        // The extra element is the terminator and is not counted in the length passed on: 10 bytes
        // give 3 elements, of which 2 are text.
        std::vector<uint32_t> u(bytes.size() / 4 + 1, 0); // terminated, never empty
        if (bytes.size() >= 4)
            std::memcpy(u.data(), bytes.data(), (u.size() - 1) * 4);
        return String::fromUTF32(u.data(), static_cast<int32_t>(u.size() - 1));
    }
    }
}

// Results are dropped, since only crashes and sanitizer reports matter here. The raw pointer t
// stays valid because text outlives the loop.
void exercise(const String& text, const String& needle, uint8_t where) {
    IString* t = text.get();
    for (const String& s : {text, text.toUpperCase(), text.toLowerCase()}) {
        toStdString(s);
        toU16String(s);
        toStdString(toCPString(s));
        s->compareNoCase(needle.get());
        s->equalsNoCase(needle.get());
        s->startsWithNoCase(needle.get());
        s->endsWithNoCase(needle.get());
        s->countOf(needle.get());
        s->countOfNoCase(needle.get());
        SStringPos first = s->indexOfNoCase(needle.get());
        SStringPos last = s->lastIndexOf(needle.get());
        s->indexOf(needle.get());
        s->lastIndexOfNoCase(needle.get());
        // charAt(0) needs a character, so an empty needle skips this block.
        if (needle->getLength() > 0) {
            s->replaceNoCase(needle.get(), s.get());
            s->replace(needle.get(), t);
            s->indexOfNoCase(needle->charAt(0));
        }
        // a place the input picks, from -1 ("none") to one past the end
        SStringPos picked = kNoStringPos;
        try {
            // With a length of 3, the byte modulo 5 minus 1 gives -1 to 3, where 3 is one past the
            // end.
            picked = s->positionAt(where % (s->getLength() + 2) - 1);
            s.replaceRange(picked, where >> 4, needle);
            s.substring(picked, s->movePosition(picked, 1));
        } catch (const CException&) {
        }
        for (SStringPos at : {first, last, picked}) {
            // The replacement is three UTF-16 units, one plain and one surrogate pair, so lengths
            // in units and in characters differ.
            s.replaceRange(at, needle->getLength(), String(u"\u00DF\U0001F600"));
            if (!at.isNone()) {
                s.substring(at, kNoStringPos);
                SStringPos p = at;
                // The counter bounds the walk even if nextChar does not advance p.
                for (int32_t i = at.nIndex; i <= s->getLength() && p.nIndex < s->getLength(); ++i)
                    s->nextChar(p);
            }
        }
        s->trimNoCase(needle->getLength() > 0 ? needle->charAt(0) : u' ');
        s->hashCode();
        s->collateNoCase(needle.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    // Separate statements fix the order in which the input is consumed.
    uint8_t how = in.byte();
    uint8_t where = in.byte();
    std::string text = in.part('\0');
    std::string needle = in.rest();
    try {
        // For how = 0x31 the text is made by case 4 (49 % 5) and the needle by case 3.
        exercise(make(how, text), make(how >> 4, needle), where);
    } catch (const CException&) {
    }
    return 0;
}
