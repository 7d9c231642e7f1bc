/*
 * Queues the work for all of a movie's cells at construction and finishes the VOB once it has run.
 */
#include "dvd/task/AddMovieToVobTask.h"

#include "dvd/disc/CellRecord.h"
#include "dvd/task/AddMediaInfoTask.h"

namespace dms {

CAddMovieToVobTask::CAddMovieToVobTask(IVobDestination* destination, IInfoFileWriter* writer, CDVDMovie* movie,
                                       bool menu)
    : m_destination(destination), m_writer(writer), m_movie(movie), m_menu(menu) {
    for (const auto& chapter : movie->getChapters()) {
        for (const auto& element : chapter->getPlayElements()) {
            // One fresh record links each pair of subtasks, media first and info second, so two
            // chapters of three elements make twelve subtasks.
            peru::P<SCellRecord> cell = peru::P<SCellRecord>::adopt(new SCellRecord());
            peru::P<CTask> media = destination->createAddMediaTask(writer->getTitle(), element->getMedia(), cell.get());
            addSubtask(media.get());
            peru::P<CTask> info =
                peru::P<CTask>::adopt(new CAddMediaInfoTask(writer, movie, menu, cell.get()));
            addSubtask(info.get());
        }
    }
    prepare();
}

void CAddMovieToVobTask::run() {
    // If the base run throws, finishVob() is skipped.
    CTask::run();
    m_destination->finishVob();
}

}  // namespace dms
