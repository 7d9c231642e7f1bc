// Small helpers of the graphics code: menus and tool bars, fonts, grey
// colours, black bitmaps, alpha from a mask, pens scaled from millimetres,
// the names of the arrangement commands and a few numbers.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>

#include "graphics/Geometry.h"

class wxDC;
class wxMenu;
class wxMenuItem;
class wxToolBar;
class wxToolBarToolBase;

namespace graphics {

// "label\taccelerator", or the label alone for an empty accelerator.
wxMenuItem* appendMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator,
                           const wxBitmap* bitmap);
wxMenuItem* appendPlainMenuItem(wxMenu* menu, int id, const wxString& label);
wxMenuItem* appendMenuItemWithBitmap(wxMenu* menu, int id, const wxString& label, const wxBitmap& bitmap);
wxMenuItem* appendCheckMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator);
wxMenuItem* appendSubMenu(wxMenu* menu, wxMenu* subMenu, const wxString& label, const wxBitmap* bitmap);
// No separator right after another one.
void appendSeparatorOnce(wxMenu* menu);
wxToolBarToolBase* addToolBarTool(wxToolBar* toolBar, int id, const wxString& label, const wxString& accelerator,
                                  const wxBitmap& bitmap);
wxToolBarToolBase* addPlainToolBarTool(wxToolBar* toolBar, int id, const wxString& label, const wxBitmap& bitmap);

// Pango has no per-font switch for smoothing, so the font is made as asked.
wxFont createFont(int pointSize, wxFontFamily family, wxFontStyle style, wxFontWeight weight, bool underlined,
                  const wxString& faceName, wxFontEncoding encoding);
wxFont copyFont(const wxFont& font);

// Grey of red x redWeight + green x greenWeight + blue x blueWeight.
wxColour colourToGrey(const wxColour& colour, double redWeight, double greenWeight, double blueWeight,
                      unsigned char alpha);
// A 24-bit bitmap cleared to black: a new one holds whatever the allocator left on
// GTK, where black is "outside" for masks and "transparent" for rendered alpha.
wxBitmap blackBitmap(int width, int height);
// The bitmap with alpha = min(maximum, red of the mask's pixel); pixels the
// mask does not reach get alpha 0.
wxBitmap bitmapWithAlphaFromMask(const wxBitmap& bitmap, const wxBitmap& mask, unsigned char maximumAlpha);
// A pen whose width is the millimetres at the context's horizontal
// resolution; a width within 0.0001 of 0 keeps the pen as it is.
wxPen scaledPen(const wxDC& dc, const wxPen& pen, double widthMillimetres);

// Raises wxutil::CWXError for a type beyond 0 .. 5.
wxString ArrangeTypeToStr(int arrangeType);

CVector2D scaleToFit(const CVector2D& available, const CVector2D& size);
inline bool isNearZero(double value, double tolerance) { return (value < 0 ? -value : value) < tolerance; }
inline double degreesToRadians(double x) { return x * 0.017453292519943295; }
inline double radiansToDegrees(double x) { return x * 57.29577951308232; }

}  // namespace graphics
