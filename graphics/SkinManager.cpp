/*
 * Supplies bitmaps, cursors and rich text styles, and draws labels and placeholders with them.
 * Bitmaps sit in one map under string keys: a request looks there first, and on a miss the picture
 * is loaded from the art directory or drawn, then stored. The manager owns what it stores, so
 * callers get plain pointers they must not delete. Its constructor builds the style sheet and the
 * key cap pictures before anything is asked for. Text too wide for its limit is first set in a
 * smaller font and then wrapped by CTextFitter.
 */
#include "graphics/SkinManager.h"

#include <cmath>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Singleton.h"
#include "graphics/EffectDC.h"
#include "graphics/GraphicElement.h"
#include "graphics/GraphicShape.h"
#include "graphics/Helpers.h"
#include "graphics/Painting.h"

namespace graphics {

namespace {

peru::P<CSkinManager> createGraphicsSkinManager() { return peru::makeObject<CSkinManager>(); }

// Kept to process exit: its bitmaps must not be freed after the toolkit has gone.
using SkinSingleton = peru::TSingleton<CSkinManager, &createGraphicsSkinManager, false>;

// The position in this list is the index getStockBitmap takes, from 0 for the left arrows to 3 for
// the bottom ones; other indices give null there.
const char* const kStockBitmaps[] = {"arrows_left.png", "arrows_top.png", "arrows_right.png", "arrows_bottom.png"};

wxBitmap clearedBitmap(int width, int height) {
    // At least one pixel each way, since wx cannot make a usable bitmap of size zero. The clearing
    // is needed because a new bitmap has undefined content, and it is deselected before return so
    // that another DC can select it.
    wxBitmap bitmap(std::max(width, 1), std::max(height, 1), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxString textBitmapKey(const wxString& text, const wxFont& font, const wxColour& textColour,
                       const wxColour& outlineColour, int maximumWidth) {
    // Whatever changes the look of the picture has to be part of the key, or a request would get a
    // bitmap drawn for other settings.
    return wxString::Format("%s/%s/%s/%s/%d", text, font.GetNativeFontInfoDesc(), textColour.GetAsString(),
                            outlineColour.GetAsString(), maximumWidth);
}

// The text split after each of the delimiters, every piece keeping its own.
std::vector<wxString> splitKeeping(const wxString& text, const wxString& delimiters) {
    // Splitting "a, b" at blank and comma gives "a,", " " and "b". Joined again the pieces make up
    // the text exactly, which fitText relies on; an empty text gives no pieces.
    std::vector<wxString> pieces;
    wxString piece;
    for (const wxUniChar c : text) {
        piece += c;
        if (delimiters.Find(c) != wxNOT_FOUND) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

}  // namespace

// --- CArtProvider ---

wxBitmap* CArtProvider::loadBitmap(const wxString& name, bool) {
    const wxFileName file(m_directory.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR), name);
    if (!file.FileExists()) return nullptr;
    // Registered on first need; wxImage takes over the handler and deletes it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    // Keeps wx from reporting an unreadable picture to the user; the caller learns of it by the
    // null result.
    wxLogNull quiet;
    if (!image.LoadFile(file.GetFullPath(), wxBITMAP_TYPE_ANY) || !image.IsOk()) return nullptr;
    return new wxBitmap(image);
}

// --- CSkinManager ---

CSkinManager* CSkinManager::getInstance() { return SkinSingleton::get(); }

CSkinManager::CSkinManager() : m_pArtProvider(peru::makeObject<CArtProvider>()) {
    fillStyleSheet();
    // The label follows the language but the key is fixed, so getBitmap finds the picture under
    // "KEY_ALT" in the cache and never looks for a file of that name.
    makeKeyBitmap(peru::localizeToWx("graphics.Keyname.Alt", "Alt"), "KEY_ALT");
    makeKeyBitmap(peru::localizeToWx("graphics.Keyname.Esc", "Esc"), "KEY_ESC");
    makeKeyBitmap(peru::localizeToWx("graphics.Keyname.Ctrl", "Ctrl"), "KEY_CONTROL");
    makeKeyBitmap(peru::localizeToWx("graphics.Keyname.Shift", "Shift"), "KEY_SHIFT");
}

CSkinManager::~CSkinManager() = default;

void CSkinManager::setArtDirectory(const wxFileName& directory) { m_pArtProvider->setArtDirectory(directory); }
wxFileName CSkinManager::getArtDirectory() const { return m_pArtProvider->getArtDirectory(); }

wxBitmap* CSkinManager::cache(const wxString& key, wxBitmap* bitmap) {
    // The map takes ownership. Storing under a key already in use deletes the earlier bitmap, and
    // pointers handed out for it become invalid.
    m_bitmaps[key].reset(bitmap);
    return bitmap;
}

wxBitmap* CSkinManager::getBitmap(const wxString& name, bool flag) {
    // The two values of the flag are cached apart, "x.png" and "-x.png".
    const wxString key = flag ? name : "-" + name;
    const auto found = m_bitmaps.find(key);
    if (found != m_bitmaps.end()) return found->second.get();
    // A null result is stored as well, so a missing file is looked for only once per key. The art
    // directory therefore has to be set before a name is first requested.
    return cache(key, m_pArtProvider->loadBitmap(name, flag));
}

wxBitmap* CSkinManager::getStockBitmap(int index) {
    if (index < 0 || index >= int(std::size(kStockBitmaps))) return nullptr;
    return getBitmap(kStockBitmaps[index], true);
}

wxBitmap* CSkinManager::getElementTypeBitmap(int type) {
    switch (type) {
    case kGraphicImage:
        return getBitmap("16x16_imagebutton.png", true);
    case kGraphicText:
    case kGraphicTextCircle:
        return getBitmap("16x16_TextButton.png", true);
    case kGraphicTable:
        return getBitmap("16x16_Table.png", true);
    case kGraphicRectangle:
        return getBitmap("16x16_Rectangle.png", true);
    case kGraphicShape:
        // Drawn by the shape code instead of loaded from a file.
        return getShapeIcon(16, 16, kShapeRoundedRectangle, nullptr);
    // Types without a picture of their own, such as circle and line, share this one.
    default:
        return getBitmap("16x16_Fit.png", true);
    }
}

wxBitmap* CSkinManager::getShapeIcon(int width, int height, int shapeType, CFreeForm* freeForm) {
    // Type 3 at 16 by 16 gives "CGraphicShape.ShapeType.3,16,16", followed by the name of the free
    // form if there is one. The outline itself is not in the key, so forms with the same name
    // share an icon.
    wxString key = wxString::Format("CGraphicShape.ShapeType.%d,%d,%d", shapeType, width, height);
    if (freeForm) key += "," + freeForm->getName();
    if (const auto found = m_bitmaps.find(key); found != m_bitmaps.end()) return found->second.get();
    // The shape is put alone into a temporary document, so that the icon comes from the same
    // rendering as a real container.
    const peru::P<CGraphicDocument> document = newGraphicDocument();
    const auto shape = peru::makeObject<CGraphicShape>(CRect2D(0, 0, width, height), *wxBLACK_PEN, *wxWHITE_BRUSH);
    shape->setShapeType(shapeType);
    shape->setFreeForm(freeForm);
    document->add(shape.get());
    return cache(key, renderContainerIcon(document.get(), CVector2D(width, height)));
}

wxBitmap* CSkinManager::getTextBitmap(const wxString& text, const wxFont& font, const wxColour& textColour,
                                      const wxColour& outlineColour, int maximumWidth) {
    wxString key = textBitmapKey(text, font, textColour, outlineColour, maximumWidth);
    if (const auto found = m_bitmaps.find(key); found != m_bitmaps.end()) return found->second.get();

    wxFont work = copyFont(font);
    wxString shown = text;
    wxSize extent;
    {
        wxBitmap scratch = clearedBitmap(100, 100);
        CEffectMemoryDC dc(scratch);
        dc.SetFont(work);
        extent = dc.GetTextExtent(shown);
        if (maximumWidth < extent.x + 4) {
            // Goes down a point at a time and stops at 6, as the last step is taken from 7. The 4
            // is the margin kept free within the maximum width.
            while (maximumWidth < extent.x + 4 && work.GetPointSize() >= 7) {
                work.SetPointSize(work.GetPointSize() - 1);
                // The key moves along with the font, so the picture ends up stored under the size
                // really drawn. A repeated request with the large font measures its way down again
                // and then finds it in the lookup after the loop.
                key = textBitmapKey(text, work, textColour, outlineColour, maximumWidth);
                dc.SetFont(work);
                extent = dc.getMultilineTextExtent(shown);
            }
            if (const auto found = m_bitmaps.find(key); found != m_bitmaps.end()) return found->second.get();
            if (maximumWidth < extent.x + 4) {
                CTextFitter fitter(work);
                // Wraps the original text at the smallest size reached. A single word wider than
                // the limit stays whole, so the picture can still come out wider than
                // maximumWidth.
                shown = fitter.fitText(text, maximumWidth - 4);
                extent = dc.getMultilineTextExtent(shown);
            }
        }
        dc.getTarget().SelectObject(wxNullBitmap);
    }

    // The two extra pixels each way leave room for the outline: an extent of 60 by 13 gives a
    // bitmap of 62 by 15.
    wxBitmap colour = clearedBitmap(extent.x + 2, extent.y + 2);
    {
        CEffectMemoryDC dc(colour);
        dc.SetFont(work);
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.drawOutlinedText(shown, 0, 0, textColour, outlineColour);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    // The same text is drawn a second time in mask mode. Size, font and position must equal those
    // of the colour pass, because the two bitmaps are combined pixel by pixel into one with alpha.
    wxBitmap mask = clearedBitmap(extent.x + 2, extent.y + 2);
    {
        CEffectMemoryDC dc(mask);
        dc.SetFont(work);
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.setMaskMode(true);
        dc.drawOutlinedText(shown, 0, 0, textColour, outlineColour);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    return cache(key, new wxBitmap(bitmapWithAlphaFromMask(colour, mask, 255)));
}

wxBitmap* CSkinManager::getStyledText(const wxString& text, int style, int maximumWidth) {
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The styles differ only in the outline colour; drawPlaceholder uses 2 for highlighted and 1
    // for the rest. Any other number throws.
    switch (style) {
    case 1:
        return getTextBitmap(text, font, wxColour(50, 50, 50), wxColour(230, 230, 230), maximumWidth);
    case 2:
        return getTextBitmap(text, font, wxColour(50, 50, 50), wxColour(200, 200, 200), maximumWidth);
    default:
        throw wxutil::CWXError("CSkinManager.GetStyledText: Unknown style");
    }
}

void CSkinManager::fillStyleSheet() {
    m_pStyleSheet = std::make_unique<wxRichTextStyleSheet>();
    // Asks wx which face stands for the family on this platform, as the styles store a face name
    // and not a family.
    const wxString swiss = wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL).GetFaceName();
    const wxString roman = wxFont(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL).GetFaceName();

    const auto paragraph = [&](const wxString& name, const wxRichTextAttr& attr) {
        // The style sheet owns the definitions once they are added, so nothing here deletes them.
        auto* def = new wxRichTextParagraphStyleDefinition(name);
        def->SetStyle(attr);
        m_pStyleSheet->AddParagraphStyle(def);
    };
    const auto character = [&](const wxString& name, const wxRichTextAttr& attr) {
        auto* def = new wxRichTextCharacterStyleDefinition(name);
        def->SetStyle(attr);
        m_pStyleSheet->AddCharacterStyle(def);
    };
    const auto face = [](const wxString& faceName, int points) {
        wxRichTextAttr attr;
        attr.SetFontFaceName(faceName);
        attr.SetFontSize(points);
        return attr;
    };

    paragraph("Normal", face(swiss, 10));
    wxRichTextAttr indented = face(roman, 12);
    // Indents are in tenths of a millimetre, so 100 is 10 mm.
    indented.SetLeftIndent(100, 0);
    paragraph("Indented", indented);
    wxRichTextAttr redBoldIndented = face(roman, 12);
    redBoldIndented.SetFontWeight(wxFONTWEIGHT_BOLD);
    redBoldIndented.SetTextColour(*wxRED);
    redBoldIndented.SetLeftIndent(100, 0);
    paragraph("Red Bold Indented", redBoldIndented);
    wxRichTextAttr firstLine = face(swiss, 12);
    // The second value shifts the lines after the first relative to it: the first starts at 10 mm,
    // the others at 100 - 100 = 0.
    firstLine.SetLeftIndent(100, -100);
    paragraph("First Line Indented", firstLine);

    wxRichTextAttr bold = face(roman, 12);
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    character("Bold", bold);
    wxRichTextAttr italic = face(roman, 12);
    italic.SetFontStyle(wxFONTSTYLE_ITALIC);
    character("Italic", italic);
    wxRichTextAttr redBold = bold;
    redBold.SetTextColour(*wxRED);
    character("Red Bold", redBold);

    auto* bullets = new wxRichTextListStyleDefinition("Bullet List 1");
    auto* numbers = new wxRichTextListStyleDefinition("Numbered List 1");
    auto* outline = new wxRichTextListStyleDefinition("Outline List 1");
    // A list definition of wx has ten levels. Each is indented one step further: level 2 of
    // bullets and numbers starts at 180, or 18 mm, with its text another 6 mm in, and the outline
    // list uses twice that.
    for (int level = 0; level < 10; ++level) {
        const wxString bulletName = level % 2 == 0 ? "standard/circle" : "standard/square";
        bullets->SetAttributes(level, 60 * (level + 1), 60, wxTEXT_ATTR_BULLET_STYLE_STANDARD, bulletName);
        numbers->SetAttributes(level, 60 * (level + 1), 60,
                               level == 0 ? wxTEXT_ATTR_BULLET_STYLE_ARABIC | wxTEXT_ATTR_BULLET_STYLE_PERIOD
                                          : wxTEXT_ATTR_BULLET_STYLE_ARABIC | wxTEXT_ATTR_BULLET_STYLE_OUTLINE);
        outline->SetAttributes(level, 120 * (level + 1), 120,
                               wxTEXT_ATTR_BULLET_STYLE_ARABIC | wxTEXT_ATTR_BULLET_STYLE_OUTLINE);
    }
    m_pStyleSheet->AddListStyle(bullets);
    m_pStyleSheet->AddListStyle(numbers);
    m_pStyleSheet->AddListStyle(outline);
}

wxRichTextAttr CSkinManager::getNormalStyle() const {
    wxRichTextAttr attr;
    for (size_t i = 0; m_pStyleSheet && i < m_pStyleSheet->GetParagraphStyleCount(); ++i) {
        wxRichTextParagraphStyleDefinition* def = m_pStyleSheet->GetParagraphStyle(i);
        // The comparison ignores case and so finds the "Normal" added by fillStyleSheet.
        if (def->GetName().IsSameAs("normal", false)) {
            attr = def->GetStyleMergedWithBase(m_pStyleSheet.get());
            attr.SetParagraphStyleName(def->GetName());
            break;
        }
    }
    // Applied after the search, so the text is black whether or not a style was found.
    attr.SetTextColour(*wxBLACK);
    return attr;
}

wxRichTextAttr CSkinManager::getTitleStyle() {
    wxRichTextAttr attr;
    attr.SetFontFaceName("Arial");
    attr.SetFontSize(20);
    attr.SetTextColour(*wxWHITE);
    attr.SetTextEffects(wxTEXT_ATTR_EFFECT_OUTLINE);
    // The flags tell which effect bits count; without them the outline set above would be ignored.
    attr.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_OUTLINE);
    attr.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    return attr;
}

wxRichTextBuffer* CSkinManager::createRichTextBuffer(const wxRichTextBuffer* source) const {
    // The caller owns the buffer. A new one needs Reset to get its first empty paragraph, while a
    // copy must not be reset or it would lose its text. Both then take the normal style as basic
    // style, which replaces the one the copy brought along.
    wxRichTextBuffer* buffer = source ? new wxRichTextBuffer(*source) : new wxRichTextBuffer;
    if (!source) buffer->Reset();
    if (m_pStyleSheet) buffer->SetBasicStyle(getNormalStyle());
    return buffer;
}

wxColour CSkinManager::getFrameColour(int index) {
    switch (index) {
    case 0:
        return wxColour(191, 191, 191, 255);
    case 1:
        return wxColour(128, 128, 128, 255);
    default:
        return wxColour(0, 0, 0, 255);
    }
}

wxCursor* CSkinManager::getCursor(int stockId) {
    // Both bounds are excluded, as neither names a real cursor. Cursors are made on first use and
    // stay with the manager.
    if (stockId <= wxCURSOR_NONE || stockId >= wxCURSOR_MAX) return nullptr;
    std::unique_ptr<wxCursor>& cursor = m_cursors[stockId];
    if (!cursor) cursor = std::make_unique<wxCursor>(static_cast<wxStockCursor>(stockId));
    return cursor.get();
}

void CSkinManager::makeKeyBitmap(const wxString& label, const wxString& key) {
    if (isCached(key)) return;
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxSize extent;
    {
        wxBitmap scratch(10, 10, 24);
        wxMemoryDC dc(scratch);
        dc.SetFont(font);
        extent = dc.GetTextExtent(label);
    }
    const int width = extent.x + 4, height = extent.y + 4;
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetFont(font);
        dc.SetPen(*wxTRANSPARENT_PEN);
        // This colour fills the whole bitmap and stays visible only in the corners outside the
        // rounded rectangle. The mask below makes them transparent and must name the same colour.
        dc.SetBrush(wxBrush(wxColour(255, 0, 128)));
        dc.DrawRectangle(0, 0, width, height);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRoundedRectangle(0, 0, width, height, 3);
        dc.SetBackgroundMode(wxTRANSPARENT);
        // Centres the label with its halo, which is 2 pixels larger than the text. An extent of 21
        // gives width 25 and x = 12 - 11 = 1, which leaves one pixel free on both sides.
        const int x = width / 2 - (extent.x + 2) / 2;
        const int y = height / 2 - (extent.y + 2) / 2;
        dc.SetTextForeground(wxColour(200, 200, 200));
        // Nine grey copies, shifted by 0 to 2 pixels each way, form the halo; the black text then
        // goes over the middle one.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) dc.DrawText(label, x + i, y + j);
        }
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(label, x + 1, y + 1);
        dc.SelectObject(wxNullBitmap);
    }
    auto* keyCap = new wxBitmap(bitmap);
    keyCap->SetMask(new wxMask(*keyCap, wxColour(255, 0, 128)));
    cache(key, keyCap);
}

// --- CTextFitter ---

CTextFitter::CTextFitter(const wxFont& font) : m_bitmap(200, 200, 24), m_dc(m_bitmap) { m_dc.SetFont(font); }

// The bitmap must be out of the DC before either is destroyed.
CTextFitter::~CTextFitter() { m_dc.SelectObject(wxNullBitmap); }

wxString CTextFitter::fitText(const wxString& text, int width) {
    wxString result;
    for (const wxString& line : splitKeeping(text, "\n")) {
        int used = 0;
        for (const wxString& word : splitKeeping(line, " ,:-?.")) {
            const int wordWidth = m_dc.GetTextExtent(word).x;
            // A line that holds nothing yet takes the word however wide it is.
            if (used > 0 && width < used + wordWidth) {
                result += "\n";
                used = 0;
            }
            result += word;
            used += wordWidth;
        }
    }
    return result;
}

// --- free functions ---

wxWindow* findTopLevelParent(wxWindow* window) {
    // Begins with the window itself, so a top-level window is its own result; null gives null.
    for (; window; window = window->GetParent()) {
        if (window->IsTopLevel()) return window;
    }
    return nullptr;
}

bool isAltDown() { return wxGetKeyState(WXK_ALT); }
bool isControlDown() { return wxGetKeyState(WXK_CONTROL); }
bool isShiftDown() { return wxGetKeyState(WXK_SHIFT); }

void drawTextAligned(wxDC& dc, const wxString& text, const wxRect& rect, int alignment) {
    const wxSize extent = dc.GetTextExtent(text);
    // Text that does not fit is left out altogether, and even an extent equal to the rectangle
    // counts as too large.
    if (!(extent.x < rect.width && extent.y < rect.height)) return;
    const int y = rect.y + (rect.height - extent.y) / 2;
    int x = rect.x;
    if (alignment == wxALIGN_RIGHT)
        x = rect.x + rect.width - extent.x;
    else if (alignment == wxALIGN_CENTER)
        x = rect.x + (rect.width - extent.x) / 2;
    dc.DrawText(text, x, y);
}

void drawLabelBox(wxDC& dc, const wxString& text, bool highlighted, int x, int y) {
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, highlighted ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_LIGHT,
                      false, "Arial"));
    // The star is added before measuring so that the box encloses it.
    const wxString shown = highlighted ? text + "*" : text;
    dc.SetTextForeground(highlighted ? *wxRED : wxColour(128, 128, 128));
    const wxSize extent = dc.GetTextExtent(shown);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(x, y, extent.x + 4, extent.y + 1);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.DrawText(shown, x + 2, y + 1);
}

void drawPlaceholder(wxDC& dc, const wxString& text, const CRect2D& rect, bool highlighted, const wxBitmap* bitmap) {
    // The picture belongs to the manager's cache and is not freed here.
    const wxBitmap* textImage =
        CSkinManager::getInstance()->getStyledText(text, highlighted ? 2 : 1, static_cast<int>(rect.width));
    const int textHeight = textImage && textImage->IsOk() ? textImage->GetHeight() : 0;
    // The icon gives way to the text: with an icon of 32 and text of 15, a rectangle 40 high shows
    // the text alone, since 47 is not below 40.
    const bool drawIcon = bitmap && bitmap->IsOk() && textHeight + bitmap->GetHeight() < rect.height;
    const bool drawText = textImage && textImage->IsOk() && textHeight < rect.height && textImage->GetWidth() < rect.width;
    const CVector2D centre = rect.getCenter();
    const int total = (drawIcon ? bitmap->GetHeight() : 0) + (drawText ? textHeight : 0);
    // Icon and text are centred as one block. In a rectangle from 0 to 100 a total of 47 starts at
    // floor(50 - 23.5) = 26, and the text follows the icon at 58.
    int y = static_cast<int>(std::floor(centre.y - total / 2.0));
    if (drawIcon) {
        dc.DrawBitmap(*bitmap, static_cast<int>(centre.x - bitmap->GetWidth() / 2.0), y, true);
        y += bitmap->GetHeight();
    }
    if (drawText) dc.DrawBitmap(*textImage, static_cast<int>(centre.x - textImage->GetWidth() / 2), y, true);
}

}  // namespace graphics
