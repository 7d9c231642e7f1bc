/*
 * Splits a language code at its dashes and compares two codes subtag by subtag from the left.
 * Matching rests on the number of equal leading subtags, which the mode then measures against the
 * length of one code or both.
 */
#include "appbase/wxutil/LanguageTag.h"

#include <algorithm>

#include "base/string/CaseTables.h"

namespace wxutil {

// "x-klingon-ca" gives "x-klingon" and "ca". An empty text gives one empty subtag, so subtag 0
// always exists.
CLanguageTag::CLanguageTag(std::u16string text) : m_sText(std::move(text)) {
    size_t from = 0;
    // A private-use tag keeps its "x-" inside the first subtag.
    size_t searchFrom = m_sText.size() >= 2 && (m_sText[0] == u'x' || m_sText[0] == u'X') && m_sText[1] == u'-' ? 2 : 0;
    for (;;) {
        const size_t dash = m_sText.find(u'-', searchFrom);
        if (dash == std::u16string::npos) {
            m_subtags.push_back(m_sText.substr(from));
            break;
        }
        m_subtags.push_back(m_sText.substr(from, dash - from));
        from = searchFrom = dash + 1;
    }
}

namespace {

bool equalNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (peru::toLowerCodePoint(uint32_t{a[i]}) != peru::toLowerCodePoint(uint32_t{b[i]})) return false;
    }
    return true;
}

}  // namespace

int CLanguageTag::countCommonSubtags(const CLanguageTag& other) const {
    const size_t n = std::min(m_subtags.size(), other.m_subtags.size());
    size_t i = 0;
    while (i < n && equalNoCase(m_subtags[i], other.m_subtags[i])) ++i;
    return static_cast<int>(i);
}

// For this tag "de" and the other "de-ch" one subtag is common: modes 1 and 4 accept, mode 6 and
// the default refuse.
bool CLanguageTag::matches(const CLanguageTag& other, int mode) const {
    const int common = countCommonSubtags(other);
    if (common == 0) return false;
    switch (mode) {
        case 1: return true;
        case 4: return common == getSubtagCount();
        case 6: return getSubtagCount() == other.getSubtagCount() && common == getSubtagCount();
        default: return common == other.getSubtagCount();
    }
}

}  // namespace wxutil
