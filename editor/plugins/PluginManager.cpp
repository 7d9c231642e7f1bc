/*
 * Builds the list of transition and filter plug-ins from two folders of XML descriptions and
 * answers lookups in it. Both loaders go through one scan, which puts an item with a fixed use
 * number into its slot and appends the others to one shared list. A full load starts in
 * hasNeededPlugins, which empties that list first; the loaders on their own append to what is
 * there. Transition lookups walk the list and fall back on an index of names from the language
 * packs. That index is built on first need under its own lock and dropped when transitions are
 * loaded again.
 */
#include "editor/plugins/PluginManager.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filename.h>

#include "appbase/wxutil/LanguagePack.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"

namespace med {

namespace {

const int kFileNotReadable = 8;

}  // namespace

CPluginManager::CPluginManager() = default;

// The flag, not the content of the strings, decides where the loaders look, so a folder given here
// is used even when it is empty.
CPluginManager::CPluginManager(const wxString& animationsDir, const wxString& filterDir)
    : m_animationsDir(animationsDir), m_filterDir(filterDir), m_bOwnFolders(true) {}

CPluginManager::~CPluginManager() = default;

wxString CPluginManager::getAnimationName(int index) const {
    if (index < 0 || index >= getAnimationCount()) return wxString();
    return m_animations[static_cast<size_t>(index)]->getName();
}

// Item chooses the class that parses each file. slots and uses are parallel arrays: an item whose
// special use equals uses[i] goes to *slots[i]. An item whose number is not in the caller's table
// is listed like a plain one; a filter with use 1, for example, is listed, because loadFilters
// passes 100 to 103.
template <class Item>
void CPluginManager::scan(const wxString& folder, const wxString& pattern, const wxString& unreadable,
                          const wxString& unopenable, peru::P<CPluginItem>* const* slots, const int* uses,
                          int slotCount) {
    if (!wxFileName::DirExists(folder) || !wxFileName::IsDirReadable(folder))
        throw CError(kFileNotReadable, wxString::Format(unreadable, folder));
    wxArrayString found;
    {
        // Opened just to learn whether it can be; GetAllFiles is static and opens the folder
        // itself.
        wxDir dir(folder);
        if (!dir.IsOpened()) throw CError(kFileNotReadable, wxString::Format(unopenable, folder));
        // wxDIR_DIRS makes the search go down into subfolders, so a description may lie at any
        // depth.
        wxDir::GetAllFiles(folder, &found, pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }
    // The traversal's order is the file system's; sorted, the lists and the
    // later of two descriptions with one fixed job are the same everywhere.
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const wxString& path : found) paths.push_back(path.utf8_string());
    // Compares UTF-8 bytes, not numbers: transition10.xml comes before transition2.xml.
    std::sort(paths.begin(), paths.end());

    for (const std::string& utf8 : paths) {
        const wxString path = wxString::FromUTF8(utf8);
        peru::P<CPluginItem> item = peru::makeObject<Item>();
        try {
            // A description that answers false is skipped silently; one that throws ends the whole
            // scan, and the items stored before it stay.
            if (!item->loadDescription(path)) continue;
        } catch (const CError& error) {
            // Said with the file it came from, so that the user can mend it.
            const char* text = error.getString();
            // Keeps the code, so callers can still tell the kinds of error apart, and adds the
            // path to the text.
            throw CError(error.getCode(), wxString::FromUTF8(text ? text : "") + " \"" + path + "\"");
        }
        const int use = item->getSpecialUse();
        bool held = false;
        // A later item replaces the one in the slot. An item that takes a slot never enters
        // m_animations, so neither the index-based getters nor findTransition can reach it.
        for (int i = 0; i < slotCount && !held; ++i) {
            if (uses[i] == use) {
                *slots[i] = item;
                held = true;
            }
        }
        if (!held) m_animations.push_back(item);
    }
}

bool CPluginManager::loadTransitions() {
    {
        // The names are read again for the transitions listed now.
        std::lock_guard<std::mutex> lock(m_namesLock);
        // Dropped before the scan, so that the index is rebuilt even if the scan throws. Otherwise
        // old names would go on leading to items of the earlier load. The lock is released before
        // any file is read.
        m_bNamesRead = false;
        m_namesInEveryLanguage.clear();
    }
    const wxString folder =
        m_bOwnFolders ? m_animationsDir : CRivazAdozezApp::getInstance()->getAnimationsDir().GetPath();
    peru::P<CPluginItem>* const slots[] = {&m_specialUse1, &m_specialUse2, &m_specialUse3};
    const int uses[] = {1, 2, 3};
    scan<CAnimationItem>(folder, "transition*.xml", "transition directory not readable: \"%s\"",
                         "could not open transitions directory \"%s\"", slots, uses, 3);
    return true;
}

bool CPluginManager::loadFilters() {
    const wxString folder = m_bOwnFolders ? m_filterDir : CRivazAdozezApp::getInstance()->getFilterDir().GetPath();
    peru::P<CPluginItem>* const slots[] = {&m_specialUse100, &m_specialUse101, &m_specialUse102, &m_specialUse103};
    const int uses[] = {100, 101, 102, 103};
    scan<CFilterItem>(folder, "filter*.xml", "plugin directory not readable \"%s\"",
                      "plugin directory not readable \"%s\"", slots, uses, 4);
    return true;
}

bool CPluginManager::hasNeededPlugins() {
    // Cleared once, before both loaders, because they append to the same list; clearing it between
    // them would lose the transitions.
    m_animations.clear();
    loadTransitions();
    loadFilters();
    const peru::P<CPluginItem>* const slots[] = {&m_specialUse1,   &m_specialUse2,   &m_specialUse3,  &m_specialUse100,
                                                 &m_specialUse101, &m_specialUse102, &m_specialUse103};
    for (const peru::P<CPluginItem>* slot : slots)
        if (!*slot || !(*slot)->hasSource()) return false;
    // Slot items do not count here: folders holding exactly the seven fixed plug-ins still give
    // false.
    return !m_animations.empty();
}

// Each pass covers the whole list before the next begins, so a text id match on a late item beats
// a name match on an early one.
peru::P<CPluginItem> CPluginManager::findTransition(const wxString& key) {
    if (key.empty()) return nullptr;
    // The list also holds filters; the cast keeps a filter with the same id or name from being
    // returned as a transition.
    const auto find = [&](wxString (CPluginItem::*field)() const) -> peru::P<CPluginItem> {
        for (const peru::P<CPluginItem>& item : m_animations)
            if (dynamic_cast<CAnimationItem*>(item.get()) && (item.get()->*field)() == key) return item;
        return nullptr;
    };
    if (peru::P<CPluginItem> identified = find(&CPluginItem::getTextId)) return identified;
    // Older projects stored the name shown in the language they were saved in.
    if (peru::P<CPluginItem> named = find(&CPluginItem::getName)) return named;
    if (peru::P<CPluginItem> described = find(&CPluginItem::getDescriptionName)) return described;
    return findByAnyLanguage(key);
}

// The lock is held while the index is built, so a second caller waits for the finished index. A
// name that is not found does not cause another reading; that needs a new loadTransitions.
peru::P<CPluginItem> CPluginManager::findByAnyLanguage(const wxString& name) {
    std::lock_guard<std::mutex> lock(m_namesLock);
    if (!m_bNamesRead) {
        m_bNamesRead = true;
        // Text ids are turned into UTF-16 keys to match the keys of the pack entries. With emplace
        // the first item listed keeps a repeated id, the same one that findTransition would
        // return.
        std::map<std::u16string, peru::P<CPluginItem>> byTextId;
        for (const peru::P<CPluginItem>& item : m_animations) {
            if (dynamic_cast<CAnimationItem*>(item.get()) && !item->getTextId().empty())
                byTextId.emplace(peru::toU16String(wxutil::toPeruString(item->getTextId())), item);
        }
        wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
        for (const wxString& module : locale->getPackGroupNames()) {
            const peru::P<wxutil::CLocalePacks> group = locale->findPackGroup(module);
            // A group that is not found is null and ends the loop before its first step.
            for (int i = 0; group && i < group->getCount(); ++i) {
                wxutil::LanguagePackReader reader;
                try {
                    wxutil::readLanguagePackTexts(reader, wxutil::toPeruString(group->getPack(i)->getPath()));
                } catch (const std::exception&) {
                    // A damaged pack names nothing.
                    continue;
                }
                wxutil::PackTextIterator it(reader.table);
                while (const wxutil::PackTextEntry* entry = it.next()) {
                    if (!entry->key.present || entry->text.text.empty()) continue;
                    // Pack entries whose key is no transition's text id are passed over. If two
                    // packs translate one id as "Fade" and "Blende", both names lead to the same
                    // item.
                    const auto found = byTextId.find(entry->key.text);
                    if (found == byTextId.end()) continue;
                    const std::u16string& text = entry->text.text;
                    // The first pack to use a name keeps it.
                    m_namesInEveryLanguage.emplace(
                        wxutil::toWxString(peru::String(text.c_str(), static_cast<int32_t>(text.size()))),
                        found->second);
                }
            }
        }
    }
    const auto found = m_namesInEveryLanguage.find(name);
    return found == m_namesInEveryLanguage.end() ? nullptr : found->second;
}

void installPluginManagerHook() {
    SServiceHooks& hooks = CRivazAdozezApp::hooks();
    // The maker uses the default constructor, so its catalogue reads the application's folders,
    // and each call makes a new one.
    if (!hooks.makePluginManager)
        hooks.makePluginManager = [] { return peru::P<peru::IBase>(peru::makeObject<CPluginManager>()); };
}

}  // namespace med
