/*
 * Turns the menus and movies of one owner into subtasks that write through a shared destination.
 * The constructor queues menu movies first, records subtask positions and then weighs the tree
 * with prepare(). run() later replays those positions, switching the destination to title files
 * between the two groups, and drops the destination at the end, so a task can run only once.
 */
#include "dvd/task/MakeVOBTask.h"

#include "dvd/task/AddMovieToVobTask.h"

namespace dms {

CDVDTitle::CMakeVOBTask::CMakeVOBTask(CDVDTitle* owner, IFileAllocator* allocator, IInfoFileWriter* writer,
                                      int32_t index, IAuthoringFactory* factory)
    : m_owner(owner), m_index(index), m_destination(factory->createVobDestination(allocator, index)) {
    for (const auto& [language, menus] : owner->getMenus()) {
        for (const auto& entry : menus) {
            peru::P<CTask> task = peru::P<CTask>::adopt(
                new CAddMovieToVobTask(m_destination.get(), writer, entry.first->getMovie(), true));
            int32_t pos = addSubtask(task.get());
            if (index != -1) m_menuSubtasks.push_back(pos);
        }
    }
    // The video manager's own movies are not multiplexed.
    if (index != -1) {
        for (const auto& movie : owner->getMovies()) {
            peru::P<CTask> task =
                peru::P<CTask>::adopt(new CAddMovieToVobTask(m_destination.get(), writer, movie.get(), false));
            m_titleSubtasks.push_back(addSubtask(task.get()));
        }
    }
    prepare();
}

void CDVDTitle::CMakeVOBTask::run() {
    m_result = 0;
    if (m_index == -1) {
        // Subtracting the size before the run and adding it afterwards raises the owner's figure
        // by the bytes written in between: a destination growing from 0 to 4096 adds 4096.
        m_owner->setMenuVobSize(m_owner->getMenuVobSize() - m_destination->getSize());
        CTask::run();
        m_owner->setMenuVobSize(m_owner->getMenuVobSize() + m_destination->getSize());
        m_result = m_destination->getSize() - m_owner->getMenuVobSize();
    } else {
        for (int32_t pos : m_menuSubtasks) runSubtask(pos);
        // Read before startTitleVobs(), while the destination holds menus only.
        m_owner->setMenuVobSize(m_destination->getSize());
        if (!m_owner->getMovies().empty()) {
            m_destination->startTitleVobs();
            for (int32_t pos : m_titleSubtasks) runSubtask(pos);
        }
        m_result = m_destination->getSize();
    }
    m_destination->close();
    m_destination = nullptr;
}

}  // namespace dms
