// A node of the authoring task tree: subtasks run in order, and progress
// adds up by weight from the leaves to the root.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace dms {

class CTask : public peru::CObject {
public:
    CTask() = default;
    ~CTask() override = default;

    // Answers the subtask's position.
    int32_t addSubtask(CTask* task);
    // Sums the weights; called once the subtasks exist.
    void prepare();
    void runSubtask(int32_t index);
    void execute();
    void setOwnProgress(double done);

    double getTotalWeight() const { return m_totalWeight; }
    double getProgress() const { return m_progress; }
    bool isFinished() const { return m_finished; }
    int32_t getSubtaskCount() const { return static_cast<int32_t>(m_subtasks.size()); }
    CTask* getSubtask(int32_t index) const { return m_subtasks[index].first.get(); }

protected:
    // The base runs every subtask not yet done, in order.
    virtual void run();
    virtual double getOwnWeight() { return 0.0; }
    virtual void updateProgress();

private:
    CTask* m_parent = nullptr;
    std::vector<std::pair<peru::P<CTask>, bool>> m_subtasks;
    int32_t m_current = -1;
    double m_subtaskWeight = 0.0;
    double m_completedWeight = 0.0;
    double m_currentProgress = 0.0;
    double m_currentWeight = 0.0;
    double m_ownWeight = 0.0;
    double m_ownProgress = 0.0;
    double m_totalWeight = 0.0;
    double m_progress = 0.0;
    bool m_finished = false;
};

}  // namespace dms
