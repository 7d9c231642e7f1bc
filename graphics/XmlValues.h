// How numbers, booleans, colours and small shapes look in the graphic
// document XML, and the display units and number texts of the user
// interface. Document lengths are millimetres.
#pragma once

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "graphics/Geometry.h"

class wxTextEntry;
class wxControl;

namespace graphics {

// --- nodes ---

// The first element child whose name equals the name ignoring case.
wxXmlNode* findChildElementNoCase(const wxXmlNode* node, const wxString& name);
wxXmlNode* addXmlChild(wxXmlNode* node, const wxString& name);
wxXmlNode* addCDataChild(wxXmlNode* node, const wxString& name);

// --- attributes ---

// Replaces an attribute of that name, which moves it to the end.
void setAttributeString(wxXmlNode* node, const wxString& name, const wxString& text);
void setAttributeInt(wxXmlNode* node, const wxString& name, int value);
void setAttributeBool(wxXmlNode* node, const wxString& name, bool value);
// "%g" with "." as decimal point.
void setAttributeDouble(wxXmlNode* node, const wxString& name, double value);
// The readers answer false and leave out unchanged for a missing attribute.
bool getAttributeString(const wxXmlNode* node, const wxString& name, wxString& out);
// Stores the leading sign and digits (0 without any, and 0 beyond the int
// range); answers whether the whole text was such a number.
bool readAttributeInt(const wxXmlNode* node, const wxString& name, int& out);
// True only for "true" in any case; answers the value read.
bool readAttributeBool(const wxXmlNode* node, const wxString& name, bool& out);
// The edge of the sane range of a document's places, sizes and angles.
constexpr double kLargestDocumentValue = 1e7;
// An empty text also leaves out unchanged; a malformed one stores 0 and
// answers false. Numbers beyond kLargestDocumentValue are taken at its edge;
// NaN is refused and leaves out as it was.
bool readAttributeDouble(const wxXmlNode* node, const wxString& name, double& out);

// --- typed children ---

bool writeColourNode(wxXmlNode* node, const wxString& name, const wxColour& colour);
// A missing component reads as 0: a colour without "alpha" is transparent.
bool readColourNode(const wxXmlNode* node, const wxString& name, wxColour& colour);
bool writeBrushNode(wxXmlNode* node, const wxString& name, const wxBrush& brush);
bool readBrushNode(const wxXmlNode* node, const wxString& name, wxBrush& brush);
bool writePenNode(wxXmlNode* node, const wxString& name, const wxPen& pen);
bool readPenNode(const wxXmlNode* node, const wxString& name, wxPen& pen);
bool writeGradientNode(wxXmlNode* node, const wxString& name, const CGradient& gradient);
bool readGradientNode(const wxXmlNode* node, const wxString& name, CGradient& gradient);
bool writeRectNode(wxXmlNode* node, const wxString& name, const CRect2D& rect);
bool readRectNode(const wxXmlNode* node, const wxString& name, CRect2D& rect);
bool writePointNode(wxXmlNode* node, const wxString& name, const CVector2D& point);
bool readPointNode(const wxXmlNode* node, const wxString& name, CVector2D& point);

// --- numbers the user types and sees ---

// 0 millimetres, 1 centimetres, 2 inches, from the user's LC_MEASUREMENT;
// millimetres when the system gives no answer.
int getMeasureUnit();
// The decimal point of the user's LC_NUMERIC; "." when there is none. The
// process's own locale stays "C".
wxString localeDecimalPointText();

// Either decimal point, or a comma, is read as the point. A bound of -1 or
// less is no bound. A malformed text stores 0 and answers false.
bool parseNumber(const wxString& text, double& out, double minimum, double maximum);
// "%f" for width 0, otherwise "%<width>.<precision>f", with the user's
// decimal point.
wxString formatDouble(double value, int width, int precision);
void setTextValue(double value, wxTextEntry* control, int width, int precision);
double readNumberValue(const wxTextEntry* control, double minimum, double maximum);
wxString getUnitName(bool longForm);
wxString formatMeasurement(double millimetres, int width, int precision, bool withUnit);
void showMeasurement(double millimetres, wxTextEntry* control, wxControl* unitLabel);
double readMeasurement(const wxTextEntry* control, double minimum, double maximum);

}  // namespace graphics
