// The video manager of a DVD file set and its title sets; create() authors
// the whole file set.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Progress.h"

namespace dms {

class CDVDDisc : public CDVDTitle {
public:
    class CDiscCreateTask;

    static constexpr int32_t kMaxTitles = 100;

    CDVDDisc();

    void setPAL(bool pal) override;
    // Null once the disc holds 100 titles.
    CDVDTitle* addTitle();
    const std::vector<peru::P<CDVDTitle>>& getTitles() const { return m_titles; }

    // The VOB and information-file writers of create runs.
    void setAuthoringFactory(IAuthoringFactory* factory) { m_factory = factory; }
    IAuthoringFactory* getAuthoringFactory() const { return m_factory.get(); }
    IFileAllocator* getFileAllocator() const { return m_allocator.get(); }

    // Writes every VOB, IFO and BUP file; progress may be null.
    void create(IFileAllocator* allocator, IProgress* progress);

private:
    peru::P<IFileAllocator> m_allocator;
    peru::P<IAuthoringFactory> m_factory;
    std::vector<peru::P<CDVDTitle>> m_titles;
};

}  // namespace dms
