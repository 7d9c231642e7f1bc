// The theme's menus in the content XML: menu templates expanded into one menu per page of a
// job playlist's menu entries, with buttons, navigation, movie references, texts and flags.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "engine/core/Error.h"
#include "engine/themes/Theme.h"
#include "engine/core/Utilities.h"

namespace reelforge {

namespace {

void copyAttributes(const TiXmlElement* from, TiXmlElement* to) {
    for (const TiXmlAttribute* a = from->FirstAttribute(); a; a = a->Next()) to->SetAttribute(a->NameTStr(), a->ValueStr());
}

TiXmlElement* appendElement(TiXmlElement* parent, const char* name) {
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

bool isNamed(const TiXmlNode* node, const char* name) { return node && node->Type() == TiXmlNode::TINYXML_ELEMENT && node->ValueStr() == name; }

// The element and its ancestors carry these names, the element's last.
bool hasPath(const TiXmlElement* element, std::initializer_list<const char*> path) {
    const TiXmlNode* node = element;
    for (auto name = std::rbegin(path); name != std::rend(path); ++name) {
        if (!isNamed(node, *name)) return false;
        node = node->Parent();
    }
    return true;
}

// "movie%d": the number after the prefix, as the scan reads it (sign and digits, the rest
// ignored); numbers beyond 32 bits are held at the limit.
bool readMovieNumber(const char* id, int64_t& number) {
    if (!id || std::strncmp(id, "movie", 5) != 0) return false;
    const char* digits = id + 5;
    char* end = nullptr;
    errno = 0;
    // strtoll stops at its own limits on overflow, so the clamp below still yields the right end.
    // "movie3b" gives 3 and "movie-2" gives -2; "movie" alone has no digits and is refused.
    const long long value = std::strtoll(digits, &end, 10);
    if (end == digits) return false;
    constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    number = std::clamp<int64_t>(value, low, high);
    return true;
}

// Both the menus and the jumps between pages take their ids from here, which keeps them matched:
// template "main" gives "main0", "main1" and so on.
std::string menuId(const TiXmlElement* templateElement, int64_t page) {
    const char* id = templateElement->Attribute("id");
    return std::string(id ? id : "") + std::to_string(page);
}

}  // namespace

// Builds the output menus in theme order: templates are expanded, plain menus are copied with the
// job's texts added to their background streams, and other nodes are copied as they are. The two
// passes at the end wait for the whole result, so that they reach into expanded templates as well.
void CTheme::buildMenus(const TiXmlElement* themeMenus, TiXmlElement* root) {
    TiXmlElement* menus = appendElement(root, "menus");
    copyAttributes(themeMenus, menus);
    for (const TiXmlNode* child = themeMenus->FirstChild(); child; child = child->NextSibling()) {
        if (isNamed(child, "menu-template")) {
            expandTemplate(child->ToElement(), menus);
        } else if (isNamed(child, "menu")) {
            TiXmlElement* menu = menus->InsertEndChild(*child)->ToElement();
            if (TiXmlElement* background = menu->FirstChildElement("background")) {
                for (const char* stream : {"video", "subpicture"})
                    if (TiXmlElement* element = background->FirstChildElement(stream)) addJobTexts(element);
            }
        } else {
            menus->InsertEndChild(*child);
        }
    }
    replaceMovies(menus);
    resolveRelativeSources(menus, m_sFolderURI);
}

// Finds the first job playlist with this id and fills state.entries with the positions of its menu
// entries. A position counts all play elements, not just entries: if plays 0 and 2 have a clip and
// menu-entry "true" and play 1 has not, entries is {0, 2}. A missing playlist raises error 3; one
// without entries leaves the list empty.
void CTheme::selectPlaylist(const char* id, SExpansion& state) {
    state.playlist = nullptr;
    state.entries.clear();
    if (m_pJobPlaylists) {
        for (const TiXmlElement* playlist = m_pJobPlaylists->FirstChildElement("playlist"); playlist;
             playlist = playlist->NextSiblingElement("playlist")) {
            const char* playlistId = playlist->Attribute("id");
            if (playlistId && std::strcmp(playlistId, id) == 0) {
                state.playlist = playlist;
                break;
            }
        }
    }
    if (!state.playlist) throw CError(3, m_pJobPlaylists, "playlist");
    int32_t position = 0;
    for (const TiXmlElement* play = state.playlist->FirstChildElement("play"); play;
         play = play->NextSiblingElement("play"), ++position) {
        const char* entry = play->Attribute("menu-entry");
        if (play->Attribute("clip") && entry && std::strcmp(entry, "true") == 0) state.entries.push_back(position);
    }
}

// Appends a movie element with the source of the clip that the given entry plays. The entry is an
// index into state.entries, whose value is then counted off over the play elements. With no job
// clips, no matching clip or no video source nothing is added, so a stream can hold fewer movies
// than the page has entries.
void CTheme::appendMovie(const SExpansion& state, size_t entry, TiXmlElement* parent) {
    const TiXmlElement* play = state.playlist->FirstChildElement("play");
    for (int32_t position = state.entries[entry]; play && position > 0; --position) play = play->NextSiblingElement("play");
    if (!play) throw CError(3, state.playlist, "index");
    const char* clipId = play->Attribute("clip");
    if (!clipId) throw CError(2, play, "clip");
    if (!m_pJobClips) return;
    for (const TiXmlElement* clip = m_pJobClips->FirstChildElement("clip"); clip; clip = clip->NextSiblingElement()) {
        const char* id = clip->Attribute("id");
        if (!id) throw CError(2, clip, "id");
        if (std::strcmp(id, clipId) != 0) continue;
        const TiXmlElement* video = clip->FirstChildElement("video");
        const char* src = video ? video->Attribute("src") : nullptr;
        if (src) appendElement(parent, "movie")->SetAttribute("src", src);
        return;
    }
}

// Turns one template into as many menus as its playlist's entries need. The highest movie number
// among the navigation buttons fixes the page size: with movie0 to movie5 a page holds 6, so 14
// entries give (14 + 5) / 6 = 3 pages, the last with 2. A playlist without entries gives no menu
// at all.
void CTheme::expandTemplate(const TiXmlElement* templateElement, TiXmlElement* menus) {
    SExpansion state;
    state.templateElement = templateElement;
    const char* playlist = templateElement->Attribute("playlist");
    if (!playlist) throw CError(2, templateElement, "playlist");
    selectPlaylist(playlist, state);

    int64_t largest = -1;
    const TiXmlElement* navigation = templateElement->FirstChildElement("button-navigation");
    if (navigation) {
        for (const TiXmlElement* button = navigation->FirstChildElement("button"); button;
             button = button->NextSiblingElement("button")) {
            int64_t number = 0;
            if (readMovieNumber(button->Attribute("id"), number)) largest = std::max(largest, number);
        }
    }
    // Without a movie button no page could hold an entry.
    if (largest < 0) throw CError(3, navigation ? navigation : templateElement, "button-navigation");
    state.moviesPerPage = largest + 1;
    const int64_t count = static_cast<int64_t>(state.entries.size());
    state.pageCount = (count + state.moviesPerPage - 1) / state.moviesPerPage;

    for (state.page = 0; state.page < state.pageCount; ++state.page) {
        // These pointers lead into the previous page's menu, so they are cleared before the new
        // page looks up its buttons.
        state.buttonMap.clear();
        state.buttons = nullptr;
        state.droppedActions.clear();
        state.menu = appendElement(menus, "menu");
        state.menu->SetAttribute("id", menuId(templateElement, state.page));
        expandPage(state);
        // RemoveChild deletes the action, so this waits until expandPage is done with its
        // pointers. The flags below also need the finished button map.
        for (TiXmlElement* action : state.droppedActions) action->Parent()->RemoveChild(action);
        if (TiXmlElement* background = state.menu->FirstChildElement("background")) {
            for (const char* name : {"video", "subpicture"}) {
                TiXmlElement* stream = background->FirstChildElement(name);
                if (!stream) continue;
                addJobTexts(stream);
                addButtonTexts(state, stream);
                addFlags(state, stream);
            }
        }
    }
    state.buttonMap.clear();
}

// Walks the template with a work list of source and output pairs instead of recursion. Elements
// are matched by name and ancestors in the template, not in the output. Pushing a pair only queues
// the children, so the siblings of an element are handled before its content. Elements that match
// no case are copied whole and not looked into.
void CTheme::expandPage(SExpansion& state) {
    std::vector<std::pair<const TiXmlElement*, TiXmlElement*>> work{{state.templateElement, state.menu}};
    const int64_t count = static_cast<int64_t>(state.entries.size());
    while (!work.empty()) {
        auto [source, output] = work.back();
        work.pop_back();
        for (const TiXmlNode* node = source->FirstChild(); node; node = node->NextSibling()) {
            const TiXmlElement* element = node->ToElement();
            if (!element) {
                output->InsertEndChild(*node);
                continue;
            }
            const bool navigation = element->ValueStr() == "button-navigation";
            if (navigation || element->ValueStr() == "button-presentation") {
                // Navigation and presentation share one buttons element, so that their buttons
                // with the same id can merge; whichever comes first creates it.
                if (!state.buttons) state.buttons = appendElement(output, "buttons");
                if (navigation) {
                    if (const char* defaultButton = element->Attribute("default"))
                        state.buttons->SetAttribute("default", defaultButton);
                }
                work.emplace_back(element, state.buttons);
            } else if (hasPath(element, {"button-navigation", "button"}) ||
                       hasPath(element, {"button-presentation", "button"})) {
                const char* id = element->Attribute("id");
                if (!id) throw CError(2, element, "id");
                // A null button means that it does not belong on this page, and its whole subtree
                // is skipped. Otherwise the button may already exist from the other section or
                // from a select, and the attributes are added to it.
                if (TiXmlElement* button = lookUpButton(state, element, id)) {
                    copyAttributes(element, button);
                    work.emplace_back(element, button);
                }
            } else if (hasPath(element, {"button-navigation", "button", "action"})) {
                TiXmlElement* action = appendElement(output, "action");
                copyAttributes(element, action);
                work.emplace_back(element, action);
            } else if (hasPath(element, {"button-navigation", "button", "action", "select"})) {
                TiXmlElement* select = appendElement(output, "select");
                copyAttributes(element, select);
                bool found = false;
                // The first option whose button is on this page wins: on the last page, options
                // "nextpage" then "movie0" select "movie0". The lookup creates the button if it is
                // not there yet.
                for (const TiXmlElement* option = element->FirstChildElement("option"); option && !found;
                     option = option->NextSiblingElement("option")) {
                    const char* id = option->Attribute("button");
                    found = id && lookUpButton(state, option, id);
                    if (found) select->SetAttribute("button", id);
                }
                // A select of no button on this page would only fail late in the encode.
                if (!found) dropAction(state, output);
            } else if (hasPath(element, {"button-navigation", "button", "action", "play"})) {
                expandPlay(state, element, output);
            } else if (element->ValueStr() == "background") {
                TiXmlElement* background = appendElement(output, "background");
                copyAttributes(element, background);
                work.emplace_back(element, background);
            } else if (hasPath(element, {"background", "video"}) || hasPath(element, {"background", "subpicture"})) {
                TiXmlElement* stream = appendElement(output, element->Value());
                copyAttributes(element, stream);
                // The last page may be partly filled: with 14 entries and 6 per page, page 2
                // covers entries 12 and 13. Movies go in before the template's own children, which
                // wait in the work list.
                const int64_t end = std::min(state.base() + state.moviesPerPage, count);
                for (int64_t entry = state.base(); entry < end; ++entry) appendMovie(state, size_t(entry), stream);
                work.emplace_back(element, stream);
            } else {
                output->InsertEndChild(*element);
            }
        }
    }
}

// Decides once per page whether a button exists and remembers the answer, null included, so later
// lookups agree. Movie buttons need an entry behind them, "prevpage" and "nextpage" a neighbouring
// page, and "pageup" a parent-menu attribute; another name raises error 3. With 14 entries and 6
// per page, page 2 has base 12, so "movie1" exists (13 < 14) and "movie2" does not.
TiXmlElement* CTheme::lookUpButton(SExpansion& state, const TiXmlElement* source, const char* id) {
    const auto known = state.buttonMap.find(id);
    if (known != state.buttonMap.end()) return known->second;
    const int64_t count = static_cast<int64_t>(state.entries.size());
    bool onPage = false;
    int64_t number = 0;
    if (readMovieNumber(id, number)) {
        onPage = number >= 0 && state.base() + number < count;
    } else if (std::strcmp(id, "prevpage") == 0) {
        onPage = state.page > 0;
    } else if (std::strcmp(id, "nextpage") == 0) {
        onPage = state.page + 1 < state.pageCount;
    } else if (std::strcmp(id, "pageup") == 0) {
        onPage = state.templateElement->Attribute("parent-menu") != nullptr;
    } else {
        throw CError(3, source, "id");
    }
    TiXmlElement* button = nullptr;
    if (onPage) {
        if (!state.buttons) throw CError(0, source, "buttons");
        button = appendElement(state.buttons, "button");
        button->SetAttribute("id", id);
    }
    state.buttonMap[id] = button;
    return button;
}

// Writes the target of a play under the same conditions as lookUpButton: a movie points to a
// playlist index, the page names to a menu id. Where the target is missing, the whole action goes,
// not just the play.
void CTheme::expandPlay(SExpansion& state, const TiXmlElement* source, TiXmlElement* action) {
    TiXmlElement* play = appendElement(action, "play");
    const char* item = source->Attribute("item");
    if (!item) throw CError(2, source, "item");
    const int64_t count = static_cast<int64_t>(state.entries.size());
    const TiXmlElement* templateElement = state.templateElement;
    bool pointsSomewhere = true;
    int64_t number = 0;
    if (readMovieNumber(item, number)) {
        pointsSomewhere = number >= 0 && state.base() + number < count;
        if (pointsSomewhere) {
            const char* playlistId = state.playlist->Attribute("id");
            play->SetAttribute("playlist", playlistId ? playlistId : "");
            // The index is the position among all play elements, so it is taken from entries: with
            // entries {0, 2} on page 0, "movie1" gets index 2.
            play->SetAttribute("index", state.entries[size_t(state.base() + number)]);
        }
    } else if (std::strcmp(item, "prevpage") == 0) {
        pointsSomewhere = state.page > 0;
        if (pointsSomewhere) play->SetAttribute("menu", menuId(templateElement, state.page - 1));
    } else if (std::strcmp(item, "nextpage") == 0) {
        pointsSomewhere = state.page + 1 < state.pageCount;
        if (pointsSomewhere) play->SetAttribute("menu", menuId(templateElement, state.page + 1));
    } else if (std::strcmp(item, "pageup") == 0) {
        const char* parent = templateElement->Attribute("parent-menu");
        pointsSomewhere = parent != nullptr;
        if (pointsSomewhere) play->SetAttribute("menu", parent);
    } else {
        throw CError(3, source, "item");
    }
    // A jump to a page or entry that does not exist would only fail late in the encode.
    if (!pointsSomewhere) dropAction(state, action);
}

// An action with both a select and a play can arrive here twice; a second listing would remove a
// node already deleted.
void CTheme::dropAction(SExpansion& state, TiXmlElement* action) {
    if (std::find(state.droppedActions.begin(), state.droppedActions.end(), action) == state.droppedActions.end())
        state.droppedActions.push_back(action);
}

// Replaces movies elements anywhere below the menus with movie elements for their playlist's
// entries. The new ones go to the end of the parent.
void CTheme::replaceMovies(TiXmlElement* menus) {
    std::vector<TiXmlElement*> work{menus};
    while (!work.empty()) {
        TiXmlElement* element = work.back();
        work.pop_back();
        for (TiXmlElement* child = element->FirstChildElement(); child;) {
            // Fetched first, because RemoveChild deletes the child. For the same reason the
            // playlist id, which points into it, is used before the removal.
            TiXmlElement* next = child->NextSiblingElement();
            if (child->ValueStr() == "movies") {
                const char* playlist = child->Attribute("playlist");
                if (!playlist) throw CError(2, child, "playlist");
                SExpansion state;
                selectPlaylist(playlist, state);
                element->RemoveChild(child);
                for (size_t entry = 0; entry < state.entries.size(); ++entry) appendMovie(state, entry, element);
            } else {
                work.push_back(child);
            }
            child = next;
        }
    }
}

void CTheme::addJobTexts(TiXmlElement* stream) {
    if (!m_pJobTexts) return;
    for (const TiXmlElement* text = m_pJobTexts->FirstChildElement("text"); text;
         text = text->NextSiblingElement("text")) {
        // One plain text: a text that came in several CDATA sections (split at a "]]>" it
        // holds) would be written back as sections on lines of their own, or as one
        // section that ends early.
        TiXmlElement copy("text");
        for (const TiXmlAttribute* a = text->FirstAttribute(); a; a = a->Next()) copy.SetAttribute(a->Name(), a->Value());
        copy.InsertEndChild(TiXmlText(getElementText(text)));
        stream->InsertEndChild(copy);
    }
}

// Renumbers the job's button texts for the page: the job counts play positions, the page its own
// buttons. If page 1 opens with the entry at play position 7, the job's "button.movie7" is written
// as "button.movie0". The first text with the wanted id is used; without one, nothing is added for
// that button.
void CTheme::addButtonTexts(const SExpansion& state, TiXmlElement* stream) {
    if (!m_pJobTexts) return;
    const int64_t count = static_cast<int64_t>(state.entries.size());
    for (int64_t i = 0; i < state.moviesPerPage && state.base() + i < count; ++i) {
        const std::string wanted = "button.movie" + std::to_string(state.entries[size_t(state.base() + i)]);
        for (const TiXmlElement* text = m_pJobTexts->FirstChildElement("text"); text;
             text = text->NextSiblingElement("text")) {
            const char* id = text->Attribute("id");
            if (!id || wanted != id) continue;
            TiXmlElement* buttonText = appendElement(stream, "text");
            buttonText->SetAttribute("id", "button.movie" + std::to_string(i));
            buttonText->InsertEndChild(TiXmlText(getElementText(text)));
            break;
        }
    }
}

// Adds a true flag for each button on the page, in id order because the map is sorted; null
// entries stand for buttons that this page lacks.
void CTheme::addFlags(const SExpansion& state, TiXmlElement* stream) {
    for (const auto& [id, button] : state.buttonMap) {
        if (!button) continue;
        TiXmlElement* flag = appendElement(stream, "bool");
        flag->SetAttribute("name", id);
        flag->SetAttribute("value", "true");
    }
}

}  // namespace reelforge
