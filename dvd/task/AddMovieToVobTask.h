// Puts every cell of one movie into a VOB set: per play element a
// multiplexing task, then its registration with the information file.
#pragma once

#include "base/object/Pointer.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/DVDMovie.h"
#include "dvd/task/Task.h"

namespace dms {

class CAddMovieToVobTask : public CTask {
public:
    CAddMovieToVobTask(IVobDestination* destination, IInfoFileWriter* writer, CDVDMovie* movie, bool menu);

protected:
    void run() override;

private:
    peru::P<IVobDestination> m_destination;
    peru::P<IInfoFileWriter> m_writer;
    peru::P<CDVDMovie> m_movie;
    bool m_menu;
};

}  // namespace dms
