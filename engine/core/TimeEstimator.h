// Estimates the end of a job from a stream of fraction-done values on the engine clock.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

class ITimeDoneEstimator : public virtual peru::IBase {
public:
    virtual void update(double fractionDone) = 0;
    // The estimated end on the engine clock, -1 without an estimate.
    virtual double getTimeDone() = 0;
};

class ITimeRemainingEstimator : public virtual peru::IBase {
public:
    virtual void update(double fractionDone) = 0;
    // Seconds for the amount left, -1 without an estimate.
    virtual double getTimeRemaining(double amountLeft) = 0;
};

// A running mean of the rate over the first samples, then an exponential mean with weight
// 1 / sample limit; samples closer than the minimum interval to the last one are ignored.
class CTimeDoneEstimator : public peru::CObject, public virtual ITimeDoneEstimator, public virtual ITimeRemainingEstimator {
public:
    CTimeDoneEstimator(int32_t sampleLimit, double minimumInterval, double factor, double offset);

    void update(double fractionDone) override;
    double getTimeDone() override;
    double getTimeRemaining(double amountLeft) override;

    double getRate() const { return m_dRate; }
    int32_t getSampleCount() const { return m_nSamples; }

private:
    double m_dMinimumInterval;
    int32_t m_nSampleLimit;
    double m_dFactor;
    double m_dOffset;
    double m_dRate = -1.0;
    int32_t m_nSamples = 0;
    double m_dLastTime;
    double m_dLastValue = 0.0;
};

}  // namespace reelforge
