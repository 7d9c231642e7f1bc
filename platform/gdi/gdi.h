// gdi: a small drawing layer in the manner of the Windows GDI, over top-down 32-bit
// memory bitmaps, with FreeType for glyphs and fontconfig for finding faces.
//
// Pixels are 4 bytes in the order blue, green, red, fourth; rows run from the top, each
// 4 x width bytes. Colours are 0x00BBGGRR (red in the low byte). Like GDI, every drawing
// primitive writes 0 into the fourth byte; copies (copyBlit, uploadRows) move all four.
//
// Objects (bitmaps, fonts, pens, brushes, regions) are handles made by a create call and
// given back with deleteObject. A context keeps whatever is selected into it alive, so an
// object deleted while selected lives on until it is deselected or the context goes.
// Stock objects are never deleted. A context belongs to one thread at a time; fonts may
// be used by several contexts on several threads at once.
//
// Coordinates given to a context are logical: a logical point p lands on the device
// pixel p - window origin. Rectangles are edges: right and bottom are exclusive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace gdi {

using Colour = uint32_t;
constexpr Colour kInvalidColour = 0xFFFFFFFFu;

constexpr Colour rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return Colour(red) | (Colour(green) << 8) | (Colour(blue) << 16);
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Handles. Only their addresses mean anything to callers.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

protected:
    Object() = default;
    virtual ~Object() = default;
};
class Bitmap : public Object {};
class Font : public Object {};
class Pen : public Object {};
class Brush : public Object {};
class Region : public Object {};
class Context {
public:
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

protected:
    Context() = default;
    ~Context() = default;
};

// ---- logical fonts -------------------------------------------------------------------

constexpr int kFaceNameCapacity = 32;  // units, terminator included
constexpr int32_t kMaxFontHeight = 16384;

enum FontWeight : int32_t { kWeightDontCare = 0, kWeightNormal = 400, kWeightSemiBold = 600, kWeightBold = 700 };
enum FontQuality : uint8_t {
    kQualityDefault = 0,
    kQualityDraft = 1,
    kQualityProof = 2,
    kQualityNotAntialiased = 3,  // monochrome glyphs
    kQualityAntialiased = 4,     // grey antialiasing, as the default
};
enum : uint8_t { kDefaultCharSet = 1 };
enum : uint8_t { kPrecisionDefault = 0, kPrecisionTrueType = 4, kPrecisionTrueTypeOnly = 7 };

// A font as asked for. Read back with getObject, it is exactly what was created.
struct FontDescription {
    int32_t height = 0;  // < 0: the em in pixels; > 0: the cell height; 0: a default size
    int32_t width = 0;   // not used for drawing
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 700 and above picks the bold face
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outputPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char16_t faceName[kFaceNameCapacity] = {};  // terminated
};

// Bits of TextMetrics::pitchAndFamily.
enum : uint8_t {
    kPitchVariable = 0x01,  // set when the face is NOT fixed pitch, as in GDI
    kPitchVector = 0x02,
    kPitchTrueType = 0x04,
};

struct TextMetrics {
    int32_t height = 0;  // ascent + descent
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;  // height - em
    int32_t externalLeading = 0;
    int32_t averageCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 0;  // the logical font's (400 when it asked for none)
    int32_t overhang = 0;
    int32_t aspectX = 96;
    int32_t aspectY = 96;
    char16_t firstChar = 0;
    char16_t lastChar = 0;
    char16_t defaultChar = 0;
    char16_t breakChar = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t struckOut = 0;
    uint8_t pitchAndFamily = 0;
    uint8_t charSet = 0;
};

// Horizontal extent of one character: a (left bearing), b (ink width), c (right
// bearing); a + b + c is the advance.
struct CharABC {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};

// ---- objects ---------------------------------------------------------------------------

// A top-down 32-bit bitmap of width x height, every byte 0. bits (may be null) receives
// the first row. Null for a size below 1 or too large.
Bitmap* createBitmap(int32_t width, int32_t height, void** bits);

struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes from one row to the next
    void* bits = nullptr;
};
bool getObject(Bitmap* bitmap, BitmapInfo* info);

// A bitmap holding the picture of a BMP file (UTF-8 path), decoded with FreeImage; the
// fourth byte is the file's alpha, 0 where it has none. Null when the file cannot be
// read or is no BMP.
Bitmap* loadBitmapFromFile(const char* path);

// Null when the height lies beyond +/-kMaxFontHeight or no face can be loaded.
Font* createFont(const FontDescription& description);
bool getObject(Font* font, FontDescription* description);

Pen* createSolidPen(int32_t width, Colour colour);  // width below 1 draws 1 wide
Brush* createSolidBrush(Colour colour);
enum class StockBrush { Null, Black };
Brush* getStockBrush(StockBrush which);

enum RegionKind : int { kRegionError = 0, kNullRegion = 1, kSimpleRegion = 2 };
Region* createRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
// destination = a AND b. The kind of the result.
int combineRegionsAnd(Region* destination, Region* a, Region* b);

// Stock objects are left alone (true). False for null.
bool deleteObject(Object* object);

// ---- contexts ----------------------------------------------------------------------------

// A memory context: no bitmap (drawing does nothing) until one is selected. like may be
// null.
Context* createMemoryContext(Context* like);
bool deleteContext(Context* context);

// An information context for the screen: fonts, metrics and enumeration; no pixels.
Context* getScreenContext();
int releaseContext(Context* context);  // 1 when released

// Always 96.
int getPixelsPerInch(Context* context);

// Each returns what was selected before, or null (leaving the context as it was) when
// the object cannot be selected: deleted, or a bitmap already in another context or
// offered to the screen context.
Bitmap* selectObject(Context* context, Bitmap* bitmap);
Font* selectObject(Context* context, Font* font);
Pen* selectObject(Context* context, Pen* pen);
Brush* selectObject(Context* context, Brush* brush);
Font* getCurrentFont(Context* context);

Colour setTextColour(Context* context, Colour colour);  // the previous one
Colour getTextColour(Context* context);
Colour setBackgroundColour(Context* context, Colour colour);
enum BackgroundMode : int { kTransparent = 1, kOpaque = 2 };
int setBackgroundMode(Context* context, int mode);  // the previous one, 0 on error
enum TextAlignment : uint32_t { kAlignTopLeft = 0, kAlignBaseline = 24 };
uint32_t setTextAlignment(Context* context, uint32_t alignment);  // previous; others refused

// Moves the window origin by (dx, dy); previous (may be null) receives the old origin.
bool offsetWindowOrigin(Context* context, int32_t dx, int32_t dy, Point* previous);

// ---- clipping (rectangles only) ----------------------------------------------------------

// The visible part of the surface in logical coordinates.
int getClipBox(Context* context, Rect* box);
// 1 and the clip (device coordinates) copied into region when the context has one; 0
// when it has none; -1 on error.
int getClipRegion(Context* context, Region* region);
// There are no meta regions here: 0.
int getMetaRegion(Context* context, Region* region);
// A copy of region (device coordinates) becomes the clip; null removes it.
int selectClipRegion(Context* context, Region* region);
// The clip becomes its intersection with the rectangle (logical coordinates).
int intersectClipRect(Context* context, int32_t left, int32_t top, int32_t right, int32_t bottom);

// ---- drawing -------------------------------------------------------------------------------

// The colour set, or kInvalidColour when the point lies outside the clip.
Colour setPixel(Context* context, int32_t x, int32_t y, Colour colour);
bool moveTo(Context* context, int32_t x, int32_t y, Point* previous);
// With the selected pen, from the current position up to but not including (x, y),
// which becomes the current position.
bool lineTo(Context* context, int32_t x, int32_t y);
bool fillRect(Context* context, const Rect& rect, Brush* brush);
bool frameRect(Context* context, const Rect& rect, Brush* brush);  // one pixel wide
// Inscribed in the box: outline with the selected pen, inside with the selected brush.
bool ellipse(Context* context, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Text: one line of UTF-16, no kerning. The point is the cell's top left or, with
// kAlignBaseline, the start of the baseline. In kOpaque background mode the cell is
// filled with the background colour first.
bool textOut(Context* context, int32_t x, int32_t y, const char16_t* text, int count);
// As textOut, after filling rect with the background colour whatever the mode.
bool textOutOpaque(Context* context, int32_t x, int32_t y, const Rect& rect, const char16_t* text,
                   int count);
bool getTextExtent(Context* context, const char16_t* text, int count, Size* size);
// One entry per character from first to last. ABC widths need a TrueType face.
bool getCharABCWidths(Context* context, uint32_t first, uint32_t last, CharABC* widths);
bool getCharWidths(Context* context, uint32_t first, uint32_t last, int32_t* widths);
bool getTextMetrics(Context* context, TextMetrics* metrics);
// The selected font's face: the installed family that stands in for the asked name.
std::u16string getTextFace(Context* context);

// Calls back once for each installed family that the filter's face name names (every
// family for an empty name), with the family name as face; a name that fontconfig binds
// strongly to an installed metric-compatible family ("Arial" and "Liberation Sans")
// reports that family. The callback returns false to stop. Returns the last answer of the
// callback (true when it was not called).
using FamilyCallback = std::function<bool(const FontDescription& family)>;
bool enumerateFontFamilies(Context* context, const FontDescription& filter, const FamilyCallback& callback);

// ---- pixels in and out ---------------------------------------------------------------------

// Copies the source area to the destination (logical coordinates on both), within the
// destination's clip and the source's bitmap.
bool copyBlit(Context* destination, int32_t x, int32_t y, int32_t width, int32_t height, Context* source,
              int32_t sourceX, int32_t sourceY);
// Writes rows top-down from pixels (4 x width bytes each) at (x, y), within the clip.
// The number of rows given.
int uploadRows(Context* context, int32_t x, int32_t y, int32_t width, int32_t rows, const void* pixels);
// Copies count scan lines of the bitmap, counted from the bottom from firstScan on, into
// destination (4 x width bytes each, in that order). The number of lines copied.
int readRowsBottomUp(Context* context, Bitmap* bitmap, int32_t firstScan, int32_t count, void* destination);

// ---- formatted text ------------------------------------------------------------------------

// Format bits of drawText, as DrawText takes them.
enum TextFormat : uint32_t {
    kTextCentre = 0x1,          // each line centred between left and right
    kTextRight = 0x2,
    kTextVerticalCentre = 0x4,  // single line only
    kTextBottom = 0x8,          // single line only
    kTextWordBreak = 0x10,      // lines break between words to fit the width, and at line feeds
    kTextSingleLine = 0x20,     // line feeds are ordinary characters
    kTextCalculateRect = 0x400, // draws nothing: right and bottom grow or shrink to the text
    kTextHidePrefix = 0x100000, // "&x" shows "x" and "&&" shows "&", nothing underlined
};
// Lines of UTF-16 (count -1: up to the terminator) laid out in the rectangle with the
// selected font, each line the font's height; the text is not clipped to the rectangle.
// The height of the text, 0 on error.
int drawText(Context* context, const char16_t* text, int count, Rect* rect, uint32_t format);

}  // namespace gdi
