// Routines the whole engine shares: text and paths, small XML readers, the
// mapping of the 640 x 480 menu layout onto a display system, whole files and
// unique file names, and the engine clock. Failures raise reelforge::CError.
#pragma once

#include <tinyxml.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object/Pointer.h"

namespace gdi {
class Bitmap;
class Context;
class Font;
struct FontDescription;
}  // namespace gdi
namespace peru::gui::win32 {
class CFontFactory;
}

namespace reelforge {

class IDisplaySystemInfo;
class CDisplaySystemInfo;

// A rectangle by its edges; right and bottom are exclusive.
struct SRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const SRect&) const = default;
};

struct SSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const SSize&) const = default;
};

// ---- text, paths and URIs ---------------------------------------------------------
std::u16string utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::u16string& text);
// A "file:" URI becomes its POSIX path (percent escapes decoded); a URI naming
// another host gives "" (no path of this machine); other text stays as it is.
std::string fileURIToPath(const std::string& text);
// An absolute path becomes "file:///..."; a relative one a URI without scheme.
std::string pathToFileURI(const std::string& path);
// Everything up to and including the last '/'; "" when there is none.
std::string getDirectoryPart(const std::string& path);
// From the last '.' to the end; "" without a dot.
std::string getExtension(const std::string& path);
// The name as it is when absolute ('/' first, a ':' anywhere, '#' first), else base + name.
std::string resolveSourcePath(const std::string& name, const std::string& base);
// Compares a lower-cased copy of text with a lower-case word: -1, 0 or 1.
int compareNoCase(const std::string& text, const char* lowerWord);
// list ends with a null entry.
bool isInListNoCase(const std::string& text, const char* const* list);
bool isM3DAnimFile(const std::string& path);
bool isFilterFile(const std::string& path);

// ---- XML readers -------------------------------------------------------------------
bool parseHexColor(const char* text, uint32_t& colour);
const TiXmlElement* findElementById(const TiXmlElement* parent, const char* name, const char* id);
std::string getElementText(const TiXmlNode* element);
// The attribute as a number; the fallback where it is missing or not a number.
double readDoubleAttribute(const TiXmlElement* element, const char* name, double fallback);
SRect readRect(const TiXmlElement* element);
SRect readCenteredRect(const TiXmlElement* element, int32_t canvasWidth, int32_t canvasHeight);
peru::P<CDisplaySystemInfo> readDisplaySystem(const TiXmlElement* element);
// Always exactly four colours: extra entries are dropped, missing ones are 0.
std::vector<uint32_t> readPaletteEntries(const TiXmlElement* element);
// (index, alpha) pairs; the first entry fills the last pair.
std::array<std::pair<int32_t, int32_t>, 4> readColorSchemeEntries(const TiXmlElement* element);
std::map<std::string, std::string> readLocalizedTexts(const TiXmlElement* element, const char* childName);
// scales: null, or componentCount factors applied by position.
std::vector<float> readVertexData(int32_t componentCount, const TiXmlElement* element,
                                  const std::vector<float>* scales = nullptr);
std::vector<uint32_t> readColorData(const TiXmlElement* element);
void resolveRelativeSources(TiXmlElement* element, const std::string& base);
// The longest time a job may name, in seconds (about 115 days): sample and frame
// counts derived from it stay far inside their integers.
constexpr double kMaxSeconds = 1e7;
// A time read from the attribute must be finite and within kMaxSeconds either way;
// otherwise code 3 names the attribute.
void checkSeconds(const TiXmlElement* element, const char* name, double seconds);
// Elements nested deeper than this are refused before any XML is parsed: the parser
// and the tree's own walks recurse once per level.
constexpr size_t kMaxXmlNesting = 256;
// Parses text into the document named name; a parse failure, or nesting deeper than
// kMaxXmlNesting, raises code 5 naming the document with the parser's line and text.
void parseDocumentText(TiXmlDocument& document, const std::string& name, const char* text,
                       TiXmlEncoding encoding = TIXML_ENCODING_UTF8);
// The same without raising: false where parseDocumentText would raise; the document is
// then empty (too deep) or holds the parser's error.
bool tryParseDocumentText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding = TIXML_ENCODING_UTF8);
// Reads and parses a file the same way; false where it cannot be read or parsed.
bool tryLoadDocumentFile(TiXmlDocument& document, const std::string& path);

// ---- display-system geometry ------------------------------------------------------
SSize getSquarePixelSize(const IDisplaySystemInfo& display);
struct SDisplayGeometry {
    int32_t squareWidth = 0;
    int32_t squareHeight = 0;
    int32_t frameRateNumerator = 0;
    int32_t frameRateDenominator = 0;
    int32_t aspectXTimesHeight = 0;
    int32_t aspectYTimesWidth = 0;
};
SDisplayGeometry getDisplayGeometry(const IDisplaySystemInfo& display);
SRect mapLayoutRectToDisplay(const IDisplaySystemInfo& display, const SRect& layout);
// Half away from zero.
int32_t roundToInt(double value);

// ---- files -------------------------------------------------------------------------
bool fileExists(const std::string& path);
// A path or file URI; failures raise code 9 (errno as additional code), a short read 15.
std::string readFileToString(const std::string& pathOrURI);
// folder + prefix + number of at least four digits + suffix, for the first number
// whose file could be created anew; the empty file is left behind as the claim.
std::string makeUniqueFileName(const std::string& folder, const std::string& prefix, const std::string& suffix);

// ---- drawing objects -------------------------------------------------------------

// A top-down 32-bit bitmap of width x height (every byte 0); bits receives its first
// row. Raises code 9 when it cannot be made. dc is accepted for the caller's context
// and not needed here.
gdi::Bitmap* createDIBSection32(gdi::Context* dc, int32_t width, int32_t height, void** bits);
// The font, realised once on the display's information context; null when it cannot
// be made.
gdi::Font* createFontForDisplay(const gdi::FontDescription& description);
// The process-wide font factory, made on first use and released at exit.
peru::gui::win32::CFontFactory* getFontFactory();

// ---- engine clock ------------------------------------------------------------------
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual double getTime() = 0;
};
// Seconds on the engine clock: the timer the engine interface set, else a steady clock.
double getEngineTime();
// Installs the process-wide timer (null: back to the steady clock). The caller keeps
// the timer alive while it is installed.
void setEngineTimer(ITimer* timer);

}  // namespace reelforge
