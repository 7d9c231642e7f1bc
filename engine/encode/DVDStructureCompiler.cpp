/*
 * Translates the content XML into title sets, menus and navigation scripts of a CDVDDisc. compile
 * works in a fixed order: clips become chapters, playlists receive movies and title numbers, and
 * menus are numbered before the scripts that mention those numbers are written. The steps share
 * maps keyed by the XML ids, and an id that is not found there is raised as an error with the
 * element that named it. m_dispatch gathers the main menu's pre-commands over several steps and is
 * therefore handed to the disc at the very end.
 */
#include "engine/encode/DVDStructureCompiler.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dvd/disc/Palette.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

namespace reelforge {

namespace {

// Register conventions shared by every script below:
//   GPRM1  0 until the first title has ended
//   GPRM2  the value a comparison is made against
//   GPRM3  menu number asked for when jumping into the VMG menus
//   GPRM4  the main menu's requested menu; a title's chapter index
//   GPRM6  in a menu: the title to play (GPRM9 mod 100)
//   GPRM9  play code set by a button: title + 100 x chapter index
constexpr const char* kTitlePre = "GPRM4=GPRM9;GPRM4/=100;GPRM9=0;";
// Setting GPRM1 before going back to First Play makes the test in kIntroGuard fail, so the intro
// is not played again after a title.
constexpr const char* kTitlePost = "GPRM1=1;CallSS FP,1;";
// Takes the title out of the play code: 203 % 100 leaves 3.
constexpr const char* kMenuPre = "GPRM6=GPRM9;GPRM6%=100;";
// While no button has set a play code GPRM9 is 0, and the menu starts over at its first cell.
constexpr const char* kMenuPost = "GPRM2=0;if(GPRM9==GPRM2) LinkCN(0,1);";
// Ends in an open condition on purpose: it governs the one command appended after it.
constexpr const char* kIntroGuard = "GPRM2=0;if(GPRM1==GPRM2)";
constexpr const char* kLanguage = "en";
constexpr int32_t kMainMenuKind = 128;
constexpr int32_t kOtherMenuKind = 0;
constexpr int32_t kTitleSetMenuKind = 8;
constexpr int32_t kMaxJumpTitle = 99;

// The result is cut at 159 characters, so long scripts are put together from several calls.
// Arguments go through C varargs and must be plain values, hence the c_str() at the callers.
template <class... A>
std::string format(const char* pattern, A... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

// A missing element is raised as code 0 on its parent, whereas requireAttribute uses code 2 on the
// element itself.
const TiXmlElement* requireChild(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* child = parent->FirstChildElement(name);
    if (!child) throw CError(0, parent, name);
    return child;
}

const char* requireAttribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    if (!value) throw CError(2, element, name);
    return value;
}

// A decimal integer attribute; 0 when absent.
int32_t intAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    int32_t value = 0;
    auto result = std::from_chars(text, end, value);
    // The whole text must be one number that fits 32 bits: "12a", " 5", "+5" and an empty value
    // are all refused.
    if (result.ec != std::errc() || result.ptr != end || text == end) throw CError(3, element, name);
    return value;
}

template <class Map>
void fileUnique(Map& map, const TiXmlElement* element, const std::string& id, typename Map::mapped_type value) {
    // emplace leaves an existing entry untouched, so a repeated id is reported and does not
    // replace the first one.
    if (!map.emplace(id, std::move(value)).second) throw CError(3, element, id.c_str());
}

}  // namespace

CDVDStructureCompiler::CDVDStructureCompiler(dms::CDVDDisc* disc, const MediaMap& media,
                                             const CDisplaySystemInfo& display)
    : m_disc(disc),
      m_media(media),
      m_frameWidth(display.getWidth()),
      m_frameHeight(display.getHeight()),
      m_pal(display.getNorm() == CDisplaySystemInfo::kNormPAL) {}

CDVDStructureCompiler::~CDVDStructureCompiler() = default;

void CDVDStructureCompiler::compile(const TiXmlElement* root) {
    if (!root || root->ValueStr() != "reelforge") throw CError(0, root, "reelforge");
    const TiXmlElement* clips = requireChild(root, "clips");
    const TiXmlElement* playlists = requireChild(root, "playlists");
    const TiXmlElement* menus = root->FirstChildElement("menus");
    // Needed before buildTitleSets, which treats playlists of the main menu differently from those
    // of other menus.
    if (menus) m_mainMenuId = requireAttribute(menus, "default");

    compileClips(clips);
    // Registers the ids and checks their number first; buildTitleSets then replaces the numbers
    // with the final ones.
    numberPlaylists(playlists);
    buildTitleSets(playlists);
    if (menus) buildMenus(menus);

    const TiXmlElement* defaultPlay = requireChild(root, "default-play");
    // When both attributes are present the playlist wins, as it does in compileFirstPlay and for
    // the buttons. The check here also lets compileFirstPlay use default-play without testing for
    // null.
    if (const char* playlist = defaultPlay->Attribute("playlist")) {
        m_defaultTitle = titleNumberOf(defaultPlay, playlist);
    } else if (defaultPlay->Attribute("menu")) {
        m_defaultTitle = 1;
    } else {
        throw CError(2, defaultPlay, "playlist");
    }

    compileFirstPlay(root);
    for (const TiXmlElement* p = playlists->FirstChildElement("playlist"); p; p = p->NextSiblingElement("playlist")) {
        compilePlaylist(p);
    }
    m_disc->setPAL(m_pal);
    // compileMenu has already set these commands once, but compileFirstPlay may have added menu
    // requests to m_dispatch since then, so the full text is set again.
    if (menus) m_vmgMenus.at(m_mainMenuId)->getMovie()->setPreCommands(m_dispatch);
}

void CDVDStructureCompiler::compileClips(const TiXmlElement* clips) {
    const TiXmlElement* clip = requireChild(clips, "clip");
    for (; clip; clip = clip->NextSiblingElement("clip")) {
        std::string id = requireAttribute(clip, "id");
        // The media comes from the media-id attribute, while the chapter is filed under the clip's
        // own id, which is what playlists refer to.
        dms::IMedia* media = findMedia(clip);
        auto chapter = peru::makeObject<dms::CDVDChapter>();
        chapter->addPlayElement(peru::makeObject<dms::CDVDPlayElement>(media).get());
        fileUnique(m_chapters, clip, id, chapter);
    }
}

// Gives provisional numbers in document order. Its requirement that each playlist has a unique id
// is what lets the later steps read the id without checking it.
void CDVDStructureCompiler::numberPlaylists(const TiXmlElement* playlists) {
    int32_t number = 0;
    for (const TiXmlElement* p = playlists->FirstChildElement("playlist"); p; p = p->NextSiblingElement("playlist")) {
        if (++number > kMaxPlaylists) throw CError(6, playlists, static_cast<const char*>(nullptr));
        fileUnique(m_titleNumbers, p, requireAttribute(p, "id"), number);
    }
}

void CDVDStructureCompiler::buildTitleSets(const TiXmlElement* playlists) {
    for (const TiXmlElement* p = playlists->FirstChildElement("playlist"); p; p = p->NextSiblingElement("playlist")) {
        const char* menu = p->Attribute("menu");
        peru::P<dms::CDVDTitle> titleSet;
        // Playlists that name the same menu, other than the main one, share a title set; each
        // remaining playlist gets a title set of its own.
        if (menu && *menu && m_mainMenuId != menu) {
            auto it = m_titleSets.find(menu);
            if (it != m_titleSets.end()) {
                titleSet = it->second;
            } else {
                titleSet = m_disc->addTitle();
                titleSet->setMaxMovies(kMaxPlaylists);
                m_titleSets.emplace(menu, titleSet);
            }
        } else {
            titleSet = m_disc->addTitle();
        }
        m_movies[p->Attribute("id")] = titleSet->addMovie();
    }
    // Title numbers count the movies of all title sets in disc order.
    std::map<const dms::CDVDMovie*, int32_t> numbers;
    int32_t number = 0;
    for (const auto& title : m_disc->getTitles()) {
        for (const auto& movie : title->getMovies()) numbers[movie.get()] = ++number;
    }
    // Sharing a set moves titles together. If playlists A and C name one side menu and B names
    // none, the sets are {A, C} and {B}, so the numbers 1, 2, 3 for A, B, C become 1, 3, 2.
    for (auto& [id, title] : m_titleNumbers) title = numbers.at(m_movies.at(id).get());
}

void CDVDStructureCompiler::buildMenus(const TiXmlElement* menus) {
    const TiXmlElement* main = findElementById(menus, "menu", m_mainMenuId.c_str());
    if (!main) throw CError(3, menus, m_mainMenuId.c_str());
    // The main menu is added first and gets number 1 wherever it stands in the XML. The numbers
    // are used in LinkPGCN, so the order of the addMenu calls has to match them.
    m_vmgMenus[m_mainMenuId] = m_disc->addMenu(kLanguage, kMainMenuKind);
    m_menuNumbers[m_mainMenuId] = 1;
    int32_t number = 1;
    for (const TiXmlElement* m = menus->FirstChildElement("menu"); m; m = m->NextSiblingElement("menu")) {
        const char* id = m->Attribute("id");
        // A menu without an id cannot be the target of a jump and is left out; the main menu
        // already has its number.
        if (!id || m_mainMenuId == id) continue;
        fileUnique(m_menuNumbers, m, id, ++number);
        m_vmgMenus[id] = m_disc->addMenu(kLanguage, kOtherMenuKind);
    }
    for (const auto& [id, titleSet] : m_titleSets) {
        // A title set gets a menu of its own if the menu its playlists name really exists.
        if (m_menuNumbers.count(id)) m_titleSetMenus[id] = titleSet->addMenu(kLanguage, kTitleSetMenuKind);
    }
    // Compiled in a separate loop because a button may lead to a menu further down, whose number
    // must be known by then.
    for (const TiXmlElement* m = menus->FirstChildElement("menu"); m; m = m->NextSiblingElement("menu")) {
        const char* id = m->Attribute("id");
        if (!id) continue;
        compileMenu(m, m_vmgMenus.at(id).get(), m_menuNumbers.at(id));
    }
}

void CDVDStructureCompiler::compileMenu(const TiXmlElement* menu, dms::CDVDMenu* dvdMenu, int32_t number) {
    const TiXmlElement* buttons = requireChild(menu, "buttons");
    requireChild(buttons, "button");
    std::string pre = (number == 1 ? m_dispatch : std::string()) + kMenuPre;

    // Each highlight group takes its share of the 36 button places.
    int32_t groups = 1 + (m_disc->letterboxAllowed ? 1 : 0) + (m_disc->panScanAllowed ? 1 : 0);
    // With letterbox and pan-scan both allowed there are 3 groups and 36 / 3 = 12 buttons per
    // menu; with one of them 18, with neither 36.
    const size_t maxButtons = static_cast<size_t>(dms::CDVDMenu::kMaxButtons / groups);

    // Button ids mapped to places counted from 1, which leaves 0 free for a direction without a
    // target.
    std::map<std::string, int32_t> ordinals;
    std::vector<dms::CDVDButton*> made;
    // All buttons are created before their actions are read, so an action can select a button that
    // comes later in the XML.
    for (const TiXmlElement* b = buttons->FirstChildElement("button"); b; b = b->NextSiblingElement("button")) {
        if (made.size() >= maxButtons) throw CError(1, b, "button");
        const TiXmlElement* rectElement = requireChild(b, "rect");
        const TiXmlElement* scheme = requireChild(b, "color-scheme");
        // Menus and their highlights are drawn in the centred 640 x 480 design frame.
        SRect r = readCenteredRect(rectElement, m_frameWidth, m_frameHeight);
        // Right and bottom lie just past the last pixel, so they may equal the frame size.
        if (r.left < 0 || r.top < 0 || r.right > m_frameWidth || r.bottom > m_frameHeight || r.right < r.left ||
            r.bottom < r.top)
            throw CError(3, rectElement, "rect");
        auto button = peru::makeObject<dms::CDVDButton>(r.left, r.top, r.right - r.left, r.bottom - r.top, -1, -1,
                                                       -1, -1, -1, -1, -1, -1);
        int32_t schemeIndex = intAttribute(scheme, "index");
        if (schemeIndex < 0 || schemeIndex > 2) throw CError(3, scheme, "index");
        // The XML counts schemes from 0 to 2, while the button stores 1 to 3.
        button->colourScheme = static_cast<uint8_t>(schemeIndex + 1);
        dvdMenu->addButton(button.get());
        made.push_back(button.get());
        // The size after push_back is the button's place; when an id is repeated the first button
        // keeps it.
        if (const char* id = b->Attribute("id")) ordinals.emplace(id, static_cast<int32_t>(made.size()));
    }

    std::set<int32_t> jumpTitles;
    size_t index = 0;
    for (const TiXmlElement* b = buttons->FirstChildElement("button"); b;
         b = b->NextSiblingElement("button"), ++index) {
        // Both loops visit the same elements in the same order, so index finds the button made for
        // this element.
        dms::CDVDButton* button = made[index];
        for (const TiXmlElement* a = b->FirstChildElement("action"); a; a = a->NextSiblingElement("action")) {
            int32_t target = 0;
            if (const TiXmlElement* select = a->FirstChildElement("select")) {
                const char* id = requireAttribute(select, "button");
                auto it = ordinals.find(id);
                if (it == ordinals.end()) throw CError(4, select, id);
                target = it->second;
            }
            std::string key = requireAttribute(a, "key");
            if (key == "left") {
                button->left = target;
            } else if (key == "right") {
                button->right = target;
            } else if (key == "up") {
                button->up = target;
            } else if (key == "down") {
                button->down = target;
            } else if (key == "enter") {
                const TiXmlElement* play = requireChild(a, "play");
                if (const char* playlist = play->Attribute("playlist")) {
                    int32_t title = titleNumberOf(play, playlist);
                    int32_t chapter = intAttribute(play, "index");
                    // The play code must fit GPRM9's 16 bits; checked before it is formed.
                    if (chapter < 0 || chapter > (0xFFFF - title) / 100) throw CError(3, play, "index");
                    // Title 3 with chapter index 2 gives 203. The limit above allows index 655 for
                    // title 3, as 3 + 65500 still fits 65535 and one more hundred would not.
                    int32_t code = title + 100 * chapter;
                    // The play code goes in as high and low byte, 0x00 and 0xCB for 203, followed
                    // by the number of this menu.
                    button->setCommands(format("[0x71 0x04 0x00 0x09 0x%02X 0x%02X 0x00 0x%02X ];", code >> 8,
                                               code & 0xFF, number));
                    // The jump itself sits in the menu's pre-commands, which compare GPRM6 with
                    // each title. Several buttons may play one title at different chapters, and
                    // the set keeps its test from being added twice.
                    if (jumpTitles.insert(title).second)
                        pre += format("GPRM2=%d;if(GPRM6==GPRM2) JumpTT(%d);", title, title);
                } else if (const char* target = play->Attribute("menu")) {
                    button->setCommands(format("LinkPGCN(%d);", menuNumberOf(play, target)));
                } else {
                    throw CError(2, play, "playlist");
                }
            } else {
                throw CError(3, a, key.c_str());
            }
        }
    }

    dms::CDVDMovie* movie = dvdMenu->getMovie();
    if (const TiXmlElement* palette = menu->FirstChildElement("palette")) {
        std::vector<uint32_t> colours = readPaletteEntries(palette);
        for (int32_t i = 0; i < 16; ++i) {
            // Four colours are repeated over the sixteen entries. Each is held as 0xRRGGBB, so
            // 0xFF8000 is split into 255, 128 and 0 before the conversion.
            uint32_t c = colours[static_cast<size_t>(i % 4)];
            *movie->getPaletteEntry(i) = dms::rgbToYCrCb(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
    }
    if (const TiXmlElement* schemes = menu->FirstChildElement("color-schemes")) {
        int32_t group = 0;
        // A menu has three colour tables, one per group; further elements are ignored.
        for (const TiXmlElement* s = schemes->FirstChildElement("color-scheme"); s && group < 3;
             s = s->NextSiblingElement("color-scheme"), ++group) {
            auto entries = readColorSchemeEntries(s);
            std::array<uint8_t, 16>& table = *dvdMenu->getColourTable(group);
            for (size_t i = 0; i < 4; ++i) {
                auto [colour, alpha] = entries[i];
                if (colour < 0 || colour > 15) throw CError(3, s, "index");
                if (alpha < 0 || alpha > 15) throw CError(3, s, "alpha");
                // Colours fill places 0 to 3 and alphas 4 to 7, and the second half of the table
                // repeats the first.
                table[i] = table[8 + i] = static_cast<uint8_t>(colour);
                table[4 + i] = table[12 + i] = static_cast<uint8_t>(alpha);
            }
        }
    }
    if (const TiXmlElement* background = menu->FirstChildElement("background")) {
        dms::CDVDMedia* media = findMedia(background);
        // The media and the menu are linked in both directions: the media learns its menu here,
        // and the menu's movie plays the media through the chapter below.
        media->setMenu(dvdMenu);
        auto chapter = peru::makeObject<dms::CDVDChapter>();
        chapter->addPlayElement(peru::makeObject<dms::CDVDPlayElement>(media).get());
        movie->addChapter(chapter.get());
    }

    // Kept for menuJumpText, whose tests for requested menus are appended after the title jumps.
    if (number == 1) m_dispatch = pre;
    movie->setPreCommands(pre);
    movie->setPostCommands(kMenuPost);
}

// Puts the guarded intro in front of the default target. On the first run GPRM1 is 0 and the intro
// is taken; after a title it is 1 and control falls through to the default.
void CDVDStructureCompiler::compileFirstPlay(const TiXmlElement* root) {
    std::string text;
    if (const TiXmlElement* intro = root->FirstChildElement("intro")) {
        if (intro->Attribute("playlist")) {
            text = kIntroGuard + playlistJumpText(intro);
        } else if (intro->Attribute("menu")) {
            // The guard is handed over and not put in front, because the menu text begins with an
            // assignment and the condition covers a single command.
            text = menuJumpText(intro, kIntroGuard);
        } else {
            throw CError(2, intro, "playlist");
        }
    }
    const TiXmlElement* defaultPlay = root->FirstChildElement("default-play");
    text += defaultPlay->Attribute("playlist") ? playlistJumpText(defaultPlay) : menuJumpText(defaultPlay, "");
    dms::CDVDMovie* firstPlay = m_disc->addMovie();
    firstPlay->setPreCommands(text);
}

void CDVDStructureCompiler::compilePlaylist(const TiXmlElement* playlist) {
    dms::CDVDMovie* movie = m_movies.at(playlist->Attribute("id")).get();
    const TiXmlElement* play = playlist->FirstChildElement();
    if (!play) throw CError(0, playlist, "play");
    int32_t count = 0;
    for (; play; play = play->NextSiblingElement()) {
        // Anything but a play element is refused, which keeps the chapter count equal to the
        // number of children.
        if (play->ValueStr() != "play") throw CError(0, play, "play");
        const char* clip = requireAttribute(play, "clip");
        auto it = m_chapters.find(clip);
        if (it == m_chapters.end()) throw CError(3, play, clip);
        // Playlists naming the same clip share its one chapter object.
        movie->addChapter(it->second.get());
        ++count;
    }
    if (count > kMaxPlays) throw CError(28, playlist, static_cast<const char*>(nullptr));
    std::string pre = kTitlePre;
    // Turns the chapter index left in GPRM4 into a jump. The play code 203 gives 203 / 100 = 2,
    // which matches i = 2 and links to program 3; without a play code the index is 0 and the title
    // starts at program 1.
    for (int32_t i = 0; i < count; ++i) pre += format("GPRM2=%d;if(GPRM4==GPRM2) LinkPGN(0,%d);", i, i + 1);
    movie->setPreCommands(pre);
    movie->setPostCommands(kTitlePost);
}

dms::CDVDMedia* CDVDStructureCompiler::findMedia(const TiXmlElement* element) {
    // This attribute is written by the CDVDDiscEncoder constructor, so a document that did not
    // pass through it fails here.
    const char* id = requireAttribute(element, "media-id");
    auto it = m_media.find(id);
    if (it == m_media.end() || !it->second) throw CError(3, element, id);
    return it->second.get();
}

int32_t CDVDStructureCompiler::titleNumberOf(const TiXmlElement* element, const char* playlistId) {
    auto it = m_titleNumbers.find(playlistId);
    if (it == m_titleNumbers.end()) throw CError(3, element, playlistId);
    return it->second;
}

int32_t CDVDStructureCompiler::menuNumberOf(const TiXmlElement* element, const char* menuId) {
    auto it = m_menuNumbers.find(menuId);
    if (it == m_menuNumbers.end()) throw CError(3, element, menuId);
    return it->second;
}

// Works on two scripts at once: it returns the jump for First Play and adds the matching test to
// m_dispatch, since the jump lands in the main menu, which has to send the player on.
std::string CDVDStructureCompiler::menuJumpText(const TiXmlElement* target, const std::string& prefix) {
    int32_t number = menuNumberOf(target, target->Attribute("menu"));
    if (!m_dispatchStarted) {
        // The request is moved to GPRM4 and cleared, so that a later visit to the main menu does
        // not follow it again. This goes in once, ahead of all tests.
        m_dispatch += "GPRM4=GPRM3;GPRM3=0;";
        m_dispatchStarted = true;
    }
    // Menu 1 needs no test because the jump already ends there, and a menu used by both the intro
    // and the default play is tested once.
    if (number != 1 && m_dispatchedMenus.insert(number).second)
        m_dispatch += format("GPRM2=%d;if(GPRM4==GPRM2) LinkPGCN(%d);", number, number);
    // For menu 2 with the intro guard the text sets GPRM3 to 2, then tests GPRM1, then jumps; the
    // assignment is made whether or not the jump is taken.
    return format("GPRM3=%d;%s JumpSS(VMG_MENU,TITLE_MENU);", number, prefix.c_str());
}

std::string CDVDStructureCompiler::playlistJumpText(const TiXmlElement* target) {
    int32_t title = titleNumberOf(target, target->Attribute("playlist"));
    // JumpTT reaches titles 1 to 99; an index beyond them is refused here, where it is named.
    int32_t index = intAttribute(target, "index");
    if (index < 0 || index > kMaxJumpTitle - title) throw CError(3, target, "index");
    // Here the index steps over whole titles, while a button's index selects a chapter: title 3
    // with index 2 gives JumpTT(5). Title 98 accepts an index of at most 1.
    return format("JumpTT(%d);\n", title + index);
}

}  // namespace reelforge
