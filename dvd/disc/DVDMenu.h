// A menu: the movie holding its background cell and navigation, up to 36
// buttons and the colour tables of its highlights.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/DVDButton.h"
#include "dvd/disc/DVDMovie.h"

namespace dms {

class CDVDMenu : public peru::CObject {
public:
    static constexpr int32_t kMaxButtons = 36;

    CDVDMenu();

    CDVDMovie* getMovie() const { return m_movie.get(); }
    // False at 36 buttons.
    bool addButton(CDVDButton* button);
    const std::vector<peru::P<CDVDButton>>& getButtons() const { return m_buttons; }
    // Four colour indices then four contrasts, selected and activated;
    // null for a group outside 0 to 2.
    std::array<uint8_t, 16>* getColourTable(int32_t group);

private:
    peru::P<CDVDMovie> m_movie;
    std::vector<peru::P<CDVDButton>> m_buttons;
    std::array<std::array<uint8_t, 16>, 3> m_colourTables{};
};

}  // namespace dms
