#include "engine/core/Progress.h"

#include "engine/core/Utilities.h"

namespace reelforge {

int CReelforgeProgress::deliver(SProgressInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    info.progress = m_dProgress;
    // An end time in the past gives a negative remaining time; only "no end" is -1.
    info.secondsRemaining = m_dEndTime >= 0.0 ? m_dEndTime - getEngineTime() : -1.0;
    if (!m_pCallback) return 0;
    m_bAborted = m_pCallback(m_pUser, &info) == 0;
    return m_bAborted ? 1 : 0;
}

int CReelforgeProgress::setProgress(double fraction) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_dProgress = fraction;
    SProgressInfo info{};
    return deliver(info);
}

int CReelforgeProgress::setEndTime(double engineSeconds) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_dEndTime = engineSeconds;
    SProgressInfo info{};
    return deliver(info);
}

int CReelforgeProgress::reportValue(int32_t value) {
    SProgressInfo info{};
    info.kind = 1;
    info.value = value;
    return deliver(info);
}

int CReelforgeProgress::reportValues(intptr_t value0, intptr_t value1, intptr_t value2) {
    SProgressInfo info{};
    info.kind = 2;
    info.values[0] = value0;
    info.values[1] = value1;
    info.values[2] = value2;
    return deliver(info);
}

int CReelforgeProgress::reportImage(const void* firstRow, int32_t rowStep, int32_t rows) {
    SProgressInfo info{};
    info.kind = 3;
    info.picture = firstRow;
    info.rowStep = rowStep;
    info.rows = rows;
    return deliver(info);
}

int CProgress::setProgress(double fraction) {
    if (!m_pOwner) return 0;
    m_pOwner->setPartProgress(this, fraction);
    return m_pOwner->setPartEndTime(this, m_dEndTime);
}

int CProgress::setEndTime(double engineSeconds) {
    m_dEndTime = engineSeconds;
    return m_pOwner ? m_pOwner->setPartEndTime(this, engineSeconds) : 0;
}

}  // namespace reelforge
