/*
 * Shows the themes of one category as icons. fill collects the matching themes from the manager,
 * copies the document for the current aspect ratio, replaces the title placeholders in the copy
 * and has renderThumbnail draw it into the frame picture. Entries, images and rows are built in
 * the same order, so one index serves all three. Both the entries and the image list belong to
 * this object; the control merely refers to the images.
 */
#include "editor/shell/ThemeList.h"

#include <wx/dcmemory.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/GraphicsServices.h"
#include "editor/shell/Utilities.h"
#include "graphics/Painting.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

const wxBitmap& framePicture() {
    // The image list's cell size and the thumbnails both come from this picture, which keeps their
    // sizes equal. The result is dereferenced unchecked, so the picture has to exist.
    return *CSkinManager::getInstance()->getBitmap(CThemeList::kFramePicture)->getBitmap();
}

}  // namespace

// Copies by writing the document to XML and reading it back. The same store has to serve both
// steps, since it holds the resources the written nodes refer to.
peru::P<graphics::CGraphicDocument> copyGraphicDocument(graphics::CGraphicContainer& document) {
    auto store = peru::makeObject<graphics::CBase64Resources>();
    wxXmlNode node(wxXML_ELEMENT_NODE, "graphicdocument");
    document.writeXml(&node, store.get());
    peru::P<graphics::CGraphicDocument> copy = graphics::newGraphicDocument();
    copy->readXml(&node, store.get());
    return copy;
}

CThemeList::CThemeList(wxWindow* parent, wxWindowID id, CThemeManager* manager)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxLC_ICON | wxLC_ALIGN_TOP) {
    SetBackgroundColour(wxNullColour);
    // May still be null when there is no services object or no catalogue; fill then shows an empty
    // list.
    m_pManager = manager ? manager : getThemeManager();
    SetMinSize(wxSize(kMinimumWidth, -1));
    const wxBitmap& frame = framePicture();
    m_pImages = std::make_unique<wxImageList>(frame.GetWidth(), frame.GetHeight(), true, 1);
    // GTK may place a notebook's hidden page before its sizer has run: at the
    // control's default size its scroll bar would be shorter than GTK allows.
    SetSize(wxSize(kMinimumWidth, frame.GetHeight()));
}

CThemeList::~CThemeList() {
    // The control must not keep a pointer into the list it is losing.
    SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
}

wxBitmap CThemeList::renderThumbnail(graphics::CGraphicContainer& document) {
    int width = 0, height = 0;
    const double aspect = currentDisplayAspect();
    // At 16:9 the wanted size is 130 by 73 (73.125 truncated), taller than the 66 available, so it
    // has to be fitted to the area.
    fitSizeKeepingAspect(kAreaWidth, kAreaHeight, kAreaWidth, static_cast<int>(kAreaWidth / aspect), width, height);

    wxImage content;
    // Drawn at twice the fitted size and scaled down afterwards. If rendering fails, content stays
    // invalid and the thumbnail shows just the frame and the gradient.
    std::unique_ptr<wxBitmap> rendered(graphics::renderContainerToBitmap(
        &document, nullptr, graphics::CVector2D(2.0 * width, 2.0 * height), document.getContentBox(), true));
    if (rendered && rendered->IsOk()) {
        content = rendered->ConvertToImage();
        rescaleImageKeepingAspect(content, wxSize(kAreaWidth, kAreaHeight));
    }

    // wxBitmap copies share their pixels, so going through wxImage gives this one its own and the
    // skin's picture is not drawn on.
    wxBitmap thumbnail(framePicture().ConvertToImage());
    {
        wxMemoryDC dc(thumbnail);
        dc.SetBrush(*wxWHITE_BRUSH);
        // Centres the fitted size in the area: a width of 117 leaves 13 over, half of it truncated
        // is 6, so the left edge is 10 + 6 = 16.
        const wxRect area(kAreaLeft + (kAreaWidth - width) / 2, kAreaTop + (kAreaHeight - height) / 2, width, height);
        dc.GradientFillLinear(area, *wxWHITE, wxColour(210, 210, 210), wxDOWN);
        if (content.IsOk()) dc.DrawBitmap(wxBitmap(content), area.GetTopLeft(), true);
        // The bitmap has to leave the device context before its pixels are read below.
        dc.SelectObject(wxNullBitmap);
    }
    wxImage image = thumbnail.ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // Overwrites whatever transparency the frame or the drawing left, one byte per pixel, so the
    // icon is opaque throughout.
    std::fill(alpha, alpha + static_cast<size_t>(image.GetWidth()) * image.GetHeight(), 255);
    return wxBitmap(image);
}

void CThemeList::fill(int category) {
    m_nCategory = category;
    m_pImages->RemoveAll();
    m_entries.clear();
    const wxString tag = theme::getThemeCategoryTag(category);
    if (m_pManager) {
        for (int i = 0; i < m_pManager->getThemeCount(); ++i) {
            peru::P<theme::CTheme> theme = m_pManager->getTheme(i);
            // The test uses the 4:3 document whatever ratio is shown, so a theme with the tagged
            // element in its 16:9 document alone is left out.
            if (category > 0 && !theme->getFormat(0)->getDocument()->hasElementWithTag(tag)) continue;
            m_entries.push_back(theme);
        }
    }
    const int formatIndex = CRivazAdozezApp::getInstance()->getAspectRatio() == 1 ? 1 : 0;
    for (const peru::P<theme::CTheme>& theme : m_entries) {
        // Copies: the catalogue's documents keep their placeholders.
        const peru::P<graphics::CGraphicDocument> source = theme->getFormat(formatIndex)->getDocument();
        peru::P<graphics::CGraphicDocument> copy = copyGraphicDocument(*source);
        peru::P<graphics::CGraphicDocument> shown;
        if (category > 0) {
            shown = graphics::newGraphicDocument();
            // Keeps the source's content box, so the picked elements appear at the same place and
            // scale as in the whole theme.
            shown->setContentBox(source->getContentBox());
            for (int e = 0; e < copy->getCount(); ++e) {
                const peru::P<graphics::CGraphicElement> element = copy->getElement(e);
                if (!element->hasTag(tag)) continue;
                replaceTitlePlaceholdersIn(element.get());
                shown->add(element.get());
            }
        } else {
            replaceTitlePlaceholdersInAll(copy.get());
            shown = copy;
        }
        m_pImages->Add(renderThumbnail(*shown));
    }
    DeleteAllItems();
    // SetImageList leaves ownership with m_pImages, unlike AssignImageList, which is why the
    // destructor has to detach it.
    SetImageList(m_pImages.get(), wxIMAGE_LIST_NORMAL);
    m_sColumnTitle = peru::localizeToWx("med.CThemeList.objects", "Objects");
    // The GTK list control has columns only in report view; a refill
    // replaces the column rather than adding another.
    if (InReportView()) {
        DeleteAllColumns();
        InsertColumn(0, m_sColumnTitle);
    }
    // The GTK list control is virtual only in report view: the rows are
    // made from the same answers a virtual list would ask for.
    for (long row = 0; row < static_cast<long>(m_entries.size()); ++row)
        InsertItem(row, OnGetItemText(row, 0), OnGetItemImage(row));
    Refresh();
}

wxString CThemeList::OnGetItemText(long item, long) const {
    if (item < 0 || item >= static_cast<long>(m_entries.size())) return wxString();
    return m_entries[static_cast<size_t>(item)]->getDisplayName();
}

// fill adds one image per entry in entry order, so the row number is also the image index.
int CThemeList::OnGetItemImage(long item) const { return static_cast<int>(item); }

}  // namespace med
