/*
 * Keeps the disc's titles on one PAL setting and starts the task that creates the disc.
 */
#include "dvd/disc/DVDDisc.h"

#include "dvd/Error.h"
#include "dvd/task/CreateTask.h"

namespace dms {

CDVDDisc::CDVDDisc() : CDVDTitle(false, 99) {}

void CDVDDisc::setPAL(bool pal) {
    CDVDTitle::setPAL(pal);
    for (const auto& title : m_titles) title->setPAL(pal);
}

CDVDTitle* CDVDDisc::addTitle() {
    // At the limit nothing is added and the caller gets null.
    if (static_cast<int32_t>(m_titles.size()) >= kMaxTitles) return nullptr;
    peru::P<CDVDTitle> title = peru::P<CDVDTitle>::adopt(new CDVDTitle());
    // A title added after setPAL must take over the setting here.
    title->setPAL(isPAL());
    m_titles.push_back(title);
    // The list holds the reference; the caller only borrows the pointer.
    return title.get();
}

void CDVDDisc::create(IFileAllocator* allocator, IProgress* progress) {
    if (!m_factory) throw CError(0, u"No VOB and information-file writers to author with");
    m_allocator = allocator;
    peru::P<CDiscCreateTask> task = peru::P<CDiscCreateTask>::adopt(new CDiscCreateTask(this, allocator, progress));
    task->build();
    task->execute();
}

}  // namespace dms
