/*
 * Wraps the engine's themes and turns a job's XML into the content a theme makes of it. The job
 * first gets a block of texts with the disc title and the localized play label, then goes to the
 * theme's convert call as UTF-8 together with the base URI and the temporary folder. A theme is
 * found by comparing ids.
 */
#include "media/ReelforgeTheme.h"

#include <string>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"

namespace med {

namespace {

// A CDATA section ends at the first "]]>", so a text holding one is split
// there into sections that each keep part of it.
void appendCdataText(wxXmlNode* parent, const wxString& text) {
    const wxString end = "]]>";
    wxString rest = text;
    for (;;) {
        const int at = rest.Find(end);
        if (at == wxNOT_FOUND) break;
        // Cutting after "]]" leaves ">" for the next section, so neither holds the full end mark:
        // "a]]>b" becomes "a]]" and ">b".
        wxutil::appendChildNode(parent, new wxXmlNode(wxXML_CDATA_SECTION_NODE, wxString(), rest.Left(at + 2)));
        rest = rest.Mid(at + 2);
    }
    // Runs for empty text too, so the element has at least one section.
    wxutil::appendChildNode(parent, new wxXmlNode(wxXML_CDATA_SECTION_NODE, wxString(), rest));
}

wxXmlNode* textElement(const wxString& id, const wxString& text) {
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "text");
    element->AddAttribute("id", id);
    appendCdataText(element, text);
    return element;
}

}  // namespace

wxString addDiscTexts(const wxString& jobXml, const wxString& discTitle, const wxString& playText) {
    wxXmlDocument document;
    const std::string bytes = jobXml.utf8_string();
    // The stream reads from bytes without copying, so bytes must live until Load is done.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    // Text that does not parse, or has no root, gives an empty string.
    if (!document.Load(in) || !document.GetRoot()) return wxString();
    auto* texts = new wxXmlNode(wxXML_ELEMENT_NODE, "texts");
    wxutil::appendChildNode(texts, textElement("disc.title", discTitle));
    wxutil::appendChildNode(texts, textElement("button.play", playText));
    wxutil::appendChildNode(document.GetRoot(), texts);
    wxMemoryOutputStream out;
    document.Save(out, 1);
    std::string saved(out.GetSize(), '\0');
    if (!saved.empty()) out.CopyTo(&saved[0], saved.size());
    return wxString::FromUTF8(saved.data(), saved.size());
}

CReelforgeTheme::CReelforgeTheme(reelforge::ITheme* theme, const wxString& temporaryFolder)
    : m_pTheme(theme), m_sTemporaryFolder(temporaryFolder) {
    // Holds a reference of its own, which the destructor gives back.
    if (m_pTheme) m_pTheme->addRef();
}

CReelforgeTheme::~CReelforgeTheme() {
    if (m_pTheme) m_pTheme->release();
}

wxString CReelforgeTheme::getId() const {
    const char* id = m_pTheme ? m_pTheme->getId() : nullptr;
    return id ? wxString::FromUTF8(id) : wxString();
}

wxString CReelforgeTheme::buildJobXml(const wxString& jobXml, const wxString& baseUri, const wxString& discTitle) {
    const wxString job =
        addDiscTexts(jobXml, discTitle, peru::localizeToWx("med.CReelforgeTheme.playbutton", "Play"));
    // Named strings keep the c_str() pointers valid throughout the convert call.
    const std::string text = job.utf8_string(), base = baseUri.utf8_string(),
                      temporary = m_sTemporaryFolder.utf8_string();
    const char* content = m_pTheme->convert(text.c_str(), base.c_str(), temporary.c_str());
    return content ? wxString::FromUTF8(content) : wxString();
}

peru::P<CReelforgeTheme> CReelforgeThemes::findTheme(const wxString& id) const {
    for (const peru::P<CReelforgeTheme>& theme : m_themes) {
        // With duplicate ids the first theme in the list wins.
        if (theme->getId() == id) return theme;
    }
    return nullptr;
}

}  // namespace med
