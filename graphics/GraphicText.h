// A box of formatted text laid out to the width of the box, and the same
// text running along the circle inscribed in its box.
#pragma once

#include <memory>

#include <wx/richtext/richtextbuffer.h>

#include "graphics/GraphicElement.h"

namespace graphics {

class CGraphicText : public CGraphicElement {
public:
    CGraphicText();
    ~CGraphicText() override;

    // The text with line breaks as blanks; without a buffer the stored name.
    wxString getName() const override;
    void setSize(const CVector2D& size) override;
    void paint(const CPaintInfo& info) override;
    bool isEmpty() const override { return !m_pBuffer; }
    wxString getHintText() const override;
    void assign(const peru::IBase* other) override;
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicText; }
    wxString getCustomTypeName() const override { return wxString(); }
    void clearContent() override;

    // Null when empty; the element keeps it. Callers that change it in place mark it dirty.
    wxRichTextBuffer* getBuffer() const { return m_pBuffer.get(); }
    void setPlainText(const wxString& text, bool bold);
    // Takes a copy.
    void setBuffer(const wxRichTextBuffer& buffer);
    wxString getPlainText() const;
    // The last layout found the text taller than the box.
    bool isOverflowing() const { return m_bOverflow; }
    // The share of a frame's width and height that its title-safe area takes, centred.
    static constexpr double kTitleSafeShare = 0.8;

    // The box grown where the text needs more room, laid out as the editor's view lays it
    // out: as wide as the widest word (a word is not broken) and as tall as the lines wrapped
    // to that width; never smaller than the box. The box itself without a buffer.
    virtual CVector2D getNeededSize() const;
    // The same for a text shown in a frame (the content box of a film's picture): first as
    // wide as its longest line, up to the frame's title-safe width, then wrapped; a word wider
    // than that may take the frame's width. It grows no larger than the frame. An empty frame
    // asks for the box without one.
    virtual CVector2D getNeededSize(const CRect2D& frame) const;
    // Grows the box about its centre to what the text needs; it never shrinks. True when it grew.
    bool growToText();
    // Grows it as getNeededSize(frame) says, then keeps it inside the frame (see keepInFrame).
    // A text that would still not fit (taller than the safe area it lay in, or the frame;
    // a word wider than the frame) first has its font sizes made smaller, point by point,
    // until all of it shows. True when it grew, shrank its text or moved.
    bool growToText(const CRect2D& frame);
    // Moves the box as little as it can so that it lies inside the frame; where the box before
    // lay inside the title-safe area and the box fits there, inside that area. A side where the
    // box before lay further out may stay as far out. Across and down are taken one at a time.
    // Nothing for an empty frame.
    void keepInFrame(const CRect2D& frame, const CRect2D& before);

protected:
    struct SMeasure {
        // What getNeededSize answers.
        CVector2D size;
        // The laid-out height of the text at the width of size, and its widest word.
        double textHeight = 0;
        double word = 0;
        // The widest box the frame allows; unbounded without one.
        double roomiest = 0;
    };
    CVector2D neededSize(const CRect2D* frame) const;
    SMeasure measure(const CRect2D* frame) const;
    // Makes the buffer's font sizes smaller until the text fits the frame; true when it did.
    virtual bool shrinkToFit(const CRect2D& frame, const CRect2D& before);
    void paintFrameAndPlaceholder(const CPaintInfo& info, const CRect2D& deviceRect, const CPolygon* outline,
                                  const char* hintKey);

    std::unique_ptr<wxRichTextBuffer> m_pBuffer;
    bool m_bOverflow = false;
    // The last layout found characters with the outline effect: the text is drawn ringed.
    bool m_bOutlined = false;
};

class CGraphicTextCircle : public CGraphicText {
public:
    void transform(const CVector2D& wantedExtent) override { setSize(wantedExtent); }
    CVector2D getRotatedSize() const override { return m_size; }
    // The circle decides where the text runs; its box does not follow the text.
    CVector2D getNeededSize() const override { return m_size; }
    CVector2D getNeededSize(const CRect2D&) const override { return m_size; }
    void paint(const CPaintInfo& info) override;
    int getType() const override { return kGraphicTextCircle; }

protected:
    bool shrinkToFit(const CRect2D&, const CRect2D&) override { return false; }
};

peru::P<CGraphicElement> newGraphicText();
peru::P<CGraphicElement> newGraphicTextCircle();

}  // namespace graphics
