/*
 * Builds a project document as an XML tree and turns it into text. The constructor lays out the
 * root and four section elements, the write methods append to their section, and getXML adds the
 * remaining sections and serialises the tree. One running counter numbers tracks and music alike,
 * so an element's index follows the order of the write calls. For a file that is missing, an
 * element kept from an earlier read is copied and only what differs is rewritten, so the rest of
 * its content comes back out as it went in.
 */
#include "editor/project/XmlWriter.h"

#include <cmath>

#include <wx/sstream.h>

#include "appbase/wxutil/Conversion.h"
#include "graphics/GraphicContainer.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

// The caller owns the node until it is appended; from then on the parent deletes it.
wxXmlNode* newElement(const wxString& name) { return new wxXmlNode(wxXML_ELEMENT_NODE, name); }

wxString decimal(double value) { return wxutil::doubleToXmlString(value); }

wxString integer(int value) { return wxString::Format("%d", value); }

wxXmlAttribute* findAttribute(wxXmlNode* element, const wxString& name) {
    for (wxXmlAttribute* attribute = element->GetAttributes(); attribute; attribute = attribute->GetNext())
        if (attribute->GetName() == name) return attribute;
    return nullptr;
}

// Keeps the attribute's text while it says the same as value.
void keepOrSet(wxXmlNode* element, const wxString& name, const wxString& value, bool same) {
    wxXmlAttribute* attribute = findAttribute(element, name);
    if (!attribute) {
        element->AddAttribute(name, value);
    } else if (!same) {
        attribute->SetValue(value);
    }
}

constexpr double kSame = 0.0001;

void keepOrSetDecimal(wxXmlNode* element, const wxString& name, double value) {
    // The fallback lies 1.0 away from value, far outside kSame, so an attribute that yields it
    // does not count as the same.
    const double stored = wxutil::getAttributeDouble(element, name, value + 1.0);
    keepOrSet(element, name, decimal(value), std::fabs(stored - value) < kSame);
}

wxXmlNode* newCutsElement(const TCutList& cuts) {
    wxXmlNode* cutsElement = newElement("cuts");
    for (const auto& [from, to] : cuts) {
        wxXmlNode* cut = newElement("cut");
        cut->AddAttribute("from", decimal(from));
        cut->AddAttribute("to", decimal(to));
        wxutil::appendChildNode(cutsElement, cut);
    }
    return cutsElement;
}

// The cuts as the reader takes them from an element.
TCutList cutsOf(const wxXmlNode* element) {
    TCutList cuts;
    const wxXmlNode* list = wxutil::findChildElement(element, "cuts");
    for (const wxXmlNode* cut = list ? list->GetChildren() : nullptr; cut; cut = cut->GetNext()) {
        if (cut->GetType() != wxXML_ELEMENT_NODE || cut->GetName() != "cut") continue;
        const double from = wxutil::getAttributeDouble(cut, "from", 0.0);
        const double to = wxutil::getAttributeDouble(cut, "to", 0.0);
        // Empty cuts are passed over as in CSettingsReader::readContent. If only one side dropped
        // them, a stored cut from 4.0 to 4.0 would make the lists differ and the cuts would be
        // rewritten without a change.
        if (to != from) cuts.emplace_back(from, to);
    }
    return cuts;
}

// Compared pair by pair, so the same cuts in another order count as different.
bool sameCuts(const TCutList& a, const TCutList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].first - b[i].first) >= kSame || std::fabs(a[i].second - b[i].second) >= kSame) return false;
    return true;
}

void keepOrSetIndex(wxXmlNode* element, int value) {
    const wxString index = integer(value);
    // The comparison is by text: a stored "07" becomes "7".
    keepOrSet(element, "index", index, element->GetAttribute("index", wxString()) == index);
}

}  // namespace

CXmlWriter::CXmlWriter(bool slideshow) {
    wxXmlNode* root = newElement("rivazadozez");
    root->AddAttribute("slideshow", slideshow ? "true" : "false");
    m_document.SetRoot(root);
    // The document owns these through the root; the members only point into the tree and stay
    // valid while the root stays in place.
    m_pTracks = newElement("tracks");
    m_pSettings = newElement("settings");
    m_pMusicItems = newElement("musicitems");
    m_pSubtitles = newElement("subtitles");
    for (wxXmlNode* container : {m_pTracks, m_pSettings, m_pMusicItems, m_pSubtitles})
        wxutil::appendChildNode(root, container);
}

CXmlWriter::~CXmlWriter() = default;

wxXmlNode* CXmlWriter::newItemElement(const wxString& name, const wxFileName& file) {
    wxXmlNode* element = newElement(name);
    element->AddAttribute("filename", toFileUri(file.GetFullPath()));
    return element;
}

// The unnamed arguments are accepted but not stored. The place on the time line is kept by the
// order of the elements, which the reader adds one after another.
void CXmlWriter::writeVideo(const wxFileName& file, const TCutList& cuts, double, double startOffset,
                            double duration, double, bool, IExtraParams* params) {
    wxXmlNode* element = newItemElement("video", file);
    element->AddAttribute("index", integer(m_nIndex++));
    element->AddAttribute("starttime", decimal(startOffset));
    element->AddAttribute("duration", decimal(duration));
    // No cuts element means no cuts to the reader, so an empty list needs none.
    if (!cuts.empty()) wxutil::appendChildNode(element, newCutsElement(cuts));
    if (params) params->writeXml(element);
    wxutil::appendChildNode(m_pTracks, element);
}

void CXmlWriter::writePicture(const wxFileName& file, double, double duration, double rotation,
                              IExtraParams* params) {
    wxXmlNode* element = newItemElement("picture", file);
    element->AddAttribute("duration", decimal(duration));
    element->AddAttribute("index", integer(m_nIndex++));
    element->AddAttribute("rotation", decimal(rotation));
    if (params) params->writeXml(element);
    wxutil::appendChildNode(m_pTracks, element);
}

void CXmlWriter::writeMissingPicture(const wxFileName& file, double start, double duration, double rotation,
                                     const wxXmlNode* stored) {
    if (!stored) {
        writePicture(file, start, duration, rotation, nullptr);
        return;
    }
    // A copy, because the tree deletes what is appended to it while stored stays with the caller.
    // The file name and any extra children are left as they were read.
    auto* element = new wxXmlNode(*stored);
    keepOrSetDecimal(element, "duration", duration);
    keepOrSetIndex(element, m_nIndex++);
    keepOrSetDecimal(element, "rotation", rotation);
    wxutil::appendChildNode(m_pTracks, element);
}

void CXmlWriter::writeMissingVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset,
                                   double duration, const wxXmlNode* stored) {
    if (!stored) {
        writeVideo(file, cuts, start, startOffset, duration, 0.0, false, nullptr);
        return;
    }
    auto* element = new wxXmlNode(*stored);
    keepOrSetIndex(element, m_nIndex++);
    keepOrSetDecimal(element, "starttime", startOffset);
    keepOrSetDecimal(element, "duration", duration);
    // The old cuts are replaced as a whole once one differs; otherwise even the text of their
    // numbers stays.
    if (!sameCuts(cutsOf(element), cuts)) {
        // RemoveChild only unlinks the node, so it is deleted by hand. The loop clears repeated
        // cuts elements too, as a leftover would stand before the new one.
        while (wxXmlNode* old = wxutil::findChildElement(element, "cuts")) {
            element->RemoveChild(old);
            delete old;
        }
        if (!cuts.empty()) wxutil::appendChildNode(element, newCutsElement(cuts));
    }
    wxutil::appendChildNode(m_pTracks, element);
}

void CXmlWriter::writeMissingMusic(const wxFileName& file, double duration, const wxXmlNode* stored) {
    if (!stored) {
        writeMusic(file, duration);
        return;
    }
    auto* element = new wxXmlNode(*stored);
    keepOrSetDecimal(element, "duration", duration);
    keepOrSetIndex(element, m_nIndex++);
    wxutil::appendChildNode(m_pMusicItems, element);
}

void CXmlWriter::writeMusic(const wxFileName& file, double duration) {
    wxXmlNode* element = newItemElement("music", file);
    element->AddAttribute("duration", decimal(duration));
    element->AddAttribute("index", integer(m_nIndex++));
    wxutil::appendChildNode(m_pMusicItems, element);
}

void CXmlWriter::writeSubtitle(int specialUse, graphics::CGraphicDocument* document, double start,
                               double duration, double fadeDuration) {
    wxXmlNode* element = newElement("subtitle");
    element->AddAttribute("fromposition", decimal(start));
    element->AddAttribute("duration", decimal(duration));
    element->AddAttribute("fadeduration", decimal(fadeDuration));
    element->AddAttribute("specialuse", integer(specialUse));
    // Appended even without a document, since readContent skips a subtitle that has no
    // documentdata element.
    wxXmlNode* data = newElement("documentdata");
    if (document) {
        // Pictures whose file is still there are kept by reference.
        const peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
        store->setSkipExistingFiles(true);
        document->writeXml(data, store.get());
    }
    wxutil::appendChildNode(element, data);
    wxutil::appendChildNode(m_pSubtitles, element);
}

void CXmlWriter::writeSetting(const wxString& key, const wxString& value) {
    wxXmlNode* element = newElement("setting");
    element->AddAttribute("key", key);
    element->AddAttribute("value", value);
    wxutil::appendChildNode(m_pSettings, element);
}

void CXmlWriter::writeSettingList(const wxString& key, const wxArrayString& values) {
    wxXmlNode* element = newElement("setting");
    element->AddAttribute("key", key);
    // Marks the setting as a list for the reader, even when it is "0".
    element->AddAttribute("count", integer(static_cast<int>(values.size())));
    for (const wxString& value : values) {
        wxXmlNode* item = newElement("item");
        item->AddAttribute("value", value);
        wxutil::appendChildNode(element, item);
    }
    wxutil::appendChildNode(m_pSettings, element);
}

void CXmlWriter::setEngineContent(const wxXmlNode* root) {
    // A copy of its own, so the caller's tree may change or go; null drops content set before.
    m_pEngineContent.reset(root ? new wxXmlNode(*root) : nullptr);
}

wxString CXmlWriter::getXML() {
    // Call this once, after the writes: each call appends another display-system and title to the
    // same tree.
    wxXmlNode* root = m_document.GetRoot();
    wxXmlNode* display = newElement("display-system");
    // Any value other than 1, 0 included, is written as the second choice: "ntsc" here and "4:3"
    // below.
    display->AddAttribute("norm", m_nTvNorm == 1 ? "pal" : "ntsc");
    display->AddAttribute("aspect-ratio", m_nAspectRatio == 1 ? "16:9" : "4:3");
    wxutil::appendChildNode(root, display);
    if (m_pEngineContent) {
        wxXmlNode* engine = newElement("reelforge-xml");
        // release hands the copy to the tree, which deletes it from then on.
        wxutil::appendChildNode(engine, m_pEngineContent.release());
        wxutil::appendChildNode(root, engine);
    }
    wxXmlNode* title = newElement("title");
    title->AddAttribute("default", wxString());
    title->AddAttribute("name", m_sTitle);
    wxutil::appendChildNode(root, title);

    wxString text;
    wxStringOutputStream stream(&text);
    m_document.Save(stream, 1);
    return text;
}

peru::P<CXmlWriter> createXmlWriter(bool slideshow) { return peru::makeObject<CXmlWriter>(slideshow); }

}  // namespace med
