// Theme packages: a zip archive with "theme.xml" (settings, a thumbnail and
// one graphic document per aspect ratio) and the pictures and rich texts the
// documents name. The program only reads them.
#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"
#include "graphics/GraphicContainer.h"

class wxXmlNode;

namespace graphics {
class IResourceInputStore;
}

namespace med {
namespace theme {

// One aspect-ratio variant of a theme.
class CThemeFormat : public peru::CObject {
public:
    virtual wxString getAspectRatioText() const = 0;
    // Left 0, top 0, width 160, height 160 / ratio truncated.
    virtual graphics::CRect2D getRect() const = 0;
    virtual wxString getXmlName() const = 0;

    // A new empty document whose content box is getRect().
    void resetDocument();
    // Made empty on first use.
    peru::P<graphics::CGraphicDocument> getDocument();
    // Reads this format's child of "formats"; errors of the document's
    // reader pass on.
    void read(const wxXmlNode* formats, graphics::IResourceInputStore* store);

private:
    peru::P<graphics::CGraphicDocument> m_pDocument;
};

class CThemeFormat_43 : public CThemeFormat {
public:
    wxString getAspectRatioText() const override { return "4:3"; }
    graphics::CRect2D getRect() const override;
    wxString getXmlName() const override { return "format_43"; }
};

class CThemeFormat_169 : public CThemeFormat {
public:
    wxString getAspectRatioText() const override { return "16:9"; }
    graphics::CRect2D getRect() const override;
    wxString getXmlName() const override { return "format_169"; }
};

class CTheme : public peru::CObject {
public:
    CTheme();
    ~CTheme() override;

    // False for an archive without "theme.xml" or with one that is not
    // well-formed (the theme then keeps its defaults). Errors of the
    // documents' readers pass on.
    bool load(const wxFileName& file);
    // A fresh copy from this theme's file.
    peru::P<CTheme> reload() const;

    int getFormatCount() const { return static_cast<int>(m_formats.size()); }
    // 0 is 4:3, 1 is 16:9.
    peru::P<CThemeFormat> getFormat(int index) const { return m_formats.at(static_cast<size_t>(index)); }
    double getDuration() const { return m_dDuration; }
    double getFadeDuration() const { return m_dFadeDuration; }
    int getCategory() const { return m_nCategory; }
    // Null when the package has none.
    const wxBitmap* getThumbnail() const { return m_pThumbnail.get(); }
    wxFileName getFile() const { return m_file; }
    // Pictures left out for their size by the last load.
    int getRefusedPictureCount() const { return m_nRefusedPictures; }
    // "med.file.<name>.<ext>" from the language packs, the bare name by default.
    wxString getDisplayName() const;

private:
    void readRoot(const wxXmlNode* root, graphics::IResourceInputStore* store);

    wxFileName m_file;
    std::unique_ptr<wxBitmap> m_pThumbnail;
    int m_nRefusedPictures = 0;
    std::vector<peru::P<CThemeFormat>> m_formats;
    double m_dDuration = 30.0;
    double m_dFadeDuration = 1.0;
    int m_nCategory = 0;
};

// 0 theme (every element), 1 logos, 2 subtitle.
wxString getThemeCategoryTag(int category);
wxString getThemeCategoryName(int category);
int getThemeCategoryCount();

}  // namespace theme
}  // namespace med
