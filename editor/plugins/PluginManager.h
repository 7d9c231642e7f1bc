// The catalogue of the engine's transition and filter plug-ins: every
// description found in the animations and filter folders, with the seven
// plug-ins that do a fixed job of the engine job kept apart.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/plugins/PluginItem.h"

namespace med {

class CPluginManager : public peru::CObject, public ITransitionLookup {
public:
    // Scans the services object's animations and filter folders.
    CPluginManager();
    // Scans the given folders instead.
    CPluginManager(const wxString& animationsDir, const wxString& filterDir);
    ~CPluginManager() override;

    // Lists the folders' plug-ins afresh (the fixed-job slots keep what they
    // hold) and answers whether every fixed job has a plug-in with a source
    // and at least one plug-in is listed. Raises CError 8 for a folder it
    // cannot read and a description's parameter error.
    bool hasNeededPlugins();
    bool loadTransitions();
    bool loadFilters();

    int getAnimationCount() const { return static_cast<int>(m_animations.size()); }
    // Empty outside the list.
    wxString getAnimationName(int index) const;
    // The index must lie inside the list.
    peru::P<CPluginItem> getAnimation(unsigned index) const { return m_animations.at(index); }

    peru::P<CPluginItem> getSpecialUse1() const { return m_specialUse1; }
    peru::P<CPluginItem> getSpecialUse2() const { return m_specialUse2; }
    peru::P<CPluginItem> getSpecialUse3() const { return m_specialUse3; }
    peru::P<CPluginItem> getSpecialUse100() const { return m_specialUse100; }
    peru::P<CPluginItem> getSpecialUse101() const { return m_specialUse101; }
    peru::P<CPluginItem> getSpecialUse102() const { return m_specialUse102; }
    peru::P<CPluginItem> getSpecialUse103() const { return m_specialUse103; }

    // A listed transition by its exact text id, else by its exact shown
    // name in the current language, in its description or in any language
    // pack (projects saved before stored the shown name); null for any
    // other text.
    peru::P<CPluginItem> findTransition(const wxString& key) override;

private:
    template <class Item>
    void scan(const wxString& folder, const wxString& pattern, const wxString& unreadable, const wxString& unopenable,
              peru::P<CPluginItem>* const* slots, const int* uses, int slotCount);

    // The transitions by every language pack's text of their text id, read
    // once on the first name no other way finds.
    peru::P<CPluginItem> findByAnyLanguage(const wxString& name);

    std::vector<peru::P<CPluginItem>> m_animations;
    std::mutex m_namesLock;
    bool m_bNamesRead = false;
    std::map<wxString, peru::P<CPluginItem>> m_namesInEveryLanguage;
    peru::P<CPluginItem> m_specialUse2, m_specialUse3, m_specialUse1, m_specialUse100, m_specialUse101,
        m_specialUse102, m_specialUse103;
    wxString m_animationsDir, m_filterDir;
    bool m_bOwnFolders = false;
};

// Lets the services object make the program's catalogue, unless a maker is
// set already.
void installPluginManagerHook();

}  // namespace med
