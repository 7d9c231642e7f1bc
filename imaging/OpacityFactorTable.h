// 16.16 factors that turn a × x / 255 into one multiplication and a shift.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace peru {
namespace gui {

class COpacityFactorTable : public CObject {
public:
    COpacityFactorTable();
    ~COpacityFactorTable() override;
    COpacityFactorTable(const COpacityFactorTable&) = delete;
    COpacityFactorTable& operator=(const COpacityFactorTable&) = delete;

    // (getFactor(a) * x) >> 16 == floor(a * x / 255) for a, x in 0..255.
    uint32_t getFactor(int opacity) const { return m_pFactors[opacity]; }
    const uint32_t* getFactors() const { return m_pFactors; }

private:
    uint32_t* m_pFactors;
};

// Built during static initialisation; read-only afterwards.
extern const COpacityFactorTable g_opacityFactorTable;

}  // namespace gui
}  // namespace peru
