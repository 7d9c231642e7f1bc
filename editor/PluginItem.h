// A transition or filter plug-in of the catalogue as the project settings
// know it: by its name. The catalogue fills in the rest when it reads the
// plug-in's description.
#pragma once

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace med {

class CPluginItem : public peru::CObject {
public:
    // Reads the description file into the item; true when it is usable.
    virtual bool loadDescription(const wxString& path) = 0;

    wxString getName() const { return m_sName; }
    wxString getTextId() const { return m_sTextId; }

protected:
    wxString m_sTextId;
    wxString m_sName;
};

// Finds a transition plug-in by its exact name.
class ITransitionLookup {
public:
    virtual ~ITransitionLookup() = default;
    // Null when no transition has that name.
    virtual peru::P<CPluginItem> findTransition(const wxString& name) = 0;
};

}  // namespace med
