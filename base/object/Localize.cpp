#include "base/object/Localize.h"

#include <cstdint>

#include "base/object/Singleton.h"
#include "base/object/StringLocalizer.h"
#include "base/string/CaseTables.h"
#include "base/win32/Factories.h"

namespace peru {

CStringLocalizer::CStringLocalizer() : m_table(true), m_pMutex(createMutex()) {}

void CStringLocalizer::clear() {
    CMutexLock lock(m_pMutex);
    m_table.clear();
}

void CStringLocalizer::setText(const String& id, const String& text) {
    CMutexLock lock(m_pMutex);
    m_table.setString(id, text);
}

String CStringLocalizer::localize(const String& id, const String& defaultText) {
    CMutexLock lock(m_pMutex);
    String text = m_table.getStringValue(id);
    if (!text->isNull()) return text;
    if (m_pFallback) return m_pFallback->localize(id, defaultText);
    return defaultText;
}

__attribute__((weak)) P<IStringLocalizer> createStringLocalizer() { return makeObject<CStringLocalizer>(); }

namespace {
P<IStringLocalizer> makeProcessLocalizer() { return createStringLocalizer(); }
using LocalizerSingleton = TSingleton<IStringLocalizer, &makeProcessLocalizer>;
}  // namespace

IStringLocalizer* getStringLocalizer() { return LocalizerSingleton::get(); }

String localize(const String& id, const String& defaultText) {
    // Errors raised while the process exits still get their default text.
    IStringLocalizer* localizer = LocalizerSingleton::getUnlessReleased();
    return localizer ? localizer->localize(id, defaultText) : defaultText;
}

String localizeString(const String& id, const String& defaultText) { return localize(id, defaultText); }

namespace {

template <class Lower>
int compareNoCase(const char16_t* a, const char16_t* b, Lower lower) {
    for (;; ++a, ++b) {
        if (*a == 0) return *b == 0 ? 0 : -1;
        if (*b == 0) return 1;
        uint16_t x = lower(*a), y = lower(*b);
        if (x != y) return x < y ? -1 : 1;
    }
}

}  // namespace

int compareNoCaseAscii(const char16_t* a, const char16_t* b) {
    return compareNoCase(a, b, [](char16_t c) -> uint16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
}

int compareNoCaseUnicode(const char16_t* a, const char16_t* b) {
    return compareNoCase(a, b, [](char16_t c) -> uint16_t { return static_cast<uint16_t>(toLowerCodePoint(uint32_t{c})); });
}

}  // namespace peru
