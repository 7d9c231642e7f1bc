// Registers a multiplexed cell with the information-file writer.
#pragma once

#include "base/object/Pointer.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/CellRecord.h"
#include "dvd/disc/DVDMovie.h"
#include "dvd/task/Task.h"

namespace dms {

class CAddMediaInfoTask : public CTask {
public:
    CAddMediaInfoTask(IInfoFileWriter* writer, CDVDMovie* movie, bool menu, SCellRecord* cell);

protected:
    void run() override;

private:
    peru::P<IInfoFileWriter> m_writer;
    peru::P<CDVDMovie> m_movie;
    bool m_menu;
    // Shared with the media task that CAddMovieToVobTask queues just before this one; the
    // constructor only stores it, and the record is passed on in run().
    peru::P<SCellRecord> m_cell;
};

}  // namespace dms
