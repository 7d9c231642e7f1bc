// Builds the disc model from the structure part of the content XML: a chapter
// per clip, a movie per playlist, the title sets, the menus with their buttons,
// and the navigation of everything written as script text.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/object/Pointer.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/Media.h"
#include "engine/core/DisplaySystemInfo.h"

namespace reelforge {

class CDVDStructureCompiler {
public:
    using MediaMap = std::map<std::string, peru::P<dms::CDVDMedia>>;

    CDVDStructureCompiler(dms::CDVDDisc* disc, const MediaMap& media, const CDisplaySystemInfo& display);
    ~CDVDStructureCompiler();
    CDVDStructureCompiler(const CDVDStructureCompiler&) = delete;
    CDVDStructureCompiler& operator=(const CDVDStructureCompiler&) = delete;

    // Throws CError on bad input; the model is then left half built.
    void compile(const TiXmlElement* root);

    static constexpr int32_t kMaxPlaylists = 63;
    static constexpr int32_t kMaxPlays = 30;

private:
    void compileClips(const TiXmlElement* clips);
    void numberPlaylists(const TiXmlElement* playlists);
    void buildTitleSets(const TiXmlElement* playlists);
    void buildMenus(const TiXmlElement* menus);
    void compileMenu(const TiXmlElement* menu, dms::CDVDMenu* dvdMenu, int32_t number);
    void compileFirstPlay(const TiXmlElement* root);
    void compilePlaylist(const TiXmlElement* playlist);

    dms::CDVDMedia* findMedia(const TiXmlElement* element);
    int32_t titleNumberOf(const TiXmlElement* element, const char* playlistId);
    int32_t menuNumberOf(const TiXmlElement* element, const char* menuId);
    std::string menuJumpText(const TiXmlElement* target, const std::string& prefix);
    std::string playlistJumpText(const TiXmlElement* target);

    peru::P<dms::CDVDDisc> m_disc;
    MediaMap m_media;
    int32_t m_frameWidth;
    int32_t m_frameHeight;
    bool m_pal;

    std::map<std::string, peru::P<dms::CDVDChapter>> m_chapters;
    std::map<std::string, int32_t> m_titleNumbers;
    std::map<std::string, peru::P<dms::CDVDMovie>> m_movies;
    std::map<std::string, peru::P<dms::CDVDTitle>> m_titleSets;
    std::map<std::string, peru::P<dms::CDVDMenu>> m_vmgMenus;
    std::map<std::string, peru::P<dms::CDVDMenu>> m_titleSetMenus;
    std::map<std::string, int32_t> m_menuNumbers;
    std::string m_mainMenuId;
    int32_t m_defaultTitle = 0;
    std::string m_dispatch;
    std::set<int32_t> m_dispatchedMenus;
    bool m_dispatchStarted = false;
};

}  // namespace reelforge
