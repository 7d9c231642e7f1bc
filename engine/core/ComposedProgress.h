// One progress made of weighted parts: the parent sees the weighted sum of the parts'
// fractions and an expected end from the parts' own expectations and a time estimator.
#pragma once

#include "engine/core/Progress.h"
#include "engine/core/TimeEstimator.h"

#include <vector>

namespace reelforge {

class CComposedProgress : public peru::CObject, public virtual IComposedProgress {
public:
    // Without an estimator: sample limit 100, minimum interval 1 s, factor 1, offset 0.
    CComposedProgress(IProgress* parent, ITimeRemainingEstimator* estimator = nullptr);

    // A part of this weight; the assigned weight grows by it, clamped to 1.
    peru::P<IProgress> addChild(double weight);
    peru::P<IProgress> addRemainingChild() { return addChild(1.0 - m_dAssignedWeight); }
    // Absolute engine-clock seconds, or -1.
    virtual double expectedEnd();

    double getAssignedWeight() const { return m_dAssignedWeight; }

    bool isAborted() override { return m_pParent && m_pParent->isAborted(); }
    int setPartProgress(IProgress* part, double fraction) override;
    int setPartEndTime(IProgress* part, double engineSeconds) override;
    int reportValue(int32_t value) override { return m_pParent ? m_pParent->reportValue(value) : 0; }
    int reportValues(intptr_t value0, intptr_t value1, intptr_t value2) override {
        return m_pParent ? m_pParent->reportValues(value0, value1, value2) : 0;
    }
    int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) override {
        return m_pParent ? m_pParent->reportImage(firstRow, rowStep, rows) : 0;
    }

protected:
    struct SChild {
        const IProgress* pPart;  // identity only: the part holds this object, not the reverse
        double dWeight;
        double dOffset;
        double dExpectedEnd = -1.0;
        double dFraction = 0.0;
    };
    // now = engine clock; open work = the weighted rest of the parts without a later end.
    double expectedEndFor(bool includeUnassigned);

private:
    SChild* findChild(const IProgress* part);

    peru::P<IProgress> m_pParent;
    peru::P<ITimeRemainingEstimator> m_pEstimator;
    double m_dAssignedWeight = 0.0;
    std::vector<SChild> m_children;
};

// The disc encoder's top progress: its expected end leaves out the unassigned weight.
class CDVDEncoderComposedProgress : public CComposedProgress {
public:
    CDVDEncoderComposedProgress(IProgress* parent, ITimeRemainingEstimator* estimator)
        : CComposedProgress(parent, estimator) {}
    double expectedEnd() override { return expectedEndFor(false); }
};

}  // namespace reelforge
