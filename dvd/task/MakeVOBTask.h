// Writes one VOB set: the menus of a title (or of the video manager), then
// the title's movies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/Pointer.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/task/Task.h"

namespace dms {

class CDVDTitle::CMakeVOBTask : public CTask {
public:
    // index: -1 for the video manager, else the title set number.
    CMakeVOBTask(CDVDTitle* owner, IFileAllocator* allocator, IInfoFileWriter* writer, int32_t index,
                 IAuthoringFactory* factory);

    // Bytes of the VOB files this set added, once run.
    int64_t getResult() const { return m_result; }

protected:
    void run() override;

private:
    CDVDTitle* m_owner;  // the owner's create task keeps it alive
    int32_t m_index;
    peru::P<IVobDestination> m_destination;
    std::vector<int32_t> m_menuSubtasks;
    std::vector<int32_t> m_titleSubtasks;
    int64_t m_result = 0;
};

}  // namespace dms
