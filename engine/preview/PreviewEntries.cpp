/*
 * Turns the clips and menus of an XML tree into numbered entries, each with a renderer and
 * possibly sound, and moves the selection among them as points and keys arrive. The build first
 * empties the old state, then copies the menus, so that selection and navigation work on nodes
 * held here. Selecting an entry finds its menu node in that copy and tells the listeners, the
 * renderers among them, first the menu and then the button. Keys run the actions written under the
 * current button, which lead back into menu or button selection. One lock guards the entries and
 * the selection; it must be re-entrant, because locked methods call each other.
 */
#include "engine/preview/PreviewEntries.h"

#include "engine/media/BufferedVideoExtractor.h"
#include "engine/preview/CachingSubpictureSource.h"
#include "engine/core/Error.h"
#include "engine/encode/SubpictureSource.h"
#include "engine/core/Utilities.h"
#include "engine/preview/MixRenderer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace reelforge {

namespace {

// Reads "<prefix>%d" as the ids of movies and scene menus are written.
bool readNumbered(const char* text, const char* prefix, int32_t& number) {
    // With the prefix "movie", "movie12" gives 12, while "movie" alone fails because no digits
    // follow. Text after the digits is ignored, and the number stays untouched on failure.
    const size_t length = std::strlen(prefix);
    if (!text || std::strncmp(text, prefix, length) != 0) return false;
    int value = 0;
    if (std::sscanf(text + length, "%d", &value) != 1) return false;
    number = value;
    return true;
}

bool attributeIs(const TiXmlElement* element, const char* name, const char* value) {
    // A missing attribute counts as no match.
    const char* text = element->Attribute(name);
    return text && std::strcmp(text, value) == 0;
}

}  // namespace

// The controls may be null; the play, pause, resume and stop keys then do nothing.
CPreviewEntries::CPreviewEntries(IPreviewControls* controls) : m_pControls(controls) {}

// Clearing here takes the menu nodes away from the listeners before the copy that owns them is
// destroyed.
CPreviewEntries::~CPreviewEntries() { clear(); }

// The exact names are tested first, then the numbered ones. Only the kind is kept: the number in
// the id is dropped, and an entry's place within its type comes from the order of building.
int32_t CPreviewEntries::typeOfId(const char* id) {
    if (!id) return kOther;
    if (std::strcmp(id, "intro") == 0) return kIntro;
    if (std::strcmp(id, "main") == 0) return kMain;
    int32_t number = 0;
    if (readNumbered(id, "movie", number)) return kMovie;
    if (readNumbered(id, "scenes", number)) return kScenes;
    return kOther;
}

void CPreviewEntries::clear() {
    ccr::CLockHolder hold(m_lock);
    // Renderers still held elsewhere must not keep nodes of the menus copy that goes now.
    for (const auto& listener : m_listeners) {
        // This must come before the menus are cleared, since the listeners hold plain pointers
        // into that tree.
        listener->setMenu(nullptr);
        listener->setButton(nullptr);
    }
    // Listeners added from outside go too, so they have to be added again after each build.
    m_listeners.clear();
    m_entries.clear();
    for (auto& list : m_typeLists) list.clear();
    m_menus.Clear();
    m_pCurrentMenu = nullptr;
    m_pCurrentButton = nullptr;
    m_nSelected = -1;
}

// An error thrown by an entry leaves the ones added before it in place. Nothing is selected
// afterwards; a null root just leaves everything empty.
void CPreviewEntries::build(const TiXmlElement* root, const SEntrySettings& settings) {
    ccr::CLockHolder hold(m_lock);
    clear();
    if (!root) return;
    if (const TiXmlElement* clips = root->FirstChildElement("clips")) {
        for (const TiXmlElement* clip = clips->FirstChildElement("clip"); clip;
             clip = clip->NextSiblingElement("clip")) {
            addEntry(settings, clip->FirstChildElement("video"), nullptr, clip->FirstChildElement("audio"),
                     clip->Attribute("id"), nullptr);
        }
    }
    if (const TiXmlElement* menus = root->FirstChildElement("menus")) {
        // A copy, so the menu nodes kept by entries and listeners do not depend on the caller's
        // document. The loop must walk the copy, not the original.
        m_menus = *menus;
        for (const TiXmlElement* menu = m_menus.FirstChildElement("menu"); menu;
             menu = menu->NextSiblingElement("menu")) {
            const TiXmlElement* background = menu->FirstChildElement("background");
            // A menu without a background gets no entry and so takes no number, yet it stays in
            // the copy.
            if (!background) continue;
            addEntry(settings, background->FirstChildElement("video"), background->FirstChildElement("subpicture"),
                     background->FirstChildElement("audio"), menu->Attribute("id"), menu);
        }
    }
}

// Builds the picture chain from the inside out, then the renderer and the sound. The lists are
// touched only at the end, so an exception on the way leaves no half-made entry.
int32_t CPreviewEntries::addEntry(const SEntrySettings& s, const TiXmlElement* video, const TiXmlElement* subpicture,
                                  const TiXmlElement* audio, const char* id, const TiXmlElement* menuNode) {
    ccr::CLockHolder hold(m_lock);
    if (!video) throw CError(0, menuNode, "video");
    if (!s.animationFactory || !s.output) throw CError(4, 0, "the preview's entries have no factory or output");

    SEntry entry;
    entry.type = typeOfId(id);
    entry.menuNode = menuNode;

    peru::P<IAnimationExtractor> picture;
    s.animationFactory->createFromXML(picture, s.context, s.width, s.height, s.rateNumerator, s.rateDenominator,
                                      s.pixelAspectX, s.pixelAspectY, video);
    if (!picture) throw CError(1, video, video->Value());
    const char* src = video->Attribute("src");
    if (s.cacheAnimations && src && isM3DAnimFile(src) && s.previewFactory) {
        peru::P<IAnimationExtractor> cached;
        s.previewFactory->createCacheExtractor(cached, s.context, picture.get(), s.cacheListener);
        // When no cache extractor comes back, the picture is used uncached.
        if (cached) picture = cached;
    }

    peru::P<CSubpictureSource> pictures;
    peru::P<CBufferedVideoExtractor> innerReadAhead;
    std::vector<uint32_t> palette(CMixRenderer::kPaletteSize, 0);
    if (subpicture) {
        peru::P<IAnimationExtractor> highlight;
        s.animationFactory->createFromXML(highlight, s.context, s.width, s.height, s.rateNumerator,
                                          s.rateDenominator, s.pixelAspectX, s.pixelAspectY, subpicture);
        if (!highlight) throw CError(1, subpicture, subpicture->Value());
        // The order of wrapping matters here: picture, then read-ahead if buffered, then the
        // caching partner outermost. Without caching, the picture stays as it is and the renderer
        // is asked to do the read-ahead.
        if (s.cacheAnimations) {
            // The highlights are rendered once and replayed; the picture ends their caching.
            // The partner ends it on the thread that draws them, so a read-ahead goes inside it.
            if (s.buffered) {
                innerReadAhead = peru::makeObject<CBufferedVideoExtractor>(picture.get(), CMixRenderer::kFramesAhead);
                picture = innerReadAhead;
            }
            auto caching = peru::makeObject<CCachingSubpictureSource>(highlight.get(), subpicture);
            picture = peru::makeObject<CCachingSubpictureSourcePartnerExtractor>(picture.get(), caching.get());
            pictures = caching;
        } else {
            pictures = peru::makeObject<CSubpictureSource>(highlight.get(), subpicture);
        }
        // The palette belongs to the menu, two levels above: subpicture, background, menu. Without
        // one the table stays all zero.
        const TiXmlNode* background = subpicture->Parent();
        const TiXmlElement* menu = background && background->Parent() ? background->Parent()->ToElement() : nullptr;
        const TiXmlElement* paletteElement = menu ? menu->FirstChildElement("palette") : nullptr;
        if (paletteElement) {
            const std::vector<uint32_t> four = readPaletteEntries(paletteElement);
            // The four colours repeat through the whole table, so index 5 takes colour 1 and index
            // 6 colour 2. The reader must return at least four entries.
            for (size_t i = 0; i < palette.size(); ++i) palette[i] = four[i % 4];
        }
    }

    // The last argument is false when a read-ahead already sits inside the chain, so that frames
    // are not buffered twice.
    auto renderer =
        peru::makeObject<CMixRenderer>(s.output, picture.get(), pictures.get(), palette, s.buffered && !innerReadAhead);
    // The renderer sees only the partner as its picture, so the read-ahead inside it is handed
    // over separately.
    if (innerReadAhead) renderer->setReadAhead(innerReadAhead.get());
    entry.renderer = renderer;

    if (audio && s.audioFactory) {
        peru::P<IAudioExtractor> sound;
        s.audioFactory->createFromXML(sound, s.context, kAudioRate, audio);
        // Sound is optional: without an audio element, a factory or an extractor the entry's audio
        // stays null.
        if (sound) entry.audio = peru::makeObject<CAudioRenderer>(sound.get(), s.buffered, s.audioBackend);
    }

    const int32_t number = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(std::move(entry));
    // The type is read from the stored entry because the local one has been moved from.
    m_typeLists[m_entries.back().type].push_back(number);
    m_listeners.push_back(renderer);
    return number;
}

// ---- entries by number and type ----------------------------------------------------------

int32_t CPreviewEntries::getEntryCount() {
    ccr::CLockHolder hold(m_lock);
    return static_cast<int32_t>(m_entries.size());
}

int32_t CPreviewEntries::getEntryType(int32_t entry) {
    ccr::CLockHolder hold(m_lock);
    return isEntry(entry) ? m_entries[static_cast<size_t>(entry)].type : -1;
}

// The place among entries of the same type, from 0. If entries 2 and 5 are the scene menus, entry
// 5 gives 1. An unknown entry gives -1.
int32_t CPreviewEntries::getEntryOrdinal(int32_t entry) {
    ccr::CLockHolder hold(m_lock);
    if (!isEntry(entry)) return -1;
    const auto& list = m_typeLists[m_entries[static_cast<size_t>(entry)].type];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == entry) return static_cast<int32_t>(i);
    return -1;
}

// The reverse of the ordinal: type and place give the entry number, or -1 when either is out of
// range. Callers pass that -1 on to the menu selection, which then deselects.
int32_t CPreviewEntries::getEntryOfType(int32_t type, int32_t n) {
    ccr::CLockHolder hold(m_lock);
    if (type < 0 || type >= kTypeCount) return -1;
    const auto& list = m_typeLists[type];
    return n >= 0 && n < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(n)] : -1;
}

int32_t CPreviewEntries::getEntryCountOfType(int32_t type) {
    ccr::CLockHolder hold(m_lock);
    return type >= 0 && type < kTypeCount ? static_cast<int32_t>(m_typeLists[type].size()) : 0;
}

// The node lies in the menus copy and is valid only until the next clear or build; the lock covers
// just the lookup. Clips have none and give null.
const TiXmlElement* CPreviewEntries::getEntryMenuNode(int32_t entry) {
    ccr::CLockHolder hold(m_lock);
    return isEntry(entry) ? m_entries[static_cast<size_t>(entry)].menuNode : nullptr;
}

void CPreviewEntries::getRenderer(int32_t entry, peru::P<IAnimationRenderer>& result) {
    ccr::CLockHolder hold(m_lock);
    result = isEntry(entry) ? m_entries[static_cast<size_t>(entry)].renderer : nullptr;
}

void CPreviewEntries::getAudioRenderer(int32_t entry, peru::P<IAudioRenderer>& result) {
    ccr::CLockHolder hold(m_lock);
    result = isEntry(entry) ? m_entries[static_cast<size_t>(entry)].audio : nullptr;
}

// ---- navigation ----------------------------------------------------------------------------

void CPreviewEntries::selectMenu(int32_t entry) {
    ccr::CLockHolder hold(m_lock);
    m_nSelected = isEntry(entry) ? entry : -1;
    m_pCurrentMenu = nullptr;
    if (m_nSelected >= 0) {
        std::string id;
        const int32_t type = m_entries[static_cast<size_t>(m_nSelected)].type;
        if (type == kMain) {
            id = "main";
        } else if (type == kScenes) {
            // The id is made from the ordinal, so the second scene menu built is looked up as
            // "scenes1".
            id = "scenes" + std::to_string(getEntryOrdinal(m_nSelected));
        }
        if (!id.empty()) m_pCurrentMenu = findElementById(&m_menus, "menu", id.c_str());
    }
    notifyMenu();
    // The old button belongs to the menu just left. No default is chosen here; that takes a button
    // selection with a null id.
    setButton(nullptr);
}

int32_t CPreviewEntries::getSelectedMenu() {
    ccr::CLockHolder hold(m_lock);
    return m_nSelected;
}

void CPreviewEntries::reselect(int32_t previous) {
    ccr::CLockHolder hold(m_lock);
    const int32_t count = static_cast<int32_t>(m_entries.size());
    // Wraps a number from before a rebuild into the new range: 5 with 3 entries selects 2. A
    // negative number or an empty list deselects.
    selectMenu(count > 0 && previous >= 0 ? previous % count : -1);
}

// Called with the lock held, so listeners are told of menu and button in the order of the changes.
void CPreviewEntries::notifyMenu() {
    for (const auto& listener : m_listeners) listener->setMenu(m_pCurrentMenu);
}

void CPreviewEntries::setButton(const TiXmlElement* button) {
    m_pCurrentButton = button;
    for (const auto& listener : m_listeners) listener->setButton(button);
}

void CPreviewEntries::selectButton(const char* id) {
    ccr::CLockHolder hold(m_lock);
    if (!m_pCurrentMenu) {
        setButton(nullptr);
        return;
    }
    const TiXmlElement* buttons = m_pCurrentMenu->FirstChildElement("buttons");
    // A null id means the menu's default button. A select action without a button attribute also
    // ends up here.
    if (!id && buttons) id = buttons->Attribute("default");
    setButton(buttons && id ? findElementById(buttons, "button", id) : nullptr);
}

bool CPreviewEntries::hitTest(int32_t x, int32_t y) {
    ccr::CLockHolder hold(m_lock);
    const TiXmlElement* buttons = m_pCurrentMenu ? m_pCurrentMenu->FirstChildElement("buttons") : nullptr;
    if (!buttons) return false;
    bool matched = false;
    for (const TiXmlElement* button = buttons->FirstChildElement("button"); button;
         button = button->NextSiblingElement("button")) {
        const TiXmlElement* rectElement = button->FirstChildElement("rect");
        if (!rectElement) continue;
        // The rectangle depends on the stored frame size, so that must be set before points are
        // tested, and the point must be in the same frame coordinates.
        const SRect r = readCenteredRect(rectElement, m_nFrameWidth, m_nFrameHeight);
        // Left and top edges count as inside, right and bottom do not, so buttons that touch never
        // share a point.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            // The search goes on after a hit, so of overlapping buttons the last in the document
            // stays selected. A miss leaves the current button alone.
            setButton(button);
            matched = true;
        }
    }
    return matched;
}

void CPreviewEntries::handleKey(int32_t key) {
    // Indexed directly by the key, so the names must keep the order of the key constants, with
    // left as 0.
    static const char* const kKeyNames[] = {"left", "right", "up", "down", "enter"};
    if (key >= kLeft && key <= kEnter) {
        ccr::CLockHolder hold(m_lock);
        runAction(kKeyNames[key]);
        return;
    }
    if (key == kMenu) {
        ccr::CLockHolder hold(m_lock);
        // Without a main menu the key leaves the selection as it is.
        if (getEntryCountOfType(kMain) >= 1) selectMenu(getEntryOfType(kMain, 0));
        return;
    }
    // The owner's controls may wait for its render thread, which takes this lock to find
    // its renderer: they run outside it.
    if (!m_pControls) return;
    switch (key) {
    case kPlay: m_pControls->play(); break;
    case kPause: m_pControls->pause(); break;
    case kResume: m_pControls->resume(); break;
    case kStop: m_pControls->stop(); break;
    default: break;
    }
}

// Expects the lock to be held. The first action whose key matches is taken, and its first child
// element is the command; without a button, action or command nothing happens.
void CPreviewEntries::runAction(const char* keyName) {
    if (!m_pCurrentButton) return;
    const TiXmlElement* action = m_pCurrentButton->FirstChildElement("action");
    while (action && !attributeIs(action, "key", keyName)) action = action->NextSiblingElement("action");
    const TiXmlElement* what = action ? action->FirstChildElement() : nullptr;
    if (!what) return;
    if (std::strcmp(what->Value(), "play") == 0) {
        playMenu(what);
    } else if (std::strcmp(what->Value(), "select") == 0) {
        selectButton(what->Attribute("button"));
    }
}

void CPreviewEntries::playMenu(const TiXmlElement* play) {
    int32_t number = 0;
    if (attributeIs(play, "menu", "main")) {
        selectMenu(getEntryOfType(kMain, 0));
    } else if (readNumbered(play->Attribute("menu"), "scenes", number)) {
        // The number is a place among the scene entries: "scenes2" selects the third one built,
        // and a place that does not exist deselects.
        selectMenu(getEntryOfType(kScenes, number));
    } else if (attributeIs(play, "playlist", "main")) {
        // Stays 0 when the index attribute is missing, which selects the first movie.
        int index = 0;
        play->QueryIntAttribute("index", &index);
        selectMenu(getEntryOfType(kMovie, index));
    }
}

const TiXmlElement* CPreviewEntries::getCurrentMenu() {
    ccr::CLockHolder hold(m_lock);
    return m_pCurrentMenu;
}

const TiXmlElement* CPreviewEntries::getCurrentButton() {
    ccr::CLockHolder hold(m_lock);
    return m_pCurrentButton;
}

void CPreviewEntries::setFrameSize(int32_t width, int32_t height) {
    ccr::CLockHolder hold(m_lock);
    m_nFrameWidth = width;
    m_nFrameHeight = height;
}

void CPreviewEntries::addMenuListener(IMenuListener* listener) {
    ccr::CLockHolder hold(m_lock);
    // A new listener is not told the current menu or button; it hears of them at the next change.
    if (listener) m_listeners.push_back(listener);
}

}  // namespace reelforge
