/*
 * Fills an item from its XML description. Each kind's loadDescription passes its root and source
 * element names to readDescription, which resets the item and reads it, and then judges from the
 * fields whether the item is usable. A file that can't be loaded still makes readDescription
 * return true, but leaves the item hidden and without a source, so both kinds refuse it.
 */
#include "editor/plugins/PluginItem.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/plugins/ExtraParams.h"

namespace med {

namespace {

// The file name a "src" stands for: its folder part counts for nothing, and
// a name that would leave the description's folder is none.
wxString fileNameOf(const wxString& src) {
    // Keeps the last part only: "sub/fade.png" becomes "fade.png", which the callers look for in
    // the description's own folder.
    const wxString name = wxFileName(src).GetFullName();
    if (name == "." || name == "..") return wxString();
    return name;
}

}  // namespace

peru::P<IExtraParams> CPluginItem::createExtraParams() const {
    peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
    // The objects are shared, so setValue on a string value shows in the parameter and in each set
    // made from it. Without parameters the set is empty, not null.
    for (const peru::P<CPluginParams>& param : m_params) set->addValues(*param->getValues());
    return set;
}

wxString transitionKey(const CPluginItem& item) {
    return item.getTextId().empty() ? item.getName() : item.getTextId();
}

bool CPluginItem::readDescription(const wxString& path, const wxString& rootName, const wxString& sourceName) {
    // An item read twice keeps nothing of the first reading.
    m_sTextId.clear();
    m_nSpecialUse = 0;
    m_nUseOnly = 0;
    // Hidden until a "params" element says otherwise: a description without one stays hidden.
    m_bHide = true;
    m_params.clear();
    m_pIcon.reset();
    m_sourceFile.Clear();

    m_sPath = wxFileName(path).GetPath();
    m_sName = "No Transition Name";
    m_sDescriptionName.clear();
    m_sSource.clear();

    wxXmlDocument document;
    bool loaded;
    {
        // A broken description is dropped quietly, not shown in a log window.
        wxLogNull quiet;
        loaded = wxFileName::FileExists(path) && document.Load(path) && document.GetRoot();
    }
    if (loaded) {
        const wxXmlNode* root = document.GetRoot();
        // The fields are already reset here, so a wrong root leaves an empty item with the default
        // name, not the earlier reading.
        if (root->GetName() != rootName) return false;
        if (const wxXmlNode* name = wxutil::findChildElement(root, "name")) {
            m_nSpecialUse = wxutil::getAttributeInt(name, "specialuse", 0);
            m_nUseOnly = wxutil::getAttributeInt(name, "useonly", 0);
            m_sTextId = name->GetAttribute("textid", wxString());
            const wxString text = name->GetAttribute("text", wxString());
            m_sDescriptionName = text;
            // With both id and text the name is localized, with text alone it is the text; an id
            // without text keeps the default name.
            if (!m_sTextId.empty() && !text.empty())
                m_sName = peru::localizeToWx(wxutil::toPeruString(m_sTextId), wxutil::toPeruString(text));
            else if (m_sTextId.empty() && !text.empty())
                m_sName = text;
        }
        if (const wxXmlNode* source = wxutil::findChildElement(root, sourceName))
            m_sSource = fileNameOf(source->GetAttribute("src", wxString()));
        readIcon(wxutil::findChildElement(root, "icon"));
        if (const wxXmlNode* params = wxutil::findChildElement(root, "params")) {
            // A hidden plug-in's parameters are not read at all, so its list stays empty.
            m_bHide = wxutil::getAttributeBool(params, "hide", true);
            if (!m_bHide) {
                std::vector<wxXmlNode*> elements;
                wxutil::findChildElements(params, "param", elements);
                for (const wxXmlNode* element : elements) {
                    peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
                    // The parameter is given the display name, so the "name" element has to be
                    // read before "params".
                    param->readXml(m_sName, *element);
                    m_params.push_back(param);
                }
            }
        }
    }
    m_sourceFile = wxFileName(m_sPath, m_sSource);
    return true;
}

void CPluginItem::readIcon(const wxXmlNode* icon) {
    if (!icon) return;
    const wxString name = fileNameOf(icon->GetAttribute("src", wxString()));
    if (name.empty()) return;
    const wxFileName file(m_sPath, name);
    if (!file.FileExists()) return;
    wxLogNull quiet;
    wxImage image;
    // An icon that can't be read is no error: m_pIcon stays null from the reset and the item can
    // still be usable.
    if (!image.LoadFile(file.GetFullPath(), wxBITMAP_TYPE_ANY) || !image.IsOk()) return;
    auto bitmap = std::make_unique<wxBitmap>(image);
    if (bitmap->IsOk()) m_pIcon = std::move(bitmap);
}

bool CAnimationItem::loadDescription(const wxString& path) {
    if (!readDescription(path, "transitionfile", "sequence")) return false;
    return hasSource() && !m_bHide;
}

bool CFilterItem::loadDescription(const wxString& path) {
    if (!readDescription(path, "filterfile", "filter")) return false;
    // The special use was reset to 0 before reading, so only a description that gives 100 itself
    // passes by the second test.
    return (hasSource() && !m_bHide) || m_nSpecialUse == kAlphaFade;
}

}  // namespace med
