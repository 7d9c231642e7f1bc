/*
 * Hands one cell record, with its movie and menu flag, to the information-file writer when run.
 */
#include "dvd/task/AddMediaInfoTask.h"

namespace dms {

CAddMediaInfoTask::CAddMediaInfoTask(IInfoFileWriter* writer, CDVDMovie* movie, bool menu, SCellRecord* cell)
    : m_writer(writer), m_movie(movie), m_menu(menu), m_cell(cell) {
    prepare();
}

void CAddMediaInfoTask::run() { m_writer->addCell(m_movie.get(), m_cell.get(), m_menu); }

}  // namespace dms
