// Enumerations that deliver several sub-enumerations one after the other.
#pragma once

#include <cstdint>

#include "base/container/Array.h"
#include "base/container/Enum.h"

namespace peru {

namespace detail {
P<IArray> newSubEnumList();
[[noreturn]] void throwMultiEnumLocked(const char* id, const char* text, const IBase* self);
}  // namespace detail

// Sub-enumerations may be added until the first enumeration call; from
// then on the set is locked. E is the kind of sub-enumeration it chains.
template <class E>
class TMultiEnum : public CObject, public virtual E {
public:
    bool hasMore() override {
        m_bLocked = true;
        advance();
        return static_cast<bool>(m_pCurrent);
    }
    int32_t getCount() override {
        m_bLocked = true;
        return m_nCount;
    }
    // The sub-enumerations are not reset: each goes on from where it stands.
    void reset() override {
        m_bLocked = true;
        m_pCurrent.reset();
        m_nIndex = 0;
    }

protected:
    TMultiEnum() : m_pSubEnums(detail::newSubEnumList()) {}

    int32_t addSub(E* subEnum, const char* lockedId, const char* lockedText) {
        if (m_bLocked) detail::throwMultiEnumLocked(lockedId, lockedText, static_cast<E*>(this));
        m_pSubEnums->add(static_cast<IBase*>(subEnum));
        int32_t c = subEnum->getCount();
        if (c == -1) m_nCount = -1;
        else if (m_nCount != -1) m_nCount += c;
        return c;
    }

    // The sub-enumeration that delivers next, or null at the end.
    E* current() {
        m_bLocked = true;
        advance();
        return m_pCurrent.get();
    }

private:
    void advance() {
        if (m_pCurrent) {
            if (m_pCurrent->hasMore()) return;
            m_pCurrent.reset();
            ++m_nIndex;
        }
        while (!m_pCurrent && m_nIndex < m_pSubEnums->getCount()) {
            E* candidate = dynamic_cast<E*>(m_pSubEnums->get(m_nIndex));
            if (candidate && candidate->hasMore()) m_pCurrent = candidate;
            else ++m_nIndex;
        }
    }

    P<IArray> m_pSubEnums;
    P<E> m_pCurrent;
    int32_t m_nIndex = 0;
    int32_t m_nCount = 0;
    bool m_bLocked = false;
};

class CMultiEnum : public TMultiEnum<IEnum> {
public:
    int32_t add(IEnum* subEnum);
    PC<IBase> nextConst() override { return next(); }
    P<IBase> next() override;
};

class CConstMultiEnum : public TMultiEnum<IConstEnum> {
public:
    int32_t add(IConstEnum* subEnum);
    PC<IBase> nextConst() override;
};

void newCMultiEnum(P<CMultiEnum>& holder);
void newCConstMultiEnum(P<CConstMultiEnum>& holder);

}  // namespace peru
