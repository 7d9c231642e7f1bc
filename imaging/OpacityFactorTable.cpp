/*
 * Computes one multiplier for each opacity from 0 to 255.
 */
#include "imaging/OpacityFactorTable.h"

namespace peru {
namespace gui {

COpacityFactorTable::COpacityFactorTable() : m_pFactors(new uint32_t[256]) {
    // The added 1 offsets the truncated division: for a = 1, 257 * 255 >> 16 gives 0, but 258 *
    // 255 >> 16 gives 1.
    for (uint32_t a = 0; a < 256; ++a) m_pFactors[a] = a * 65536u / 255u + 1u;
}

COpacityFactorTable::~COpacityFactorTable() { delete[] m_pFactors; }

const COpacityFactorTable g_opacityFactorTable;

}  // namespace gui
}  // namespace peru
