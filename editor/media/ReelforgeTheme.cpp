#include "editor/media/ReelforgeTheme.h"

#include <iterator>
#include <string>
#include <utility>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"

namespace med {

namespace {

// A CDATA section ends at the first "]]>", so a text holding one is split
// there into sections that each keep part of it.
wxString cdataSections(const wxString& text) {
    wxString sections, rest = text;
    for (;;) {
        const int at = rest.Find("]]>");
        if (at == wxNOT_FOUND) break;
        // The cut falls between "]]" and ">", so neither part holds the full end mark: "a]]>b"
        // becomes a section with "a]]" and one with ">b", which read together as the original
        // text.
        sections += "<![CDATA[" + rest.Left(at + 2) + "]]>";
        rest = rest.Mid(at + 2);
    }
    return sections + "<![CDATA[" + rest + "]]>";
}

// Stands in for a text while the document is saved: the toolkit would indent a
// CDATA section, and the blanks would become part of the text.
wxString placeholder(const wxString& id) { return "@@" + id + "@@"; }

}  // namespace

wxString addDiscTexts(const wxString& jobXml, const wxString& discTitle, const wxString& playText) {
    wxXmlDocument document;
    // The stream reads from this buffer without copying it, so the string has to outlive the
    // parsing.
    const std::string bytes = jobXml.utf8_string();
    wxMemoryInputStream in(bytes.data(), bytes.size());
    if (!document.Load(in) || !document.GetRoot()) return wxString();
    const std::pair<wxString, wxString> texts[] = {{"disc.title", discTitle}, {"button.play", playText}};
    auto* list = new wxXmlNode(wxXML_ELEMENT_NODE, "texts");
    for (const auto& [id, text] : texts) {
        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "text");
        element->AddAttribute("id", id);
        wxutil::appendChildNode(element, new wxXmlNode(wxXML_TEXT_NODE, wxString(), placeholder(id)));
        wxutil::appendChildNode(list, element);
    }
    // From here on the document owns the list and its children and deletes them with itself.
    wxutil::appendChildNode(document.GetRoot(), list);
    wxMemoryOutputStream out;
    document.Save(out, 1);
    std::string saved(out.GetSize(), '\0');
    if (!saved.empty()) out.CopyTo(&saved[0], saved.size());
    wxString result = wxString::FromUTF8(saved.data(), saved.size());
    // The texts are the document's last elements: their stand-ins are the last ones.
    size_t before = wxString::npos;
    for (auto it = std::rbegin(texts); it != std::rend(texts); ++it) {
        const wxString marker = ">" + placeholder(it->first) + "<";
        const size_t at = result.rfind(marker, before);
        if (at == wxString::npos) return wxString();
        // The marker includes the neighbouring ">" and "<", which must stay: for "disc.title" it
        // has 16 characters, of which the inner 14 are replaced.
        result.replace(at + 1, marker.length() - 2, cdataSections(it->second));
        before = at;
    }
    return result;
}

CReelforgeTheme::CReelforgeTheme(reelforge::ITheme* theme, const wxString& temporaryFolder)
    : m_pTheme(theme), m_sTemporaryFolder(temporaryFolder) {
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
    // Named strings, because convert() gets bare pointers that must stay valid throughout the
    // call.
    const std::string text = job.utf8_string(), base = baseUri.utf8_string(),
                      temporary = m_sTemporaryFolder.utf8_string();
    const char* content = m_pTheme->convert(text.c_str(), base.c_str(), temporary.c_str());
    return content ? wxString::FromUTF8(content) : wxString();
}

peru::P<CReelforgeTheme> CReelforgeThemes::findTheme(const wxString& id) const {
    for (const peru::P<CReelforgeTheme>& theme : m_themes) {
        if (theme->getId() == id) return theme;
    }
    return nullptr;
}

}  // namespace med
