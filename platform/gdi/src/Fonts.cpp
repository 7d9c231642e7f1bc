// Fonts: fontconfig finds the face, FreeType sizes it and renders its glyphs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "Objects.h"
#include "Utf.h"

namespace gdi::detail {
namespace {

// FreeType wants face creation and destruction on one library serialised.
std::mutex& freeTypeLock() {
    static std::mutex lock;
    return lock;
}

FT_Library freeType() {
    // Made once, on first use. A failed start is remembered as null and not tried again, so
    // makeFont tests for it before each new face.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

// Every use of fontconfig goes through this lock.
std::mutex& fontconfigLock() {
    static std::mutex lock;
    return lock;
}

bool fontconfigReady() {
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

bool sameName(const std::string& a, const char* b) {
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), reinterpret_cast<const FcChar8*>(b)) == 0;
}

// One face can carry several family names, for instance in different languages, so the index runs
// on until there is no match. The strings belong to the pattern and are copied because callers
// destroy it.
std::vector<std::string> familiesOf(const FcPattern* pattern) {
    std::vector<std::string> names;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        names.emplace_back(reinterpret_cast<const char*>(value));
    return names;
}

// Weight and slant are those of the face found, not those asked for; makeFont compares the two to
// decide what must be synthesised. The defaults stand where the pattern does not give a value.
struct FaceChoice {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

bool chooseFace(const std::string& name, bool bold, bool italic, FaceChoice& choice) {
    std::lock_guard<std::mutex> guard(fontconfigLock());
    if (!fontconfigReady()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig needs both substitutions, in this order, before FcFontMatch. The match is the
    // closest face rather than an exact one, so a name that is not installed still yields a font.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        // The file name belongs to match, so it is copied before match is destroyed below.
        choice.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &choice.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &choice.slant);
        // The asked name when the face carries it among its family names, else its first.
        std::vector<std::string> families = familiesOf(match);
        for (const std::string& family : families)
            if (!name.empty() && sameName(family, name.c_str())) choice.family = family;
        if (choice.family.empty() && !families.empty()) choice.family = families.front();
    }
    FcPatternDestroy(match);
    return found;
}

// Takes no lock itself: the caller must already hold fontconfigLock, which is not recursive, and
// must have seen fontconfigReady succeed.
std::vector<std::string> installedFamilies() {
    std::vector<std::string> names;
    // An empty pattern matches every installed font. Many faces share a family, so names that
    // differ only in case are kept once.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = all && wanted ? FcFontList(nullptr, all, wanted) : nullptr;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i)
            for (std::string& family : familiesOf(fonts->fonts[i]))
                if (std::none_of(names.begin(), names.end(),
                                 [&](const std::string& n) { return sameName(n, family.c_str()); }))
                    names.push_back(std::move(family));
        FcFontSetDestroy(fonts);
    }
    if (wanted) FcObjectSetDestroy(wanted);
    if (all) FcPatternDestroy(all);
    std::sort(names.begin(), names.end());
    return names;
}

// A face name such as "Arial Bold" names a face of a family, as GDI matches full names:
// unless it is an installed family itself, its style words go into weight and slant.
void takeStyleSuffix(std::string& name, bool& bold, bool& italic) {
    // The order matters: "Arial Bold Italic" must meet " Bold Italic" before " Italic", which
    // would leave "Arial Bold" as the family. The leading space keeps a suffix from matching
    // inside a word.
    static const struct {
        const char* suffix;
        bool bold, italic;
    } kStyles[] = {{" Bold Italic", true, true}, {" Bold Oblique", true, true}, {" Bold", true, false},
                   {" Italic", false, true}, {" Oblique", false, true}};
    for (const auto& style : kStyles) {
        const size_t length = std::strlen(style.suffix);
        if (name.size() <= length || !sameName(name.substr(name.size() - length), style.suffix)) continue;
        {
            std::lock_guard<std::mutex> guard(fontconfigLock());
            if (!fontconfigReady()) return;
            // A family whose own name ends in a style word is left whole, and no style is added
            // for it.
            for (const std::string& family : installedFamilies())
                if (sameName(family, name.c_str())) return;
        }
        name.resize(name.size() - length);
        // Style words only add to what the description asked for; they never switch bold or italic
        // off.
        bold = bold || style.bold;
        italic = italic || style.italic;
        return;
    }
}

int32_t scaled(double units, double scale) { return int32_t(std::lround(units * scale)); }

}  // namespace

std::vector<std::u16string> familiesNamed(const std::u16string& name) {
    std::lock_guard<std::mutex> guard(fontconfigLock());
    std::vector<std::u16string> result;
    if (!fontconfigReady()) return result;
    const std::vector<std::string> installed = installedFamilies();
    const std::string wanted = toUtf8(name);
    auto installedAs = [&](const char* family) -> const std::string* {
        for (const std::string& n : installed)
            if (sameName(n, family)) return &n;
        return nullptr;
    };
    if (wanted.empty()) {
        for (const std::string& n : installed) result.push_back(toUtf16(n));
        return result;
    }
    // The result carries the installed spelling, so a request for "arial" reports "Arial" if that
    // is how the family is installed.
    if (const std::string* family = installedAs(wanted.c_str())) {
        result.push_back(toUtf16(*family));
        return result;
    }
    // Not installed: a family that the configuration binds to the name strongly (the
    // metric-compatible aliases; "same" bindings read back as strong) stands in for it.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return result;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcValue value;
    FcValueBinding binding;
    // Starts past the position at which the asked name was added, as that name is known not to be
    // installed. Weakly bound values are general fallbacks; accepting them would make almost any
    // name appear to be present. The first strong match ends the search.
    for (int i = 1; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
        if (const std::string* family = installedAs(reinterpret_cast<const char*>(value.u.s))) {
            result.push_back(toUtf16(*family));
            break;
        }
    }
    FcPatternDestroy(pattern);
    return result;
}

// Owns the FreeType face and closes it under freeTypeLock, so a FontFace must never be destroyed
// by code that already holds that lock. The flags are fixed at creation, except trueType, which
// makeFont fills in once it has inspected the face.
class FontFace {
public:
    FontFace(FT_Face face, std::u16string name, bool monochrome, bool embolden, bool slant)
        : face(face), name(std::move(name)), monochrome(monochrome), embolden(embolden), slant(slant) {}
    ~FontFace() {
        std::lock_guard<std::mutex> guard(freeTypeLock());
        FT_Done_Face(face);
    }

    const FT_Face face;
    const std::u16string name;
    const bool monochrome;
    const bool embolden;
    const bool slant;
    bool trueType = false;
};

FontObject::FontObject(const FontDescription& description, std::unique_ptr<FontFace> face,
                       const FontLayout& layout, bool stock)
    : Counted(stock), description(description), layout(layout), m_face(std::move(face)) {}

// Defined here, where FontFace is complete, because the unique_ptr member needs the full type to
// delete it.
FontObject::~FontObject() = default;

const std::u16string& FontObject::faceName() const { return m_face->name; }
bool FontObject::isTrueType() const { return m_face->trueType; }

// Renders a character on first use and keeps it for later calls. It changes the glyph table, the
// ink store and the face's single glyph slot without taking a lock, so calls on one font must be
// serialised by the caller.
const Glyph& FontObject::glyph(uint32_t codePoint) {
    auto known = m_glyphs.find(codePoint);
    if (known != m_glyphs.end()) return known->second;
    Glyph made;
    FT_Face face = m_face->face;
    FT_Int32 flags = m_face->monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    // Embedded bitmaps are skipped in favour of the outline, which slanting and emboldening work
    // on. A face with bitmaps only must not get this flag, or nothing would load.
    if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_NO_BITMAP;
    // A character the face lacks has index 0, so the face's missing-character glyph is loaded
    // instead.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint), flags) == 0) {
        FT_GlyphSlot slot = face->glyph;
        // Both effects have to come before rendering, while the slot still holds an outline, and
        // before the advance is read, because emboldening also widens it.
        if (m_face->slant) FT_GlyphSlot_Oblique(slot);
        if (m_face->embolden) FT_GlyphSlot_Embolden(slot);
        // The advance is in 64ths of a pixel and is rounded to the nearest: 680 is 10.625 pixels,
        // and (680 + 32) >> 6 gives 11.
        made.advance = int32_t((slot->advance.x + 32) >> 6);
        // Glyphs remember an offset into the shared ink store, not a pointer, since the store may
        // move whenever it grows.
        const size_t before = m_ink.size();
        bool stored = false;
        if (FT_Render_Glyph(slot, m_face->monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0 &&
            slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
            try {
                m_ink.resize(before + size_t(slot->bitmap.width) * size_t(slot->bitmap.rows));
                stored = true;
            } catch (const std::bad_alloc&) {
                // A glyph too large to keep is measured but left without ink.
            }
        }
        if (stored) {
            const FT_Bitmap& bitmap = slot->bitmap;
            made.left = slot->bitmap_left;
            made.top = slot->bitmap_top;
            made.width = int32_t(bitmap.width);
            made.rows = int32_t(bitmap.rows);
            made.offset = before;
            uint8_t* to = m_ink.data() + made.offset;
            for (int32_t row = 0; row < made.rows; ++row) {
                // The pitch is signed and can be larger than the row's pixels need, so the source
                // is found afresh for each row while the target is packed without gaps.
                const uint8_t* from = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
                for (int32_t col = 0; col < made.width; ++col) {
                    uint8_t coverage;
                    // Each form ends as coverage from 0 to 255. In a monochrome row, column 10 is
                    // byte 1 tested with 0x80 >> 2 = 0x20; with 16 grey levels, a value of 5
                    // becomes 5 * 255 / 15 = 85.
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                        coverage = (from[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                    else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1 && bitmap.num_grays != 256)
                        coverage = uint8_t(from[col] * 255 / (bitmap.num_grays - 1));
                    else
                        coverage = from[col];
                    *to++ = coverage;
                }
            }
        }
    }
    // Stored even when loading failed, so a bad glyph is not tried again and simply has no advance
    // or ink.
    return m_glyphs.emplace(codePoint, made).first->second;
}

FontObject* makeFont(const FontDescription& asked, bool stock) {
    // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart.
    if (std::llabs(int64_t(asked.height)) > kMaxFontHeight) return nullptr;
    FontDescription description = asked;
    // The conversion below reads up to the terminator, so one is forced into the last unit.
    description.faceName[kFaceNameCapacity - 1] = 0;
    bool bold = description.weight >= kWeightBold;
    bool italic = description.italic != 0;
    std::string name = toUtf8(std::u16string(description.faceName));
    // Works on local copies, so the stored description keeps the face name and style as they were
    // asked for.
    takeStyleSuffix(name, bold, italic);
    FaceChoice choice;
    if (!chooseFace(name, bold, italic, choice)) return nullptr;

    FT_Face face = nullptr;
    {
        // The lock must be released before owned exists: the early returns below destroy the
        // FontFace, whose destructor takes this same lock.
        std::lock_guard<std::mutex> guard(freeTypeLock());
        if (!freeType() || FT_New_Face(freeType(), choice.file.c_str(), choice.index, &face) != 0) return nullptr;
    }
    // Bold and slant are synthesised only when they were asked for and the face found lacks them;
    // a true bold or italic face is drawn as it is.
    auto owned = std::make_unique<FontFace>(face, toUtf16(choice.family),
                                            description.quality == kQualityNotAntialiased,
                                            bold && choice.weight < FC_WEIGHT_DEMIBOLD,
                                            italic && choice.slant == FC_SLANT_ROMAN);

    FontLayout layout;
    TextMetrics& m = layout.metrics;
    // Either table can be missing, so both pointers may be null and are tested at each use.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // 0 asks for a default: a cell of 16 pixels.
    const int32_t height = description.height == 0 ? 16 : description.height;
    if (FT_IS_SCALABLE(face)) {
        double ascender = face->ascender, descender = -double(face->descender);
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            ascender = os2->usWinAscent;
            descender = os2->usWinDescent;
        }
        // Faces without usable ascent and descent fall back on their bounding box. If that is
        // empty too the font is refused, as the sum is a divisor below.
        if (ascender + descender <= 0) {
            ascender = face->bbox.yMax;
            descender = -double(face->bbox.yMin);
        }
        if (ascender + descender <= 0) return nullptr;
        const double unitsPerEm = face->units_per_EM;
        double em;
        if (height < 0) {
            // For height -16 with 2048 units per em, ascent 1854 and descent 434, the ascent is
            // 14.48 and the descent 3.39, rounded to 14 and 3: a cell of 17 with internal leading
            // 1.
            em = -height;
            m.ascent = scaled(ascender, em / unitsPerEm);
            m.descent = scaled(descender, em / unitsPerEm);
        } else {
            // Here the whole cell is given. With the same face and height 16 the em is 16 * 2048 /
            // 2288 = 14.32 and the ascent 13; the descent is the remainder, 3, so that rounding
            // cannot change the height.
            em = height * unitsPerEm / (ascender + descender);
            m.ascent = scaled(ascender, height / (ascender + descender));
            m.descent = height - m.ascent;
        }
        em = std::max(em, 1.0);
        // The size is in 64ths of a point, and at 72 dots per inch a point is a pixel: an em of
        // 14.32 is passed as 917.
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) return nullptr;
        const double scale = em / unitsPerEm;
        m.height = m.ascent + m.descent;
        m.internalLeading = m.height - int32_t(std::lround(em));
        if (hhea) {
            // The line gap is reduced by whatever the cell already has beyond the hhea height: a
            // gap of 200 with a cell of 2400 against 2288 leaves 88 units. A negative rest becomes
            // 0.
            const double gap = hhea->Line_Gap - ((ascender + descender) - (hhea->Ascender - hhea->Descender));
            m.externalLeading = std::max(0, scaled(gap, scale));
        }
        m.averageCharWidth = os2 ? scaled(os2->xAvgCharWidth, scale) : 0;
        m.maxCharWidth = scaled(face->max_advance_width, scale);
        layout.underlineRows = std::max(1, scaled(face->underline_thickness, scale));
        // Rows count downwards from the baseline, font units upwards, hence the minus. FreeType
        // gives the middle of the line, so half its thickness is taken off: position -200 at scale
        // 16 / 2048 is 1.56, less 0.5 for one row, giving row 1.
        layout.underlineTop =
            int32_t(std::lround(-face->underline_position * scale - layout.underlineRows / 2.0));
        if (os2 && os2->yStrikeoutSize > 0) {
            layout.strikeRows = std::max(1, scaled(os2->yStrikeoutSize, scale));
            layout.strikeTop = -scaled(os2->yStrikeoutPosition, scale);
        } else {
            layout.strikeRows = layout.underlineRows;
            layout.strikeTop = -int32_t(std::lround(em * 0.3));
        }
        m.pitchAndFamily |= kPitchVector;
        // This tests the container, so OpenType faces with CFF outlines count as TrueType as well.
        owned->trueType = FT_IS_SFNT(face);
        if (owned->trueType) m.pitchAndFamily |= kPitchTrueType;
    } else {
        // A face of fixed sizes: the strike nearest to the asked size.
        if (face->num_fixed_sizes < 1) return nullptr;
        // The sign is dropped, so em and cell requests are treated alike. On a tie the earlier
        // strike stays: 13 with strikes of 12 and 14, in that order, takes 12.
        const int32_t wanted = std::abs(height);
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - wanted) <
                std::abs(face->available_sizes[best].height - wanted))
                best = i;
        if (FT_Select_Size(face, best) != 0) return nullptr;
        const FT_Size_Metrics& sm = face->size->metrics;
        // Rounded up to whole pixels so that the cell holds all of the ink height the strike
        // declares: 600 / 64 = 9.375 becomes 10.
        m.ascent = int32_t((sm.ascender + 63) >> 6);
        m.descent = int32_t((-sm.descender + 63) >> 6);
        m.height = m.ascent + m.descent;
        m.internalLeading = std::max(0, m.height - int32_t(sm.y_ppem));
        m.maxCharWidth = int32_t((sm.max_advance + 63) >> 6);
        layout.strikeTop = -m.ascent / 3;
    }
    if (!FT_IS_FIXED_WIDTH(face)) m.pitchAndFamily |= kPitchVariable;
    // Covers faces without an OS/2 table, fixed-size faces and averages that round to 0; the
    // result is at least 1.
    if (m.averageCharWidth <= 0) m.averageCharWidth = std::max(1, m.maxCharWidth / 2);
    m.weight = description.weight == 0 ? kWeightNormal : description.weight;
    // Also set when the italic came from style words in the face name.
    m.italic = italic ? 1 : 0;
    m.underlined = description.underline ? 1 : 0;
    m.struckOut = description.strikeOut ? 1 : 0;
    m.charSet = description.charSet;
    if (os2) {
        m.firstChar = char16_t(os2->usFirstCharIndex);
        m.lastChar = char16_t(os2->usLastCharIndex);
        // The OS/2 table has this field only from version 2 on.
        m.defaultChar = char16_t(os2->version >= 2 ? os2->usDefaultChar : 0);
    }
    m.breakChar = u' ';
    return new (std::nothrow) FontObject(description, std::move(owned), layout, stock);
}

}  // namespace gdi::detail
