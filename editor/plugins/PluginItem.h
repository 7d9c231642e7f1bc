// A transition or filter plug-in as its description file announces it: text
// id and display name, the plug-in file, its fixed job, its icon and its
// parameters. The project settings know it by its name.
#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/plugins/PluginParams.h"

class wxXmlNode;

namespace med {

class IExtraParams;

// Made and destroyed inline: the shell's code that holds items by name needs
// nothing of the time line's library.
class CPluginItem : public peru::CObject {
public:
    CPluginItem() = default;
    ~CPluginItem() override = default;

    // Reads the description file into the item; true when it is usable.
    // Raises the parameters' CError 6 and 7.
    virtual bool loadDescription(const wxString& path) = 0;

    wxString getName() const { return m_sName; }
    // The name the description itself gives, before any language pack.
    wxString getDescriptionName() const { return m_sDescriptionName; }
    wxString getTextId() const { return m_sTextId; }
    bool hasSource() const { return !m_sSource.empty(); }
    wxFileName getSourceFile() const { return m_sourceFile; }
    int getSpecialUse() const { return m_nSpecialUse; }
    int getUseOnly() const { return m_nUseOnly; }
    bool isHidden() const { return m_bHide; }
    // The item keeps it; null when there is none.
    wxBitmap* getIcon() const { return m_pIcon.get(); }
    const std::vector<peru::P<CPluginParams>>& getParams() const { return m_params; }
    // A new set holding the values of all parameters, shared with them.
    peru::P<IExtraParams> createExtraParams() const;

protected:
    // The steps both kinds share: rootName is the root the kind needs,
    // sourceName the element naming its plug-in file. Whether the result is
    // usable is the caller's to say; false when the root was wrong.
    bool readDescription(const wxString& path, const wxString& rootName, const wxString& sourceName);

    wxString m_sPath;
    wxString m_sTextId;
    wxString m_sName;
    wxString m_sDescriptionName;
    wxString m_sSource;
    int m_nSpecialUse = 0;
    int m_nUseOnly = 0;
    bool m_bHide = true;
    std::vector<peru::P<CPluginParams>> m_params;
    wxFileName m_sourceFile;
    std::unique_ptr<wxBitmap> m_pIcon;

private:
    void readIcon(const wxXmlNode* icon);
};

// Described by a "transitionfile".
class CAnimationItem : public CPluginItem {
public:
    bool loadDescription(const wxString& path) override;
};

// Described by a "filterfile"; the alpha fade (special use 100) is usable
// without a source and unhidden.
class CFilterItem : public CPluginItem {
public:
    static constexpr int kAlphaFade = 100;
    bool loadDescription(const wxString& path) override;
};

// Finds a transition plug-in by the key a project stores for it.
class ITransitionLookup {
public:
    virtual ~ITransitionLookup() = default;
    // Null when no transition has that key.
    virtual peru::P<CPluginItem> findTransition(const wxString& name) = 0;
};

// What a project stores for a transition: its text id, which no language
// changes, or its name where it has none.
wxString transitionKey(const CPluginItem& item);

}  // namespace med
