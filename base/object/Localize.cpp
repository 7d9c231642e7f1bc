#include "base/object/Localize.h"

#include <cstdint>
#include <mutex>

#include "base/object/Singleton.h"
#include "base/object/StringLocalizer.h"
#include "base/string/CaseTables.h"
#include "base/win32/Factories.h"

namespace peru {

// The null text is built here, not first under our lock: building a singleton
// takes the singleton mutex, and singleton creators localize while holding it.
CStringLocalizer::CStringLocalizer() : m_table(true), m_pMutex(createMutex()) { getNullString(); }

void CStringLocalizer::setFallback(IStringLocalizer* fallback) {
    CMutexLock lock(m_pMutex);
    m_pFallback = fallback;
}

void CStringLocalizer::clear() {
    CMutexLock lock(m_pMutex);
    m_table.clear();
}

void CStringLocalizer::setText(const String& id, const String& text) {
    CMutexLock lock(m_pMutex);
    m_table.setString(id, text);
}

String CStringLocalizer::localize(const String& id, const String& defaultText) {
    P<IStringLocalizer> fallback;
    {
        CMutexLock lock(m_pMutex);
        String text = m_table.getStringValue(id);
        if (!text->isNull()) return text;
        fallback = m_pFallback;
    }
    // Asked outside our lock: the fallback may take locks of its own.
    return fallback ? fallback->localize(id, defaultText) : defaultText;
}

P<IStringLocalizer> createPlainStringLocalizer() { return makeObject<CStringLocalizer>(); }

namespace {

// Installed explicitly rather than chosen by the linker, so that the
// application's creator wins however its objects and archives are ordered.
std::mutex g_creatorGuard;
StringLocalizerCreator g_creator = &createPlainStringLocalizer;
bool g_creatorTaken = false;

P<IStringLocalizer> makeProcessLocalizer() {
    StringLocalizerCreator creator;
    {
        std::lock_guard<std::mutex> lock(g_creatorGuard);
        g_creatorTaken = true;
        creator = g_creator;
    }
    return creator();
}
using LocalizerSingleton = TSingleton<IStringLocalizer, &makeProcessLocalizer>;

}  // namespace

bool setStringLocalizerCreator(StringLocalizerCreator creator) {
    std::lock_guard<std::mutex> lock(g_creatorGuard);
    if (g_creatorTaken) return false;
    g_creator = creator ? creator : &createPlainStringLocalizer;
    return true;
}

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
