/*
 * Derives a rate from successive fraction-done values and projects it to the end of the job. The
 * clock starts in the constructor, so the first rate covers the time since then.
 */
#include "engine/core/TimeEstimator.h"

#include "engine/core/Utilities.h"

#include <algorithm>

namespace reelforge {

CTimeDoneEstimator::CTimeDoneEstimator(int32_t sampleLimit, double minimumInterval, double factor, double offset)
    : m_dMinimumInterval(minimumInterval),
      m_nSampleLimit(sampleLimit),
      m_dFactor(factor),
      m_dOffset(offset),
      m_dLastTime(getEngineTime()) {}

void CTimeDoneEstimator::update(double fractionDone) {
    const double now = getEngineTime();
    const double elapsed = now - m_dLastTime;
    // A skipped sample leaves the last time and value alone, so its progress counts in the next
    // rate. The zero test protects the division.
    if (elapsed < m_dMinimumInterval || elapsed <= 0.0) return;
    ++m_nSamples;
    const double rate = (fractionDone - m_dLastValue) / elapsed;
    if (m_dRate < 0.0) {
        m_dRate = rate;
    } else {
        // The second sample weighs 1/2 if the limit allows: rates 0.1 and 0.2 give 0.15.
        const double weight = 1.0 / std::max(1, std::min(m_nSamples, m_nSampleLimit));
        m_dRate = m_dRate * (1.0 - weight) + weight * rate;
    }
    m_dLastTime = now;
    m_dLastValue = fractionDone;
}

double CTimeDoneEstimator::getTimeRemaining(double amountLeft) {
    if (m_dRate > 0.0) return (m_dFactor * amountLeft + m_dOffset) / m_dRate;
    return -1.0;
}

double CTimeDoneEstimator::getTimeDone() {
    const double remaining = getTimeRemaining(1.0 - m_dLastValue);
    return remaining >= 0.0 ? m_dLastTime + remaining : -1.0;
}

}  // namespace reelforge
