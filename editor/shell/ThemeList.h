// The theme panel's list: an icon list of the themes of one category with
// thumbnails rendered from copies of their documents.
#pragma once

#include <memory>
#include <vector>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "base/object/Pointer.h"
#include "editor/shell/Theme.h"
#include "editor/shell/ThemeManager.h"

namespace med {

class CThemeList : public wxListView {
public:
    static constexpr int kMinimumWidth = 225;
    static constexpr const char* kFramePicture = "theme_thumb_background.png";
    // The thumbnail area inside the frame picture.
    static constexpr int kAreaLeft = 10, kAreaTop = 10, kAreaWidth = 130, kAreaHeight = 66;

    // Shows the services object's catalogue unless given one.
    CThemeList(wxWindow* parent, wxWindowID id, CThemeManager* manager = nullptr);
    ~CThemeList() override;

    // Themes of the category; for a category above 0 only those whose 4:3
    // document has an element with the category's tag.
    void fill(int category);
    int getCategory() const { return m_nCategory; }
    peru::P<theme::CTheme> getTheme(int row) const { return m_entries.at(static_cast<size_t>(row)); }
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }
    wxImageList* getThumbnails() const { return m_pImages.get(); }
    // The title of the list's one column (shown in report view).
    const wxString& getColumnTitle() const { return m_sColumnTitle; }

    // The document drawn into the frame picture, fully opaque.
    static wxBitmap renderThumbnail(graphics::CGraphicContainer& document);

protected:
    // Row item's text and image.
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    peru::P<CThemeManager> m_pManager;
    std::unique_ptr<wxImageList> m_pImages;
    std::vector<peru::P<theme::CTheme>> m_entries;
    int m_nCategory = 0;
    wxString m_sColumnTitle;
};

// A separate copy of the document, elements and resources included.
peru::P<graphics::CGraphicDocument> copyGraphicDocument(graphics::CGraphicContainer& document);

}  // namespace med
