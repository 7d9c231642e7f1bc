// Stateless helpers of the application: text and numbers, lists, typed
// attributes of the application's own XML, file paths and base64.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/stream.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace wxutil {

// --- text and numbers ---

// The default unless the whole text is a decimal number that fits an int.
int stringToLong(const wxString& text, int defaultValue);
// The default for an empty text or one that is not exactly one number
// with "." as decimal point.
double stringToDouble(const wxString& text, double defaultValue);
// The C runtime's current decimal point; "." when the locale names none.
wxString getLocaleDecimalPoint();
// "%f" with "." as decimal point whatever the locale: the form of every
// floating-point value in the application's XML.
wxString doubleToXmlString(double value);
// "mm:ss", or "hh:mm:ss" from one hour on; hours are never reduced.
wxString formatDuration(int seconds);
// A new[] copy in UTF-8 with a terminating zero; the caller delete[]s it.
char* newUtf8String(const wxString& text);

// --- lists ---

// Empties the array, then appends the tokens of a wxStringTokenizer in its
// default mode.
void splitString(const wxString& text, wxArrayString& out, const wxString& delimiters);
// Entries that each end in a zero, the list ended by an empty entry. The
// array is emptied first; a null list leaves it empty.
void splitNullSeparatedList(const char16_t* list, wxArrayString& out);
// ".jpg", ".png" -> "*.jpg;*.png".
wxString makeWildcardList(const wxArrayString& extensions);

// --- XML attributes and children ---

// True exactly for "true" in any case.
bool getAttributeBool(const wxXmlNode* node, const wxString& name, bool defaultValue);
// Read as atoi reads (blanks, a sign, digits, anything after ignored; 0
// without digits), except that digits beyond the int range give 0.
int getAttributeInt(const wxXmlNode* node, const wxString& name, int defaultValue);
// The default for a missing attribute and for one that is no number.
double getAttributeDouble(const wxXmlNode* node, const wxString& name, double defaultValue);
// The first element child of exactly that name, or null.
wxXmlNode* findChildElement(const wxXmlNode* node, const wxString& name);
// Appends the element children of exactly that name (every element child
// for an empty name) in document order; out is not emptied first.
void findChildElements(const wxXmlNode* node, const wxString& name, std::vector<wxXmlNode*>& out);
// The parent takes the child as its last child.
void appendChildNode(wxXmlNode* parent, wxXmlNode* child);

// --- file paths and base64 ---

// Makes the path usable as a file name: the characters < > ? " | become
// "_", runs of "/" become one, and a relative path is put below the home
// folder. True when nothing had to change.
bool sanitizeFilePath(const wxString& path, wxFileName& out);
// Standard alphabet, no "=" padding, no line breaks; (8n + 5) / 6
// characters and a zero byte, from malloc (the caller frees). Null when the
// memory cannot be had or the count is negative.
char* base64Encode(const unsigned char* bytes, int count);
// The whole rest of the stream as base64 (the text is emptied first).
void readStreamAsBase64(wxInputStream& in, wxString& out);

}  // namespace wxutil
