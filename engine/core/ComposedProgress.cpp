/*
 * Folds the reports of weighted parts into one fraction and one expected end for the parent. Parts
 * are identified by their pointers; each fraction report sums all parts again, updates the
 * estimator and then passes on a new end, while an end report leaves the estimator alone.
 */
#include "engine/core/ComposedProgress.h"

#include "engine/core/Utilities.h"

#include <algorithm>

namespace reelforge {

CComposedProgress::CComposedProgress(IProgress* parent, ITimeRemainingEstimator* estimator)
    : m_pParent(parent), m_pEstimator(estimator) {
    if (!m_pEstimator) m_pEstimator = peru::makeObject<CTimeDoneEstimator>(100, 1.0, 1.0, 0.0);
}

peru::P<IProgress> CComposedProgress::addChild(double weight) {
    peru::P<IProgress> part = peru::makeObject<CProgress>(this);
    // A dead part's address may come back: the newest entry is found first.
    m_children.push_back(SChild{part.get(), weight, m_dAssignedWeight});
    m_dAssignedWeight = std::min(1.0, m_dAssignedWeight + weight);
    return part;
}

CComposedProgress::SChild* CComposedProgress::findChild(const IProgress* part) {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (it->pPart == part) return &*it;
    return nullptr;
}

int CComposedProgress::setPartProgress(IProgress* part, double fraction) {
    if (SChild* child = findChild(part)) child->dFraction = fraction;
    double total = 0.0;
    for (const SChild& child : m_children) total += child.dWeight * child.dFraction;
    int answer = 0;
    if (m_pParent) answer = m_pParent->setProgress(total);
    // Updated before expectedEnd() asks it for the remaining time, so the estimate includes this
    // report.
    m_pEstimator->update(total);
    if (m_pParent) answer = m_pParent->setEndTime(expectedEnd());
    return answer;
}

int CComposedProgress::setPartEndTime(IProgress* part, double engineSeconds) {
    if (SChild* child = findChild(part)) child->dExpectedEnd = engineSeconds;
    return m_pParent ? m_pParent->setEndTime(expectedEnd()) : 0;
}

double CComposedProgress::expectedEnd() { return expectedEndFor(true); }

double CComposedProgress::expectedEndFor(bool includeUnassigned) {
    const double now = getEngineTime();
    double latest = 0.0;
    double openWork = 0.0;
    for (const SChild& child : m_children) {
        latest = std::max(latest, child.dExpectedEnd);
        // A part with a later end is covered by latest; another adds its weighted rest, so weight
        // 0.5 at fraction 0.4 adds 0.3.
        if (child.dExpectedEnd <= now) openWork += (1.0 - child.dFraction) * child.dWeight;
    }
    if (includeUnassigned) openWork += 1.0 - m_dAssignedWeight;
    const double remaining = m_pEstimator->getTimeRemaining(openWork);
    if (remaining < 0.0) return -1.0;
    // Open work is taken to start after the latest known end: now 100, latest 130 and 20 remaining
    // give 150.
    return remaining + std::max(latest, now);
}

}  // namespace reelforge
