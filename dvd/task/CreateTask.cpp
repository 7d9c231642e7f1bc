/*
 * Writes a title set or the whole disc: the VOB work first, then the information file and its
 * backup copy. build() must come before run(), since it creates the writer and the subtasks that
 * run() uses. The disc task reuses the title's run() and differs in its subtask list, where every
 * title's complete task follows the disc's own VOB task.
 */
#include "dvd/task/CreateTask.h"

#include "dvd/Error.h"

namespace dms {

CDVDTitle::CCreateTask::CCreateTask(CDVDTitle* owner, IFileAllocator* allocator, int32_t index,
                                    IAuthoringFactory* factory)
    : m_owner(owner), m_allocator(allocator), m_index(index), m_factory(factory) {}

// Kept out of the constructor because a virtual call there would not reach
// CDiscCreateTask::createSubtasks(). The writer comes first, as the VOB task is given it.
void CDVDTitle::CCreateTask::build() {
    createIFOWriter();
    createSubtasks();
    prepare();
}

void CDVDTitle::CCreateTask::createIFOWriter() {
    m_writer = m_factory->createInfoFileWriter(m_owner.get(), m_index);
}

void CDVDTitle::CCreateTask::createSubtasks() {
    m_baseName = infoFileBaseName(m_index);
    m_owner->setBaseName(m_baseName);
    m_vobTask = peru::P<CMakeVOBTask>::adopt(
        new CMakeVOBTask(m_owner.get(), m_allocator.get(), m_writer.get(), m_index, m_factory.get()));
    addSubtask(m_vobTask.get());
}

void CDVDTitle::CCreateTask::run() {
    // Subtask 0 has to be the VOB task, because its result is read next, before any title task
    // runs.
    runSubtask(0);
    m_owner->setTitleVobSize(m_vobTask->getResult());
    for (int32_t i = 1; i < getSubtaskCount(); ++i) runSubtask(i);
    m_owner->setInfoFileLength(m_writer->build(m_index));
    writeInfoFile(m_baseName + u".IFO");
    writeInfoFile(m_baseName + u".BUP");
    // Both files are written from this writer, so it is released only after the second.
    m_writer = nullptr;
}

void CDVDTitle::CCreateTask::writeInfoFile(const std::u16string& name) {
    peru::P<IOutStream> stream;
    m_allocator->createFile(name, stream);
    if (!stream) throw CStreamError(3, u"Error opening file", name);
    m_writer->writeTo(stream.get());
    // Closed here, not by the release, so a failed flush is reported.
    stream->close();
}

CDVDDisc::CDiscCreateTask::CDiscCreateTask(CDVDDisc* disc, IFileAllocator* allocator, IProgress* progress)
    : CCreateTask(disc, allocator, -1, disc->getAuthoringFactory()), m_disc(disc), m_progress(progress) {}

void CDVDDisc::CDiscCreateTask::createSubtasks() {
    m_vobTask = peru::P<CMakeVOBTask>::adopt(
        new CMakeVOBTask(m_disc, m_allocator.get(), m_writer.get(), -1, m_factory.get()));
    addSubtask(m_vobTask.get());
    int32_t number = 1;
    for (const auto& title : m_disc->getTitles()) {
        // Titles are numbered from 1 in list order; -1 stays reserved for the disc.
        peru::P<CCreateTask> task =
            peru::P<CCreateTask>::adopt(new CCreateTask(title.get(), m_allocator.get(), number++, m_factory.get()));
        task->build();
        addSubtask(task.get());
    }
    m_baseName = infoFileBaseName(-1);
    m_disc->setBaseName(m_baseName);
}

void CDVDDisc::CDiscCreateTask::updateProgress() {
    CTask::updateProgress();
    if (!m_progress) return;
    // A zero total reports 0.0 instead of dividing; 30 done of 40 reports 0.75.
    double total = getTotalWeight();
    if (!m_progress->setProgress(total > 0.0 ? getProgress() / total : 0.0)) throw CUserAbortError();
}

}  // namespace dms
