/*
 * Implements two text elements that hold a rich text buffer: one wraps the text to its box, the
 * other runs it along a circle inside the box. Painting lays the buffer out again only when it is
 * dirty, so code that changes the text, its fonts or the box size must invalidate it. Measuring
 * works on a copy of the buffer and leaves the painted layout alone. Growing to the text combines
 * these steps in a fixed order: font sizes shrink first if a frame cannot hold the text, then the
 * box is measured and enlarged, and last it is moved back into the frame. Sizes are kept in
 * millimetre-like units and turned into pixels for layout.
 */
#include "graphics/GraphicText.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/richtext/richtextbuffer.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/EffectDC.h"
#include "graphics/Helpers.h"
#include "graphics/Painting.h"
#include "graphics/RichTextDrawing.h"
#include "graphics/SkinManager.h"

namespace graphics {

namespace {

// writeXml and readXml both pass this name, so changing it makes attachments saved under the old
// one unreachable.
const char* const kAttachment = "attachment-richtextbuffer";

CRect2D pixelRect(const CRect2D& rect) {
    const wxRect pixels = rect.toPixelBounds();
    return CRect2D::fromInts(pixels.x, pixels.y, pixels.width, pixels.height);
}

wxString bufferText(const wxRichTextBuffer& buffer) {
    wxString text = buffer.GetText();
    text.Replace("\n", " ");
    return text;
}

// The widest stretch of the paragraph that its layout does not break: a word (breaking at
// blanks and line breaks) or a whole line (breaking at line breaks only), or an object. A
// stretch ends at its last character that is not blank.
int widestStretch(wxRichTextParagraph& paragraph, wxDC& dc, wxRichTextDrawingContext& context, bool wholeLines) {
    int widest = 0;
    // Positions of the open stretch, both inclusive and counted as the paragraph's ranges are; -1
    // means that none is open, or that it has no visible character yet.
    long first = -1, last = -1;
    const auto measure = [&](long start, long end) {
        wxSize size;
        int descent = 0;
        // Measured unformatted, so the result does not depend on an earlier wrap. A range that
        // cannot be measured leaves the maximum as it was.
        if (paragraph.GetRangeSize(wxRichTextRange(start, end), size, descent, dc, context, wxRICHTEXT_UNFORMATTED))
            widest = std::max(widest, size.x);
    };
    const auto endStretch = [&] {
        // A stretch of blanks alone has a first but no last and is dropped here. Resetting both
        // lets the next character open a new stretch.
        if (first >= 0 && last >= first) measure(first, last);
        first = -1;
        last = -1;
    };
    for (wxRichTextObjectList::compatibility_iterator node = paragraph.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        wxRichTextObject* child = node->GetData();
        auto* run = wxDynamicCast(child, wxRichTextPlainText);
        if (!run) {
            // For words, an object such as a picture ends the word before it and is measured
            // alone; for whole lines it is one more piece of the line.
            if (!wholeLines) {
                endStretch();
                measure(child->GetRange().GetStart(), child->GetRange().GetEnd());
                continue;
            }
            if (first < 0) first = child->GetRange().GetStart();
            last = child->GetRange().GetEnd();
            continue;
        }
        // A word may run on through several runs of different formats.
        const wxString& text = run->GetText();
        const long start = run->GetRange().GetStart();
        for (size_t i = 0; i < text.length(); ++i) {
            const wxUniChar c = text[i];
            // With "ab cd" at position 0, the word pass measures 0-1 and 3-4, while the line pass
            // measures 0-4 in one piece.
            if (c == wxRichTextLineBreakChar || (!wholeLines && wxIsspace(c))) {
                endStretch();
                continue;
            }
            // In the line pass a leading blank opens the stretch and so counts towards the width;
            // trailing blanks do not, because last stays at the character before them.
            if (first < 0) first = start + long(i);
            if (!wxIsspace(c)) last = start + long(i);
        }
    }
    // The last word or line has no blank or break after it, so it has to be closed here.
    endStretch();
    return widest;
}

// Widths in pixels; 0 means that no paragraph had anything measurable.
struct SStretches {
    int word = 0;
    int line = 0;
};

// The widest word and the widest line of the buffer's paragraphs, with their indents, in pixels.
SStretches widestStretches(wxRichTextBuffer& buffer, wxDC& dc, const wxSize& ppi) {
    wxRichTextDrawingContext context(&buffer);
    SStretches widest;
    for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!paragraph) continue;
        const wxRichTextAttr attr = paragraph->GetCombinedAttributes();
        // A negative sub-indent counts as 0, as it does not widen the paragraph. Left 100, sub -50
        // and right 20 give 120 tenths of a millimetre, before conversion at the horizontal
        // resolution.
        const int indents = wxRichTextObject::ConvertTenthsMMToPixels(
            ppi.x, attr.GetLeftIndent() + std::max(0, int(attr.GetLeftSubIndent())) + attr.GetRightIndent());
        const int word = widestStretch(*paragraph, dc, context, false);
        // A paragraph without text contributes nothing, not even its indents, so an empty buffer
        // yields 0 and asks for no extra width.
        if (word > 0) widest.word = std::max(widest.word, word + indents);
        const int line = widestStretch(*paragraph, dc, context, true);
        if (line > 0) widest.line = std::max(widest.line, line + indents);
    }
    return widest;
}

// Calls visit(paragraph, run) for each run of each paragraph, and then
// visit(paragraph, nullptr) for the paragraph itself; stops when visit answers false.
template <class Visit>
void forEachRun(wxRichTextBuffer& buffer, Visit visit) {
    for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!paragraph) continue;
        for (wxRichTextObjectList::compatibility_iterator run = paragraph->GetChildren().GetFirst(); run;
             run = run->GetNext())
            if (!visit(*paragraph, run->GetData())) return;
        // The paragraph comes after its runs; scaleFontSizes relies on this order.
        if (!visit(*paragraph, static_cast<wxRichTextObject*>(nullptr))) return;
    }
}

// Whether any character of the buffer carries the outline effect.
bool hasOutlinedText(wxRichTextBuffer& buffer) {
    bool outlined = false;
    forEachRun(buffer, [&](wxRichTextParagraph& paragraph, wxRichTextObject* run) {
        if (!run) return true;
        const wxRichTextAttr attr = paragraph.GetCombinedAttributes(run->GetAttributes());
        // The run's attributes are combined with the paragraph's, so an outline set on either is
        // found. The first hit ends the walk.
        outlined = attr.HasTextEffects() && (attr.GetTextEffects() & wxTEXT_ATTR_EFFECT_OUTLINE);
        return !outlined;
    });
    return outlined;
}

// A text too tall for its frame is drawn no smaller than this, in points.
constexpr int kSmallestShrunkFontSize = 6;

// The number may be in points or pixels, depending on the attribute; setScaledFontSize writes it
// back in the same unit. Without a size of its own the attribute counts as the system's normal
// font.
int fontSizeOf(const wxRichTextAttr& attr) {
    return attr.HasFontSize() ? attr.GetFontSize() : wxNORMAL_FONT->GetPointSize();
}

// The largest font size that a character or an empty paragraph of the buffer takes.
int largestFontSize(wxRichTextBuffer& buffer) {
    // The basic style takes part too, so there is a result even for a buffer without paragraphs.
    int largest = fontSizeOf(buffer.GetBasicStyle());
    forEachRun(buffer, [&](wxRichTextParagraph& paragraph, wxRichTextObject* run) {
        largest = std::max(largest, fontSizeOf(run ? paragraph.GetCombinedAttributes(run->GetAttributes())
                                                   : paragraph.GetCombinedAttributes()));
        return true;
    });
    return largest;
}

void setScaledFontSize(wxRichTextAttr& target, const wxRichTextAttr& combined, double ratio) {
    // The size is read from the combined style but written to the target, so a run that inherited
    // its size gets an explicit one. 8 at a ratio of 0.75 becomes 6; rounding never goes below 1.
    const int size = std::max(1, int(std::lround(fontSizeOf(combined) * ratio)));
    if (combined.HasFontPixelSize()) {
        target.SetFontPixelSize(size);
    } else {
        target.SetFontPointSize(size);
    }
}

// Every character, paragraph and the buffer's own style at ratio of its size: a text of
// mixed sizes keeps their proportions.
void scaleFontSizes(wxRichTextBuffer& buffer, double ratio) {
    forEachRun(buffer, [&](wxRichTextParagraph& paragraph, wxRichTextObject* run) {
        // The runs first: their combined size reads the paragraph's size before it changes.
        if (run) setScaledFontSize(run->GetAttributes(), paragraph.GetCombinedAttributes(run->GetAttributes()), ratio);
        else setScaledFontSize(paragraph.GetAttributes(), paragraph.GetCombinedAttributes(), ratio);
        return true;
    });
    // Changed on a copy and set back. It comes after the walk because paragraphs without a size of
    // their own may inherit this one, which would then be scaled twice.
    wxRichTextAttr basic = buffer.GetBasicStyle();
    setScaledFontSize(basic, basic, ratio);
    buffer.SetBasicStyle(basic);
    // A default style without a size is left so; scaling it would write the fallback font's size
    // into it.
    if (buffer.GetDefaultStyle().HasFontSize()) {
        wxRichTextAttr style = buffer.GetDefaultStyle();
        setScaledFontSize(style, style, ratio);
        buffer.SetDefaultStyle(style);
    }
    // The cached layout belongs to the old sizes; marking the buffer dirty makes the next paint
    // lay it out again.
    buffer.Invalidate(wxRICHTEXT_ALL);
}

// The centre that keeps an extent inside [low, high], moved as little as it can be; the middle
// when the extent is larger.
double keptInside(double centre, double extent, double low, double high) {
    // In [0, 10] an extent of 4 centred at 1 moves to 2, and an extent of 12 goes to 5. Returning
    // early also keeps the bounds given to clamp in order.
    if (extent >= high - low) return (low + high) / 2;
    return std::clamp(centre, low + extent / 2, high - extent / 2);
}

// Draws the four sides, the modulo leading from the last corner back to the first. Corners are
// floored to whole pixels, so adjoining sides share the same end point.
void drawPolygonLines(wxDC& dc, const CPolygon& polygon) {
    for (int i = 0; i < 4; ++i) {
        const CVector2D a = polygon.getPoint(i).floor();
        const CVector2D b = polygon.getPoint((i + 1) % 4).floor();
        dc.DrawLine(int(a.x), int(a.y), int(b.x), int(b.y));
    }
}

}  // namespace

CGraphicText::CGraphicText() { m_nFlags |= kGraphicFlagSelectable | kGraphicFlagEditable; }

CGraphicText::~CGraphicText() = default;

wxString CGraphicText::getName() const { return m_pBuffer ? bufferText(*m_pBuffer) : m_sName; }

void CGraphicText::setSize(const CVector2D& size) {
    // The wrap depends on the box's width and the overflow flag on its height, and paint renews
    // both only for a dirty buffer.
    CGraphicElement::setSize(size);
    if (m_pBuffer) m_pBuffer->Invalidate(wxRICHTEXT_ALL);
}

wxString CGraphicText::getHintText() const {
    // The default hint stands in only while no hint is stored and hasFlag32() holds; otherwise the
    // stored text is returned, even when empty.
    if (m_sHintText.empty() && hasFlag32())
        return peru::localizeToWx("graphics.CGraphicText.ClickToEditText", "Double click to edit text");
    return m_sHintText;
}

// Replaces the whole buffer, so earlier formatting is lost. Bold is opened before the text is
// added, so that the new paragraphs take it, and closed afterwards. Even an empty text leaves a
// buffer behind, so isEmpty() then answers false; clearContent is the way to an empty element.
void CGraphicText::setPlainText(const wxString& text, bool bold) {
    m_pBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
    if (bold) m_pBuffer->BeginBold();
    if (!text.empty()) {
        m_pBuffer->Clear();
        m_pBuffer->AddParagraphs(text);
    }
    if (bold) m_pBuffer->EndBold();
    m_pBuffer->Invalidate(wxRICHTEXT_ALL);
}

void CGraphicText::setBuffer(const wxRichTextBuffer& buffer) {
    // The new buffer is built before reset releases the old one, so the argument is still alive
    // while it is being copied.
    m_pBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(&buffer));
    m_pBuffer->Invalidate(wxRICHTEXT_ALL);
}

CVector2D CGraphicText::getNeededSize() const { return neededSize(nullptr); }

CVector2D CGraphicText::getNeededSize(const CRect2D& frame) const {
    // A frame without area would allow no width at all, so it is treated as no frame.
    return frame.width > 0 && frame.height > 0 ? neededSize(&frame) : neededSize(nullptr);
}

CVector2D CGraphicText::neededSize(const CRect2D* frame) const { return measure(frame).size; }

// Finds the box the text needs without changing the element. The width is settled first from the
// widest word and line, then a copy is laid out at that width to learn the height. Without a
// buffer or a drawing context the answer is the present box with the other values at 0, which
// shrinkToFit takes as fitting.
CGraphicText::SMeasure CGraphicText::measure(const CRect2D* frame) const {
    SMeasure result;
    result.size = m_size;
    if (!m_pBuffer) return result;
    // One pixel is enough: the bitmap exists to give the text measurement a device context, and
    // nothing drawn on it is kept.
    wxBitmap scratch(1, 1);
    wxMemoryDC memory(scratch);
    const std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(memory);
    if (!dc) return result;
    dc->setFontFaceLock(true);
    // The view lays texts out at the screen's resolution (its resolution mode 0).
    const wxSize ppi = dc->GetPPI();
    // Pixels per millimetre, from 25.4 mm to the inch: 96 ppi gives about 3.78.
    const CVector2D perUnit(ppi.x / 25.4, ppi.y / 25.4);
    // Laid out apart: the element's own layout is the paint's.
    wxRichTextBuffer buffer(*m_pBuffer);
    buffer.SetMargins(0);
    const SStretches widest = widestStretches(buffer, *dc, ppi);
    // One pixel more: the paint cuts the box's width to whole pixels.
    const double word = widest.word > 0 ? (widest.word + 1) / perUnit.x : 0.0;
    double width = std::max(m_size.x, word);
    // Without a frame neither height nor width has an upper limit.
    double tallest = std::numeric_limits<double>::infinity();
    result.word = word;
    result.roomiest = std::numeric_limits<double>::infinity();
    if (frame) {
        // As wide as the longest line where the title-safe area allows, then wrapped; a word
        // is not broken, as long as the frame holds it.
        const double line = widest.line > 0 ? (widest.line + 1) / perUnit.x : 0.0;
        result.roomiest = std::max(m_size.x, frame->width);
        // With a box 50 wide in a frame 200 wide, a line of 180 is held to the safe width of 160
        // and wraps. A word of 170 then widens the box to 170, and one of 230 stops at 200, the
        // frame's width.
        width = std::max(m_size.x, std::min(line, frame->width * kTitleSafeShare));
        width = std::min(std::max(width, word), result.roomiest);
        // A box that is already larger than the frame keeps its size, since measuring never
        // answers less than the present box.
        tallest = std::max(m_size.y, frame->height);
    }
    layoutBuffer(buffer, *dc, wxRect(0, 0, int(width * perUnit.x), int(m_size.y * perUnit.y)));
    result.textHeight = buffer.GetCachedSize().y / perUnit.y;
    const double height = std::max(m_size.y, result.textHeight);
    // The box height is capped but textHeight is not; shrinkToFit compares the uncapped height to
    // notice text that does not fit.
    result.size = CVector2D(width, std::min(height, tallest));
    return result;
}

bool CGraphicText::growToText() {
    const CVector2D needed = getNeededSize();
    // The needed size is never below the present one, so equality in both directions means that
    // there is nothing to do.
    if (needed.x <= m_size.x && needed.y <= m_size.y) return false;
    setSize(needed);
    return true;
}

bool CGraphicText::growToText(const CRect2D& frame) {
    if (!(frame.width > 0 && frame.height > 0)) return growToText();
    // Taken before any change: shrinkToFit and keepInFrame both judge by where the box lay before
    // it grew.
    const CRect2D before = getBoundingRect();
    // Must precede the measurement below, which would otherwise ask for room for the larger fonts.
    const bool shrunk = shrinkToFit(frame, before);
    const CVector2D needed = getNeededSize(frame);
    bool changed = shrunk;
    if (needed.x > m_size.x || needed.y > m_size.y) {
        setSize(needed);
        changed = true;
    }
    // keepInFrame returns nothing, so a move is detected by comparing centres.
    const CVector2D centre = m_center;
    keepInFrame(frame, before);
    return changed || m_center.x != centre.x || m_center.y != centre.y;
}

// Tries smaller fonts on the element's own buffer and keeps the last attempt. The result tells
// whether the buffer was changed, not whether the text now fits.
bool CGraphicText::shrinkToFit(const CRect2D& frame, const CRect2D& before) {
    if (!m_pBuffer) return false;
    CRect2D safe;
    safe.setCenterAndSize(frame.getCenter().x, frame.getCenter().y, frame.width * kTitleSafeShare,
                          frame.height * kTitleSafeShare);
    // A box that lay in the safe area stays there (keepInFrame): its text must fit that high.
    constexpr double kSlack = 1e-9;
    const bool inSafe = before.top >= safe.top - kSlack && before.bottom() <= safe.bottom() + kSlack;
    // In a frame 100 high, a box 20 high that lay in the safe area has room for 80, any other box
    // for 100. A box already higher than that keeps its own height as the room.
    const double room = std::max(m_size.y, inSafe ? safe.height : frame.height);
    const auto fits = [&] {
        const SMeasure m = measure(&frame);
        // Height and width are checked apart: wrapping can cure a long line, but a single word
        // wider than the roomiest box needs a smaller font.
        return m.textHeight <= room + kSlack && m.word <= m.roomiest + kSlack;
    };
    if (fits()) return false;
    const int largest = largestFontSize(*m_pBuffer);
    // Text at or below the limit is left untouched, even if it does not fit.
    if (largest <= kSmallestShrunkFontSize) return false;
    const std::unique_ptr<wxRichTextBuffer> original(CSkinManager::getInstance()->createRichTextBuffer(m_pBuffer.get()));
    // Point by point, so that the text keeps the largest size that shows all of it.
    for (int points = largest - 1; points >= kSmallestShrunkFontSize; --points) {
        // Each attempt starts from the original sizes, so rounding errors do not add up from step
        // to step.
        setBuffer(*original);
        // The limit applies to the largest size, and smaller text shrinks with it: 12 and 8 at
        // points 6 become 6 and 4. If even that does not fit, the buffer stays at this last step.
        scaleFontSizes(*m_pBuffer, double(points) / largest);
        if (fits()) break;
    }
    return true;
}

void CGraphicText::keepInFrame(const CRect2D& frame, const CRect2D& before) {
    if (!(frame.width > 0 && frame.height > 0)) return;
    CRect2D safe;
    safe.setCenterAndSize(frame.getCenter().x, frame.getCenter().y, frame.width * kTitleSafeShare,
                          frame.height * kTitleSafeShare);
    const CRect2D box = getBoundingRect();
    // What was inside the safe area stays there as long as it fits; anything else stays in the frame.
    constexpr double kSlack = 1e-9;
    // Judged per direction: a box may be held to the safe area across and to the whole frame down.
    // The slack absorbs rounding in boxes that touch the edge.
    const bool safeAcross = before.left >= safe.left - kSlack && before.right() <= safe.right() + kSlack &&
                            box.width <= safe.width + kSlack;
    const bool safeDown = before.top >= safe.top - kSlack && before.bottom() <= safe.bottom() + kSlack &&
                          box.height <= safe.height + kSlack;
    const CRect2D& across = safeAcross ? safe : frame;
    const CRect2D& down = safeDown ? safe : frame;
    // A side that was out already may stay as far out: only growing must not take the box out.
    const CVector2D middle = box.getCenter();
    // With a frame from 0 to 100 and a box that began at -10, the lower bound is -10. Grown to 60
    // wide about a centre of 10, it would start at -20, so its centre moves to 20.
    const double x = keptInside(middle.x, box.width, std::min(across.left, before.left),
                                std::max(across.right(), before.right()));
    const double y = keptInside(middle.y, box.height, std::min(down.top, before.top),
                                std::max(down.bottom(), before.bottom()));
    // The shift is worked out on the bounding rectangle and then applied to the element's centre.
    setCenter(CVector2D(m_center.x + (x - middle.x), m_center.y + (y - middle.y)));
}

wxString CGraphicText::getPlainText() const { return m_pBuffer ? bufferText(*m_pBuffer) : wxString(); }

// The name goes as well, because getName falls back to it once the buffer is gone.
void CGraphicText::clearContent() {
    m_pBuffer.reset();
    m_sName.clear();
}

void CGraphicText::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicText* source = peru::tryCast<const CGraphicText>(other);
    // Goes through setBuffer, so that the two elements do not share a buffer and the copy is laid
    // out afresh. Assigning an element to itself is skipped.
    if (source && source != this && source->m_pBuffer) setBuffer(*source->m_pBuffer);
}

void CGraphicText::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    CGraphicElement::writeXml(node, store);
    if (m_pBuffer && store) store->writeRichText(node, kAttachment, *m_pBuffer);
}

void CGraphicText::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    wxRichTextBuffer* buffer = nullptr;
    if (store) {
        // A damaged attachment leaves the element empty, without a message box.
        wxLogNull quiet;
        buffer = store->readRichText(node, kAttachment);
    }
    // The element takes ownership of the buffer that was read. Without a store, or when nothing
    // could be read, the pointer is null and any earlier text is dropped.
    m_pBuffer.reset(buffer);
    if (m_pBuffer) m_pBuffer->Invalidate(wxRICHTEXT_ALL);
}

// Draws the text through an effect context under the element's transform, then, in painting modes
// 1 and 2, the frame, placeholder and overflow mark straight onto the device. The layout is made
// at a fixed resolution and scaled by the matrix, so zooming does not change the line breaks.
void CGraphicText::paint(const CPaintInfo& info) {
    CRect2D box;
    // A turn too small to be drawn must not move the rounded box either.
    const CVector2D extent = std::fabs(m_dRotation) > 0.001 ? getRotatedSize() : m_size;
    box.setCenterAndSize(m_center.x, m_center.y, extent.x, extent.y);
    const CRect2D deviceRect = pixelRect(transformRect(info.m_matrix, box));
    double sx = getMatrixScaleX(info.m_matrix);
    double sy = getMatrixScaleY(info.m_matrix);

    if (m_pBuffer) {
        if (std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(*info.m_pDC)) {
            dc->setFontFaceLock(true);
            if (!isColoured()) dc->setGreyMode(true);
            const CVector2D perUnit = pixelsPerUnit(info);
            // The layout is already in pixels, so the matrix must add just the rest of the scale:
            // 7.56 device pixels per unit over 3.78 layout pixels per unit draws at 2.
            sx /= perUnit.x;
            sy /= perUnit.y;
            const wxRect layout(0, 0, int(m_size.x * perUnit.x), int(m_size.y * perUnit.y));
            wxGraphicsContext* gc = dc->getTarget().GetGraphicsContext();
            smoothText(gc);
            // Laid out before the element's transform: the wrap does not depend on the zoom.
            if (m_pBuffer->IsDirty()) {
                // Outline and overflow are found together with the layout and kept until the
                // buffer is dirty again.
                m_bOutlined = hasOutlinedText(*m_pBuffer);
                layoutBuffer(*m_pBuffer, *dc, layout);
                // Cut to whole units, so a fraction does not count as overflow: text 20.6 high in
                // a box of 20 gives 20 and passes.
                const int height = int(m_pBuffer->GetCachedSize().y / perUnit.y);
                m_bOverflow = height > m_size.y;
            }
            dc->setTextOutline(m_bOutlined);
            wxGraphicsMatrix matrix = gc->GetTransform();
            const CVector2D centre = deviceRect.getCenter();
            // The calls act on the text in reverse order: the layout's middle is moved to the
            // origin, turned, scaled or mirrored, and then placed at the centre of the device
            // rectangle. Another order would turn or mirror the text about a corner.
            matrix.Translate(centre.x, centre.y);
            // Mirroring about the Y axis reverses x, and about the X axis reverses y, hence the
            // crossed signs.
            matrix.Scale(m_bMirrorY ? -sx : sx, m_bMirrorX ? -sy : sy);
            if (std::fabs(m_dRotation) > 0.001) matrix.Rotate(degreesToRadians(m_dRotation));
            matrix.Translate(-layout.width / 2, -layout.height / 2);
            gc->SetTransform(matrix);
            // Set after the transform, so the clip is in layout pixels and turns with the text.
            // Lines below the box are cut off here.
            gc->Clip(layout.x, layout.y, layout.width, layout.height);
            drawBuffer(*m_pBuffer, *dc, layout);
            gc->ResetClip();
            // Flushed before the frame and marks are drawn directly on the device context, so that
            // they come on top of the text.
            gc->Flush();
        }
    }
    info.m_pDC->SetBrush(*wxTRANSPARENT_BRUSH);
    if (info.m_nPaintingMode != 1 && info.m_nPaintingMode != 2) return;

    const CPolygon outline = transformPolygon(info.m_matrix, getRotatedOutline());
    paintFrameAndPlaceholder(info, deviceRect, &outline, "graphics.Text.ClickToEdit");
    // A red line along the bottom edge of the box shows that text is cut off there.
    if (m_bOverflow && m_pBuffer) {
        CRect2D frame;
        frame.setCenterAndSize(m_center.x, m_center.y, m_size.x, m_size.y);
        CPaintToDC mark(info.m_pDC, info.m_matrix, *this, frame, frame);
        mark.setPen(wxPen(*wxRED, 2, wxPENSTYLE_SOLID));
        const CRect2D unturned(-m_size.x / 2 + m_center.x, -m_size.y / 2 + m_center.y, m_size.x, m_size.y);
        mark.drawLine(unturned.left, unturned.bottom(), unturned.right(), unturned.bottom());
    }
}

// Shared by both paint methods. A null outline draws the device rectangle instead of a polygon,
// which suits an element whose frame does not turn. The frame appears when the element is
// highlighted or empty, the hint and its picture only when it is empty.
void CGraphicText::paintFrameAndPlaceholder(const CPaintInfo& info, const CRect2D& deviceRect,
                                            const CPolygon* outline, const char* hintKey) {
    wxDC& dc = *info.m_pDC;
    const bool highlighted = isHighlighted();
    if (highlighted || isEmpty()) {
        dc.SetPen(wxPen(CSkinManager::getFrameColour(highlighted ? 1 : 0), 1, wxPENSTYLE_SOLID));
        if (outline) {
            drawPolygonLines(dc, *outline);
        } else {
            // Keeps the rectangle from being filled over the text already painted.
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(int(deviceRect.left), int(deviceRect.top), int(deviceRect.width), int(deviceRect.height));
        }
    }
    if (isEmpty()) {
        drawPlaceholder(dc, peru::localizeToWx(hintKey, "Double click to edit!"), deviceRect, highlighted,
                        CSkinManager::getInstance()->getBitmap("22x22_ClickText.png", true));
    }
}

// Follows the same steps as the box's paint, but on the largest square that fits the box, with the
// effect context bending the lines round a circle. Overflow and outline are not worked out here.
void CGraphicTextCircle::paint(const CPaintInfo& info) {
    const double side = std::min(m_size.x, m_size.y);
    CRect2D square;
    square.setCenterAndSize(m_center.x, m_center.y, side, side);
    const CRect2D deviceRect = pixelRect(transformRect(info.m_matrix, square));
    double sx = getMatrixScaleX(info.m_matrix);
    double sy = getMatrixScaleY(info.m_matrix);

    if (m_pBuffer) {
        if (std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(*info.m_pDC)) {
            if (!isColoured()) dc->setGreyMode(true);
            const CVector2D perUnit = pixelsPerUnit(info);
            sx /= perUnit.x;
            sy /= perUnit.y;
            const wxRect layout(0, 0, int(side * perUnit.x), int(side * perUnit.y));
            wxGraphicsContext* gc = dc->getTarget().GetGraphicsContext();
            smoothText(gc);
            // Lines are not wrapped: the circle decides where the text goes.
            if (m_pBuffer->IsDirty()) layoutBuffer(*m_pBuffer, *dc, wxRect(0, 0, 10000, 10000));
            wxGraphicsMatrix matrix = gc->GetTransform();
            const CVector2D centre = deviceRect.getCenter();
            matrix.Translate(centre.x, centre.y);
            // There is no rotation in this matrix: the turn goes into the start angle below, and
            // adding it here would apply it twice.
            matrix.Scale(m_bMirrorY ? -sx : sx, m_bMirrorX ? -sy : sy);
            gc->SetTransform(matrix);
            dc->setCircleTextMode(true);
            // The matrix has put the origin at the centre of the square, so the circle is centred
            // on (0, 0).
            dc->setCircleCenter(CVector2D(0, 0));
            // An unturned element starts at -90 degrees, and m_dRotation moves the start along the
            // circle from there.
            dc->setCircleStartAngle(degreesToRadians(m_dRotation - 90));
            // Integer division: a layout 101 pixels wide gives a radius of 50.
            dc->setCircleRadius(layout.width / 2);
            drawBuffer(*m_pBuffer, *dc, layout);
            gc->Flush();
        }
    }
    info.m_pDC->SetBrush(*wxTRANSPARENT_BRUSH);
    if (info.m_nPaintingMode != 1 && info.m_nPaintingMode != 2) return;
    paintFrameAndPlaceholder(info, deviceRect, nullptr, "graphics.GraphicTextCircle.ClickToEdit");
}

peru::P<CGraphicElement> newGraphicText() { return peru::makeObject<CGraphicText>(); }
peru::P<CGraphicElement> newGraphicTextCircle() { return peru::makeObject<CGraphicTextCircle>(); }

}  // namespace graphics
