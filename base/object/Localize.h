// Texts by id with an English default, from one process-wide localizer.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

class IStringLocalizer : public virtual IBase {
public:
    virtual void clear() = 0;
    // Asked when this localizer has no text for an id; null removes it.
    virtual void setFallback(IStringLocalizer* fallback) = 0;
    virtual void setText(const String& id, const String& text) = 0;
    virtual String localize(const String& id, const String& defaultText) = 0;
};

// The process-wide localizer, made on first use by the installed creator.
IStringLocalizer* getStringLocalizer();

using StringLocalizerCreator = P<IStringLocalizer> (*)();

// Installs the creator of the process-wide localizer; a deliverable that
// answers from its language packs calls this at start, before any text is
// localized. Answers false, and changes nothing, once the localizer was made
// (or its making began). Null restores the library's creator.
bool setStringLocalizerCreator(StringLocalizerCreator creator);

// The library's creator, used when none is installed: a plain
// CStringLocalizer.
P<IStringLocalizer> createPlainStringLocalizer();

// The text for the id in the current language, or the default.
String localize(const String& id, const String& defaultText);
String localizeString(const String& id, const String& defaultText);

// Compare two terminated UTF-16 texts unit by unit after lowering each unit:
// A to Z only, or by the Unicode simple mapping. -1, 0 or 1.
int compareNoCaseAscii(const char16_t* a, const char16_t* b);
int compareNoCaseUnicode(const char16_t* a, const char16_t* b);

}  // namespace peru
