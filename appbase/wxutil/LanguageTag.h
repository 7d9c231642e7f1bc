// Language codes such as "de", "de-ch" or "x-klingon-ca", split into subtags.
#pragma once

#include <string>
#include <vector>

namespace wxutil {

class CLanguageTag {
public:
    CLanguageTag() : m_subtags(1) {}
    explicit CLanguageTag(std::u16string text);

    const std::u16string& getText() const { return m_sText; }
    int getSubtagCount() const { return static_cast<int>(m_subtags.size()); }
    const std::u16string& getSubtag(int index) const { return m_subtags.at(static_cast<size_t>(index)); }
    // Leading subtags equal in both, ignoring case.
    int countCommonSubtags(const CLanguageTag& other) const;
    // Mode 1: any common subtag; 4: all of this tag's subtags; 6: the same
    // subtags; any other mode: all of the other tag's subtags.
    bool matches(const CLanguageTag& other, int mode) const;

private:
    std::u16string m_sText;
    std::vector<std::u16string> m_subtags;
};

}  // namespace wxutil
