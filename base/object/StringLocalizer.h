// A thread-safe table of texts by id, with an optional fallback localizer.
#pragma once

#include "base/container/ValueList.h"
#include "base/object/Localize.h"
#include "base/win32/Mutex.h"

namespace peru {

class CStringLocalizer : public CObject, public virtual IStringLocalizer {
public:
    CStringLocalizer();

    void clear() override;
    void setFallback(IStringLocalizer* fallback) override;
    void setText(const String& id, const String& text) override;
    // The stored text (an empty one too), else the fallback's answer, else
    // the default itself.
    String localize(const String& id, const String& defaultText) override;

private:
    CValueList m_table;
    P<IStringLocalizer> m_pFallback;
    P<IMutex> m_pMutex;
};

}  // namespace peru
