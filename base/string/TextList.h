// Lists of texts for the string operations whose names contain Any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace peru {

class IString;

// What every list holds, whatever its kind of text: the array of text
// pointers and its count (-1 = up to the first null pointer).
class CTextListData {
public:
    CTextListData(const void* texts, int32_t count) : m_pTexts(texts), m_nCount(count) {}

protected:
    const void* m_pTexts;
    int32_t m_nCount;
};

// T is const char* (read as Latin-1), const char16_t* (UTF-16) or
// const IString*. An uncounted list stores its count on first use, so it must
// not be shared by threads before that.
template <class T>
class TTextList : public virtual CTextListData {
public:
    // count -1: up to the first null pointer.
    TTextList(const T* texts, int32_t count) : CTextListData(texts, count) {}
    // An array: its members up to the first null one, if any.
    template <size_t N>
    TTextList(const T (&texts)[N]) : CTextListData(texts, leading(texts, N)) {}

    int32_t count() {
        if (m_nCount < 0) {
            m_nCount = 0;
            if (m_pTexts) {
                while (items()[m_nCount]) ++m_nCount;
            }
        }
        return m_nCount;
    }
    T item(int32_t i) const { return items()[i]; }

private:
    static int32_t leading(const T* texts, size_t n) {
        size_t i = 0;
        while (i < n && texts[i]) ++i;
        return static_cast<int32_t>(i);
    }
    const T* items() const { return static_cast<const T*>(m_pTexts); }
};

using CLatin1TextList = TTextList<const char*>;
using CUTF16TextList = TTextList<const char16_t*>;
using CStringList = TTextList<const IString*>;

}  // namespace peru
