/*
 * Sums subtask weights into a total, then carries progress up the parent links while subtasks
 * execute. Subtasks must be prepared and added before their parent calls prepare(), since it reads
 * each child's total. execute() wraps run(), and run() reaches the children through runSubtask().
 */
#include "dvd/task/Task.h"

#include <algorithm>

namespace dms {

int32_t CTask::addSubtask(CTask* task) {
    task->m_parent = this;
    m_subtasks.emplace_back(task, false);
    return static_cast<int32_t>(m_subtasks.size()) - 1;
}

void CTask::prepare() {
    m_subtaskWeight = 0.0;
    for (const auto& s : m_subtasks) m_subtaskWeight += s.first->m_totalWeight;
    m_ownWeight = getOwnWeight();
    m_totalWeight = m_ownWeight + m_subtaskWeight;
}

void CTask::run() {
    for (int32_t i = 0; i < static_cast<int32_t>(m_subtasks.size()); ++i)
        if (!m_subtasks[i].second) runSubtask(i);
}

void CTask::runSubtask(int32_t index) {
    // Banks the previous subtask's weight before the new one reports. With weights 2 and 3, half
    // of the second gives 2 + 1.5 = 3.5 of 5.
    m_completedWeight += m_currentWeight;
    m_current = index;
    CTask* task = m_subtasks[index].first.get();
    m_currentWeight = task->m_totalWeight;
    m_currentProgress = 0.0;
    m_subtasks[index].second = true;
    task->execute();
}

void CTask::execute() {
    run();
    m_current = static_cast<int32_t>(m_subtasks.size());
    m_completedWeight = m_subtaskWeight;
    m_currentProgress = m_currentWeight = 0.0;
    m_ownProgress = m_ownWeight;
    updateProgress();
    m_finished = true;
}

void CTask::setOwnProgress(double done) {
    m_ownProgress = std::min(done, m_ownWeight);
    updateProgress();
}

void CTask::updateProgress() {
    m_progress = std::min(m_currentProgress + m_completedWeight + m_ownProgress, m_totalWeight);
    if (m_parent) {
        m_parent->m_currentProgress = m_progress;
        m_parent->updateProgress();
    }
}

}  // namespace dms
