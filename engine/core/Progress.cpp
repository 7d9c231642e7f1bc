#include "engine/core/Progress.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/Utilities.h"

namespace reelforge {

namespace {

// A progress picture is a glance at the work, a few times a second.
constexpr double kImageInterval = 0.1;

}  // namespace

void CReelforgeProgress::deliverPendingImage() {
    if (m_nImagesPending <= 0 || !m_pCallback) return;
    --m_nImagesPending;
    SProgressInfo info{};
    info.kind = 3;
    info.picture = m_pendingImage.data();
    info.rowStep = m_nPendingRowStep;
    info.rows = m_nPendingRows;
    info.progress = m_dProgress;
    info.secondsRemaining = m_dEndTime >= 0.0 ? m_dEndTime - getEngineTime() : -1.0;
    m_bAborted = m_pCallback(m_pUser, &info) == 0;
}

int CReelforgeProgress::deliver(SProgressInfo& info) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    deliverPendingImage();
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
    if (std::this_thread::get_id() != m_owner) {
        // The application's callback belongs to its own thread: keep the latest picture
        // for it, rows in the same order, each |rowStep| bytes.
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // A whole frame per frame is a copy the application never needs: without a callback
        // none is kept, and a picture soon after the last one kept hands that one on again, so
        // the callback still hears of every frame.
        if (!m_pCallback) return m_bAborted ? 1 : 0;
        const double now = getEngineTime();
        if (now >= m_dImageKeptAt && now - m_dImageKeptAt < kImageInterval) {
            ++m_nImagesPending;
            return m_bAborted ? 1 : 0;
        }
        const size_t rowBytes = static_cast<size_t>(std::abs(rowStep));
        if (firstRow && rows > 0 && rowBytes > 0) {
            m_dImageKeptAt = now;
            m_pendingImage.resize(rowBytes * static_cast<size_t>(rows));
            for (int32_t row = 0; row < rows; ++row)
                std::memcpy(m_pendingImage.data() + rowBytes * static_cast<size_t>(row),
                            static_cast<const uint8_t*>(firstRow) + static_cast<intptr_t>(row) * rowStep, rowBytes);
            m_nPendingRowStep = static_cast<int32_t>(rowBytes);
            m_nPendingRows = rows;
            ++m_nImagesPending;
        }
        return m_bAborted ? 1 : 0;
    }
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
