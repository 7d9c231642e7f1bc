// The graphic model's own skin: skin pictures by name from the art folder,
// element-type icons, key caps, outlined text turned into bitmaps, cursors,
// and the rich-text style sheet whose "Normal" style every buffer of the
// model starts from. Beside it: wrapping text to a width and a few small
// drawing and keyboard helpers.
#pragma once

#include <map>
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextstyles.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"

class wxDC;
class wxWindow;

namespace graphics {

class CFreeForm;

class IArtProvider : public virtual peru::IBase {
public:
    virtual void setArtDirectory(const wxFileName& directory) = 0;
    virtual wxFileName getArtDirectory() const = 0;
    // A new bitmap the caller owns, or null when the file is missing or unreadable.
    virtual wxBitmap* loadBitmap(const wxString& name, bool flag) = 0;
};

class CArtProvider : public peru::CObject, public IArtProvider {
public:
    void setArtDirectory(const wxFileName& directory) override { m_directory = directory; }
    wxFileName getArtDirectory() const override { return m_directory; }
    wxBitmap* loadBitmap(const wxString& name, bool flag) override;

private:
    wxFileName m_directory;
};

class CSkinManager : public peru::CObject {
public:
    // Made on first use, on the toolkit's thread.
    static CSkinManager* getInstance();

    CSkinManager();
    ~CSkinManager() override;

    void setArtDirectory(const wxFileName& directory);
    wxFileName getArtDirectory() const;

    // Owned by the manager; null for a missing file, which stays null for that key.
    wxBitmap* getBitmap(const wxString& name, bool flag);
    // 0 left, 1 top, 2 right, 3 bottom; null otherwise.
    wxBitmap* getStockBitmap(int index);
    wxBitmap* getElementTypeBitmap(int type);
    // A shape of the type (with the outline for a free form) in a white fill and black
    // outline, rendered into a w x h bitmap with alpha; owned by the manager.
    wxBitmap* getShapeIcon(int width, int height, int shapeType, CFreeForm* freeForm);
    // Alpha where the outlined text is; a text wider than maximumWidth - 4 is drawn with a
    // smaller font (6 points at the least), then wrapped.
    wxBitmap* getTextBitmap(const wxString& text, const wxFont& font, const wxColour& textColour,
                            const wxColour& outlineColour, int maximumWidth);
    // Style 1 dark on light, style 2 on a darker outline; raises wxutil::CWXError otherwise.
    wxBitmap* getStyledText(const wxString& text, int style, int maximumWidth);
    wxRichTextAttr getNormalStyle() const;
    // What a new title on a film's picture is typed in where nothing else sets a style: the
    // face that stands for Arial, 20 points (about a tenth of the picture's height a line),
    // white and ringed with dark (the outline effect), centred; it reads on any picture.
    static wxRichTextAttr getTitleStyle();
    // A new buffer the caller owns: a copy of source, or one empty paragraph.
    wxRichTextBuffer* createRichTextBuffer(const wxRichTextBuffer* source) const;
    wxRichTextStyleSheet* getStyleSheet() const { return m_pStyleSheet.get(); }
    // 0 normal, 1 highlighted.
    static wxColour getFrameColour(int index);
    // Null for an id beyond the stock cursors.
    wxCursor* getCursor(int stockId);
    static wxString makeImageKey(const wxString& name) { return "img[" + name + "]"; }
    void makeKeyBitmap(const wxString& label, const wxString& key);

    bool isCached(const wxString& key) const { return m_bitmaps.count(key) != 0; }

private:
    void fillStyleSheet();
    wxBitmap* cache(const wxString& key, wxBitmap* bitmap);

    peru::P<IArtProvider> m_pArtProvider;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_bitmaps;
    std::unique_ptr<wxCursor> m_cursors[wxCURSOR_MAX];
    std::unique_ptr<wxRichTextStyleSheet> m_pStyleSheet;
};

// Measures text with one font on a scratch bitmap.
class CTextFitter {
public:
    explicit CTextFitter(const wxFont& font);
    ~CTextFitter();
    // Breaks the text before words that would pass the width; nothing is shortened, and a
    // word wider than the width stands on a line of its own.
    wxString fitText(const wxString& text, int width);

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

// The window itself or its first parent that is a top-level window; null when none is.
wxWindow* findTopLevelParent(wxWindow* window);
bool isAltDown();
bool isControlDown();
bool isShiftDown();
// Centred vertically; right for wxALIGN_RIGHT, centred for wxALIGN_CENTER, else left. Text
// that does not fit inside the rectangle is not drawn.
void drawTextAligned(wxDC& dc, const wxString& text, const wxRect& rect, int alignment);
void drawLabelBox(wxDC& dc, const wxString& text, bool highlighted, int x, int y);

// The icon and hint of an empty element, centred in its device rectangle.
void drawPlaceholder(wxDC& dc, const wxString& text, const CRect2D& rect, bool highlighted, const wxBitmap* bitmap);

}  // namespace graphics
