// Progress of a long job: the record producer that calls the application's callback, and the
// part-progress that a composed progress hands to each of its parts.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Context.h"
#include "engine/api/reelforge.h"

namespace reelforge {

// What the parts of a composed progress call; a part names itself by its own interface.
class IComposedProgress : public virtual peru::IBase {
public:
    virtual bool isAborted() = 0;
    virtual int setPartProgress(IProgress* part, double fraction) = 0;
    virtual int setPartEndTime(IProgress* part, double engineSeconds) = 0;
    virtual int reportValue(int32_t value) = 0;
    virtual int reportValues(intptr_t value0, intptr_t value1, intptr_t value2) = 0;
    virtual int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) = 0;
};

// Turns every report into one SProgressInfo for the callback; an answer 0 aborts.
// The callback runs on the thread that made the object (the caller of the job):
// a picture reported from another thread is copied and handed over with the
// next report made on that thread.
class CReelforgeProgress : public peru::CObject, public virtual IProgress {
public:
    CReelforgeProgress(ReelforgeProgressCallback callback, void* user) : m_pCallback(callback), m_pUser(user) {}

    int setProgress(double fraction) override;
    bool isAborted() override { return m_bAborted.load(); }
    int setEndTime(double engineSeconds) override;
    int reportValue(int32_t value) override;
    int reportValues(intptr_t value0, intptr_t value1, intptr_t value2) override;
    int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) override;

private:
    // Fills the common fields and calls the callback; answers the aborted flag.
    int deliver(SProgressInfo& info);
    // The picture kept from another thread, if any; with the lock held.
    void deliverPendingImage();

    // Frames rendered ahead report their picture from the render thread while the
    // encoder reports its share: the application's callback sees one call at a time.
    std::recursive_mutex m_lock;
    double m_dEndTime = -1.0;
    double m_dProgress = 0.0;
    std::atomic<bool> m_bAborted{false};
    ReelforgeProgressCallback m_pCallback;
    void* m_pUser;
    const std::thread::id m_owner = std::this_thread::get_id();
    std::vector<uint8_t> m_pendingImage;
    int32_t m_nPendingRowStep = 0;
    int32_t m_nPendingRows = 0;
    // Frames reported from another thread and not yet handed on: each report made there
    // reaches the callback once, one at each report made on the job's thread, since frames
    // rendered far ahead come faster than the job's own reports.
    int64_t m_nImagesPending = 0;
    // Engine time of the last picture kept from another thread; none yet: minus infinity.
    double m_dImageKeptAt = -std::numeric_limits<double>::infinity();
};

// One part of a composed progress: forwards everything to its owner.
class CProgress : public peru::CObject, public virtual IProgress {
public:
    explicit CProgress(IComposedProgress* owner) : m_pOwner(owner) {}

    int setProgress(double fraction) override;
    bool isAborted() override { return m_pOwner && m_pOwner->isAborted(); }
    int setEndTime(double engineSeconds) override;
    int reportValue(int32_t value) override { return m_pOwner ? m_pOwner->reportValue(value) : 0; }
    int reportValues(intptr_t value0, intptr_t value1, intptr_t value2) override {
        return m_pOwner ? m_pOwner->reportValues(value0, value1, value2) : 0;
    }
    int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) override {
        return m_pOwner ? m_pOwner->reportImage(firstRow, rowStep, rows) : 0;
    }

private:
    peru::P<IComposedProgress> m_pOwner;
    double m_dEndTime = -1.0;
};

}  // namespace reelforge
