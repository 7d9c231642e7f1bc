// One program of a movie: its cells in order.
#pragma once

#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/DVDPlayElement.h"

namespace dms {

class CDVDChapter : public peru::CObject {
public:
    CDVDChapter() = default;

    void addPlayElement(CDVDPlayElement* element) { m_elements.emplace_back(element); }
    const std::vector<peru::P<CDVDPlayElement>>& getPlayElements() const { return m_elements; }

private:
    std::vector<peru::P<CDVDPlayElement>> m_elements;
};

}  // namespace dms
