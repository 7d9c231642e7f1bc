// A title set (or, through CDVDDisc, the video manager): its movies and its
// menus by language.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/DVDMenu.h"
#include "dvd/disc/DVDMovie.h"

namespace dms {

class CDVDTitle : public peru::CObject {
public:
    class CCreateTask;
    class CMakeVOBTask;

    using MenuList = std::vector<std::pair<peru::P<CDVDMenu>, int32_t>>;

    CDVDTitle();

    virtual void setPAL(bool pal) { m_pal = pal; }
    bool isPAL() const { return m_pal; }
    bool isTitleSet() const { return m_isTitleSet; }

    // Null once the title holds its maximum of movies.
    CDVDMovie* addMovie();
    CDVDMovie* getMovie(int32_t index) const;
    const std::vector<peru::P<CDVDMovie>>& getMovies() const { return m_movies; }
    int32_t getMaxMovies() const { return m_maxMovies; }
    // A title set shared by several playlists holds one movie per playlist.
    void setMaxMovies(int32_t count) { m_maxMovies = count; }

    // Null for a kind the video manager does not take.
    CDVDMenu* addMenu(const std::string& language, int32_t kind);
    const std::map<std::string, MenuList>& getMenus() const { return m_menus; }

    bool letterboxed = false;
    bool letterboxAllowed = true;
    bool panScanAllowed = true;

    const std::u16string& getBaseName() const { return m_baseName; }
    void setBaseName(std::u16string name) { m_baseName = std::move(name); }
    int64_t getMenuVobSize() const { return m_menuVobSize; }
    void setMenuVobSize(int64_t size) { m_menuVobSize = size; }
    int64_t getTitleVobSize() const { return m_titleVobSize; }
    void setTitleVobSize(int64_t size) { m_titleVobSize = size; }
    int64_t getInfoFileLength() const { return m_infoFileLength; }
    void setInfoFileLength(int64_t length) { m_infoFileLength = length; }

    // Copied from a title set's information file for the video manager's
    // attribute table: the 4-byte category and the 768-byte attribute area.
    std::array<uint8_t, 4> vtsCategory{};
    std::vector<uint8_t> vtsAttributes;

protected:
    CDVDTitle(bool isTitleSet, int32_t maxMovies);

private:
    std::map<std::string, MenuList> m_menus;
    bool m_defaultMenu = false;
    bool m_isTitleSet;
    bool m_pal = true;
    int32_t m_maxMovies;
    std::vector<peru::P<CDVDMovie>> m_movies;
    std::u16string m_baseName;
    int64_t m_menuVobSize = 0;
    int64_t m_titleVobSize = 0;
    int64_t m_infoFileLength = 0;
};

}  // namespace dms
