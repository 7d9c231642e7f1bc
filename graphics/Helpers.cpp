/*
 * Builds menu items, tools, fonts, colours, bitmaps and pens for the rest of the graphics code.
 * The shorter menu and tool bar functions fill in an empty accelerator or a missing bitmap and
 * hand over to the fuller ones. The two bitmap functions serve rendering together: one gives black
 * surfaces to paint on, the other turns a painted surface into the alpha of a second one.
 */
#include "graphics/Helpers.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"

namespace graphics {

namespace {

wxString withAccelerator(const wxString& label, const wxString& accelerator) {
    return accelerator.empty() ? label : label + "\t" + accelerator;
}

}  // namespace

wxMenuItem* appendMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator,
                           const wxBitmap* bitmap) {
    auto* item = new wxMenuItem(menu, id, withAccelerator(label, accelerator), wxEmptyString, wxITEM_NORMAL);
    // The bitmap goes in before Append, where wx builds the native item; from Append on the menu
    // owns the item.
    if (bitmap) item->SetBitmap(*bitmap);
    return menu->Append(item);
}

wxMenuItem* appendPlainMenuItem(wxMenu* menu, int id, const wxString& label) {
    return appendMenuItem(menu, id, label, wxEmptyString, nullptr);
}

wxMenuItem* appendMenuItemWithBitmap(wxMenu* menu, int id, const wxString& label, const wxBitmap& bitmap) {
    return appendMenuItem(menu, id, label, wxEmptyString, &bitmap);
}

wxMenuItem* appendCheckMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator) {
    auto* item = new wxMenuItem(menu, id, withAccelerator(label, accelerator), wxEmptyString, wxITEM_CHECK);
    return menu->Append(item);
}

wxMenuItem* appendSubMenu(wxMenu* menu, wxMenu* subMenu, const wxString& label, const wxBitmap* bitmap) {
    // The item takes over subMenu and the menu takes over the item, so the caller must delete
    // neither.
    auto* item = new wxMenuItem(menu, wxID_ANY, label, wxEmptyString, wxITEM_NORMAL, subMenu);
    if (bitmap) item->SetBitmap(*bitmap);
    return menu->Append(item);
}

void appendSeparatorOnce(wxMenu* menu) {
    const size_t count = menu->GetMenuItemCount();
    // The count is tested first because it is unsigned: 0 - 1 would wrap to a huge position. An
    // empty menu therefore does get a separator.
    if (count > 0 && menu->FindItemByPosition(count - 1)->IsSeparator()) return;
    menu->AppendSeparator();
}

wxToolBarToolBase* addToolBarTool(wxToolBar* toolBar, int id, const wxString& label, const wxString& accelerator,
                                  const wxBitmap& bitmap) {
    // The short help is the bare label, without the tab and accelerator.
    return toolBar->AddTool(id, withAccelerator(label, accelerator), bitmap, wxNullBitmap, wxITEM_NORMAL, label,
                            wxEmptyString);
}

wxToolBarToolBase* addPlainToolBarTool(wxToolBar* toolBar, int id, const wxString& label, const wxBitmap& bitmap) {
    return addToolBarTool(toolBar, id, label, wxEmptyString, bitmap);
}

wxFont createFont(int pointSize, wxFontFamily family, wxFontStyle style, wxFontWeight weight, bool underlined,
                  const wxString& faceName, wxFontEncoding encoding) {
    return wxFont(pointSize, family, style, weight, underlined, faceName, encoding);
}

wxFont copyFont(const wxFont& font) {
    // Rebuilt from its attributes rather than copied as a wxFont, which would share its data; only
    // the seven passed here carry over.
    return createFont(font.GetPointSize(), font.GetFamily(), font.GetStyle(), font.GetWeight(), font.GetUnderlined(),
                      font.GetFaceName(), font.GetEncoding());
}

wxColour colourToGrey(const wxColour& colour, double redWeight, double greenWeight, double blueWeight,
                      unsigned char alpha) {
    // The 0.5 makes the later truncation round to nearest: (100, 50, 20) with weights 0.5, 0.25,
    // 0.25 gives 67.5 + 0.5, so 68. White with weights 0.5, 0.5, 0.25 gives 319, which wraps to
    // 63.
    const double grey = colour.Red() * redWeight + colour.Green() * greenWeight + colour.Blue() * blueWeight + 0.5;
    // Kept to 8 bits: weights summing above 1 wrap rather than saturate.
    const auto g = static_cast<unsigned char>(static_cast<unsigned int>(static_cast<long long>(grey)) & 0xFF);
    return wxColour(g, g, g, alpha);
}

wxBitmap blackBitmap(int width, int height) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Releases the bitmap from the DC, so that the caller can select it into another.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap bitmapWithAlphaFromMask(const wxBitmap& bitmap, const wxBitmap& mask, unsigned char maximumAlpha) {
    wxImage image = bitmap.ConvertToImage();
    const wxImage maskImage = mask.ConvertToImage();
    if (image.HasAlpha()) image.ClearAlpha();
    // This allocates the alpha without filling it, so the loop below must write each pixel. An
    // invalid mask counts as 0 by 0 and leaves the whole result transparent.
    image.SetAlpha();
    const int width = image.GetWidth(), height = image.GetHeight();
    const int maskWidth = maskImage.IsOk() ? maskImage.GetWidth() : 0;
    const int maskHeight = maskImage.IsOk() ? maskImage.GetHeight() : 0;
    unsigned char* alpha = image.GetAlpha();
    const unsigned char* maskPixels = maskImage.IsOk() ? maskImage.GetData() : nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = alpha + static_cast<size_t>(y) * width;
        if (y >= maskHeight) {
            std::fill(row, row + width, 0);
            continue;
        }
        const unsigned char* maskRow = maskPixels + static_cast<size_t>(y) * maskWidth * 3;
        // Image data is three bytes a pixel, red first. With a maximum of 200, red 255 gives alpha
        // 200 and red 40 stays 40.
        for (int x = 0; x < width; ++x) row[x] = x < maskWidth ? std::min(maximumAlpha, maskRow[3 * x]) : 0;
    }
    return wxBitmap(image, 32);
}

wxPen scaledPen(const wxDC& dc, const wxPen& pen, double widthMillimetres) {
    if (std::fabs(widthMillimetres) < 0.0001) return pen;
    // Millimetres to inches to pixels, rounded: 0.5 mm at 96 pixels per inch is 1.89, so 2.
    const int width = static_cast<int>(std::floor(widthMillimetres * dc.GetPPI().x * 0.03937007874015748 + 0.5));
    return wxPen(pen.GetColour(), width, pen.GetStyle());
}

wxString ArrangeTypeToStr(int arrangeType) {
    // The position in the table is the arrange type, so reordering rows changes what existing
    // numbers mean.
    static const struct {
        const char* key;
        const char* text;
    } names[] = {
        {"graphics.ArrangeType.Center", "Center"},
        {"graphics.ArrangeType.CenterVertical", "Center (Vertical)"},
        {"graphics.ArrangeType.CenterHorizontal", "Center (Horizontal)"},
        {"graphics.ArrangeType.Fitto", "Fit to"},
        {"graphics.ArrangeType.FittoVertical", "Fit to (Vertical)"},
        {"graphics.ArrangeType.FittoHorizontal", "Fit to (Horizontal)"},
    };
    if (arrangeType < 0 || arrangeType >= int(std::size(names))) {
        throw wxutil::CWXError("ArrangeTypeToStr. Unknwown arrange type:");
    }
    return peru::localizeToWx(names[arrangeType].key, names[arrangeType].text);
}

CVector2D scaleToFit(const CVector2D& available, const CVector2D& size) {
    // The smaller ratio fits both sides and keeps the proportions: 200 by 200 into 100 by 50 takes
    // 0.25 and gives 50 by 50. Both sides of size must be nonzero, as they are divisors.
    const double s = std::min(available.x / size.x, available.y / size.y);
    return size.scale(s);
}

}  // namespace graphics
