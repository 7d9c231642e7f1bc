// The create tasks: one per title set and one for the disc, each writing
// its VOB set and then its IFO and BUP files.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Pointer.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Progress.h"
#include "dvd/task/MakeVOBTask.h"
#include "dvd/task/Task.h"

namespace dms {

class CDVDTitle::CCreateTask : public CTask {
public:
    // index: the title number, or -1 for the disc.
    CCreateTask(CDVDTitle* owner, IFileAllocator* allocator, int32_t index, IAuthoringFactory* factory);

    virtual void build();

protected:
    virtual void createIFOWriter();
    virtual void createSubtasks();
    void run() override;

    peru::P<CDVDTitle> m_owner;
    peru::P<IFileAllocator> m_allocator;
    int32_t m_index;
    peru::P<IAuthoringFactory> m_factory;
    std::u16string m_baseName;
    peru::P<IInfoFileWriter> m_writer;
    peru::P<CMakeVOBTask> m_vobTask;

private:
    void writeInfoFile(const std::u16string& name);
};

class CDVDDisc::CDiscCreateTask : public CDVDTitle::CCreateTask {
public:
    CDiscCreateTask(CDVDDisc* disc, IFileAllocator* allocator, IProgress* progress);

protected:
    void createSubtasks() override;
    // Also reports to the progress receiver; a "stop" answer throws
    // CUserAbortError.
    void updateProgress() override;

private:
    CDVDDisc* m_disc;  // the same object as m_owner
    peru::P<IProgress> m_progress;
};

}  // namespace dms
