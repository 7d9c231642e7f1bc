/*
 * Reads a theme package into a CTheme: load opens the zip, parses theme.xml and passes the root to
 * readRoot, which fills in the settings, the thumbnail and the two formats' documents. The
 * catalogue that serves the pictures lives on load's stack, so everything has to be read from it
 * before load returns. The theme remembers its file after a successful load, and reload and
 * getDisplayName work from that file.
 */
#include "editor/shell/Theme.h"

#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "graphics/ResourceStores.h"

namespace med {
namespace theme {

namespace {

constexpr double kFormatWidth = 160.0;

graphics::CRect2D formatRect(double ratio) {
    // The inner cast drops any fraction, so heights are whole: 160 / (4/3) gives 120 and 160 /
    // (16/9) gives 90.
    return {0.0, 0.0, kFormatWidth, static_cast<double>(static_cast<int>(kFormatWidth / ratio))};
}

}  // namespace

void CThemeFormat::resetDocument() {
    m_pDocument = graphics::newGraphicDocument();
    m_pDocument->setContentBox(getRect());
}

peru::P<graphics::CGraphicDocument> CThemeFormat::getDocument() {
    if (!m_pDocument) resetDocument();
    return m_pDocument;
}

void CThemeFormat::read(const wxXmlNode* formats, graphics::IResourceInputStore* store) {
    // Dropping the old document first means a package without this format leaves none behind;
    // getDocument then makes an empty one on demand.
    m_pDocument = nullptr;
    const wxXmlNode* format = wxutil::findChildElement(formats, getXmlName());
    if (!format) return;
    const wxXmlNode* content = wxutil::findChildElement(format, "graphicdocument");
    if (!content) return;
    resetDocument();
    m_pDocument->readXml(content, store);
}

graphics::CRect2D CThemeFormat_43::getRect() const { return formatRect(4.0 / 3.0); }

graphics::CRect2D CThemeFormat_169::getRect() const { return formatRect(16.0 / 9.0); }

CTheme::CTheme() {
    // The order is the index that getFormat takes, and CThemeList relies on it: 4:3 first, then
    // 16:9.
    m_formats.push_back(peru::makeObject<CThemeFormat_43>());
    m_formats.push_back(peru::makeObject<CThemeFormat_169>());
}

CTheme::~CTheme() = default;

bool CTheme::load(const wxFileName& file) {
    // A damaged package is answered with false, not with the toolkit's
    // message boxes.
    wxLogNull quiet;
    wxFFileInputStream input(file.GetFullPath());
    if (!input.IsOk()) return false;
    wxZipInputStream zip(input);
    graphics::CZipCatalogue catalogue(zip);
    // Read through the catalogue, whose caps keep a hostile archive from
    // inflating without bound.
    std::vector<unsigned char> bytes;
    if (!catalogue.readEntry("theme.xml", bytes)) return false;
    wxXmlDocument document;
    {
        wxMemoryInputStream text(bytes.data(), bytes.size());
        if (!document.Load(text, "UTF-8") || !document.GetRoot()) return false;
    }
    // The parsed document no longer needs the text. clear alone would keep the capacity, so
    // shrink_to_fit asks for the memory back before the pictures are read.
    bytes.clear();
    bytes.shrink_to_fit();
    readRoot(document.GetRoot(), &catalogue);
    // Taken after readRoot, because pictures are read, and refused, during that call.
    m_nRefusedPictures = catalogue.getRefusedPictureCount();
    m_file = file;
    return true;
}

void CTheme::readRoot(const wxXmlNode* root, graphics::IResourceInputStore* store) {
    m_pThumbnail.reset();
    for (const peru::P<CThemeFormat>& format : m_formats) format->resetDocument();
    // Nothing of an earlier load may remain.
    m_dDuration = 30.0;
    m_dFadeDuration = 1.0;
    m_nCategory = 0;
    if (const wxXmlNode* settings = wxutil::findChildElement(root, "settings")) {
        m_dDuration = wxutil::getAttributeDouble(settings, "duration", 30.0);
        m_dFadeDuration = wxutil::getAttributeDouble(settings, "fadeduration", 1.0);
        m_nCategory = wxutil::getAttributeInt(settings, "category", 0);
    }
    {
        wxFileName ignored;
        // The caller owns the returned bitmap: a usable one moves into m_pThumbnail, an unusable
        // one is deleted here, and deleting null does nothing.
        wxBitmap* thumbnail = store->readBitmap(root, "attachment-thumbnail", ignored);
        if (thumbnail && thumbnail->IsOk()) m_pThumbnail.reset(thumbnail);
        else delete thumbnail;
    }
    const wxXmlNode* formats = wxutil::findChildElement(root, "formats");
    if (!formats) return;
    for (const peru::P<CThemeFormat>& format : m_formats) format->read(formats, store);
}

peru::P<CTheme> CTheme::reload() const {
    auto fresh = peru::makeObject<CTheme>();
    // The copy is returned even when load answers false; it then has the constructor's defaults
    // and no file.
    fresh->load(m_file);
    return fresh;
}

wxString CTheme::getDisplayName() const {
    // A file blue.medtheme gives the key med.file.blue.medtheme, with "blue" as the text to fall
    // back on.
    const wxString key = "med.file." + m_file.GetFullName();
    return peru::localizeToWx(wxutil::toPeruString(key), wxutil::toPeruString(m_file.GetName()));
}

wxString getThemeCategoryTag(int category) {
    switch (category) {
        case 1: return "med.CThemeCategory.logo";
        case 2: return "med.CThemeCategory.tc_subtitle";
        default: return wxString();
    }
}

wxString getThemeCategoryName(int category) {
    switch (category) {
        // The key's spelling is the one the language packs carry.
        case 0: return peru::localizeToWx("med.theme.CTHemeCategories.theme", "Theme");
        case 1: return peru::localizeToWx("med.theme.CThemeCategories.logo", "Logos");
        case 2: return peru::localizeToWx("med.theme.CThemeCategories.subtitle", "Subtitle");
        default: return peru::localizeToWx("med.theme.CThemeCategories.unknown", "Unknown");
    }
}

// Has to agree with the cases above, which number the categories 0 to 2.
int getThemeCategoryCount() { return 3; }

}  // namespace theme
}  // namespace med
