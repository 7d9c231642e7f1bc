// Text elements and text on a circle: names, layout overflow, turning, mirroring, grey painting,
// placeholders and their XML through both resource stores, rendered on a virtual display.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "appbase/tests/TestSupport.h"
#include "base/object/Cast.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/ContentTestSupport.h"

namespace {

// Checks rich text elements mostly by drawing them to images and counting pixels, and otherwise by
// the sizes, names and XML they give back. A typical test builds an element with makeText, changes
// its rotation, options, buffer or size, renders it and hands the image to the counting helpers
// below. The overflow flag is asked for after a render of the same size, so the order of those two
// calls matters. The environment registered here is a static initialiser, which lets gtest set it
// up before the first test runs.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using namespace graphics;
using vltest::renderElement;

// Sets what reading XML can set: a rotation as written.
class CTestText : public CGraphicText {
public:
    // Writes the inherited field directly, so painting gets the number as given, even one as small
    // as 0.0005.
    void setRawRotation(double degrees) { m_dRotation = degrees; }
};

class CTestCircle : public CGraphicTextCircle {
public:
    void setRawRotation(double degrees) { m_dRotation = degrees; }
};

// Ink pixels of a with no ink within two pixels in b, as a share of a's ink: glyphs turned
// or mirrored are rasterised a little differently.
double inkMismatch(const wxImage& a, const wxImage& b) {
    // The measure runs one way: extra ink in b goes unnoticed, so a caller who needs both pictures
    // to match calls it twice with the arguments swapped.
    int ink = 0, lonely = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (!vltest::isInk(a, x, y)) continue;
            ++ink;
            bool near = false;
            // Searches a window of 5 x 5 pixels around the same spot in b and stops at the first
            // ink.
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    // The bounds are tested before isInk reads the pixel. At x = 0 the first two
                    // columns of the window give u = -2 and u = -1, which are skipped.
                    near = u >= 0 && v >= 0 && u < b.GetWidth() && v < b.GetHeight() && vltest::isInk(b, u, v);
                }
            lonely += !near;
        }
    // A picture without ink counts as a full mismatch, which also avoids dividing by zero. A blank
    // rendering therefore fails the "less than 0.05" checks instead of passing them.
    return ink == 0 ? 1.0 : double(lonely) / ink;
}

// Calls match once per pixel with channel values from 0 to 255; each true adds one to the count.
int countColour(const wxImage& image, const std::function<bool(int, int, int)>& match) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += match(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    return count;
}

bool isRed(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
// An exact match, unlike the ranges in isRed: a frame pixel blended with its surroundings is not
// counted.
bool isFrameGrey(int r, int g, int b) { return r == 191 && g == 191 && b == 191; }

class TextElementTest : public ::testing::Test {
protected:
    // The skin manager is shared by the whole process, so the art directory is set again before
    // each test and no test depends on what ran earlier.
    void SetUp() override { CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR)); }

    // Builds a plain element unless another class is named, as the circle tests do. The box is
    // held as centre and size, so a later setSize grows or shrinks it evenly on both sides.
    template <class T = CTestText>
    peru::P<T> makeText(const wxString& text, const CVector2D& centre, const CVector2D& size) {
        auto element = peru::makeObject<T>();
        element->setPlainText(text, false);
        element->setCenter(centre);
        element->setSize(size);
        return element;
    }
};

TEST_F(TextElementTest, NameIsTheTextWithBlanksForLineBreaks) {
    auto element = makeText("Hello\nWorld", {50, 50}, {100, 50});
    EXPECT_EQ(element->getName(), "Hello World");
    EXPECT_EQ(element->getPlainText(), "Hello World");
    auto empty = peru::makeObject<CGraphicText>();
    // The stored name comes back here because there is no text to take a name from; in the element
    // above, the text itself supplies it.
    empty->setName("stored");
    EXPECT_EQ(empty->getName(), "stored");
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->getPlainText(), "");
    // An empty source keeps the target's text.
    element->assign(empty.get());
    EXPECT_EQ(element->getPlainText(), "Hello World");
    // Once cleared, the name is blank: neither the old text nor the "stored" name of the assigned
    // source remains.
    element->clearContent();
    EXPECT_TRUE(element->isEmpty());
    EXPECT_EQ(element->getName(), "");
}

// Both routes, the XML type name and the type constant, must lead to the same classes.
// newGraphicText additionally has to deliver an element prepared for editing, with its flags and
// hint already set.
TEST_F(TextElementTest, FactoryMakesTextElements) {
    EXPECT_EQ(createGraphicElement("text")->getType(), kGraphicText);
    EXPECT_EQ(createGraphicElement("text-circle")->getType(), kGraphicTextCircle);
    EXPECT_TRUE(peru::tryCast<CGraphicTextCircle>(newGraphicElement(kGraphicTextCircle).get()));
    const auto text = newGraphicText();
    EXPECT_TRUE(text->isSelectable());
    EXPECT_TRUE(text->hasFlag32());
    EXPECT_EQ(text->getHintText(), "Double click to edit text");
}

TEST_F(TextElementTest, OverflowMarkFollowsTheLaidOutHeight) {
    auto element = makeText("First line\nSecond line\nThird line", {100, 80}, {150, 150});
    // Stays -1 if no height up to 150 fits, which makes the assertion after the loop fail rather
    // than testing a meaningless height.
    int smallest = -1;
    // Looks for the exact limit in steps of one unit, which is one pixel at scale 1.0. Each height
    // is rendered before the flag is read, because the answer depends on the layout for that
    // height.
    for (int height = 1; height <= 150; ++height) {
        element->setSize({150, double(height)});
        renderElement(*element, 200, 200, 1.0, 0);
        if (!element->isOverflowing()) {
            smallest = height;
            break;
        }
    }
    ASSERT_GT(smallest, 10);
    // One unit below the limit is the tightest overflowing case. The first render uses mode 0,
    // where the flag must be set but no red mark may be painted.
    element->setSize({150, double(smallest - 1)});
    const wxImage output = renderElement(*element, 200, 200, 1.0, 0);
    EXPECT_TRUE(element->isOverflowing());
    EXPECT_EQ(countColour(output, isRed), 0);
    for (int mode : {1, 2}) {
        const wxImage editing = renderElement(*element, 200, 200, 1.0, mode);
        // The box is centred on y = 80, so its lower edge is half a height below. If the smallest
        // fitting height were 61, the box would be 60 high, the edge at 80 + 30 = 110 and the rows
        // searched 108 to 112.
        const int bottom = int(80 + (smallest - 1) / 2.0);
        int onEdge = 0;
        for (int y = bottom - 2; y <= bottom + 2; ++y)
            for (int x = 0; x < 200; ++x) onEdge += isRed(editing.GetRed(x, y), editing.GetGreen(x, y), editing.GetBlue(x, y));
        // The box is 150 pixels wide, so this asks for a mark two pixels thick over at least 140
        // columns, 280 red pixels in all.
        EXPECT_GE(onEdge, 2 * 140) << mode;
        // Red in the whole picture equals red at the edge, so the mark appears nowhere else.
        EXPECT_EQ(countColour(editing, isRed), onEdge) << mode;
    }
    element->setSize({150, double(smallest)});
    EXPECT_EQ(countColour(renderElement(*element, 200, 200, 1.0, 1), isRed), 0);
    EXPECT_FALSE(element->isOverflowing());
}

TEST_F(TextElementTest, TurnsAndMirrorsWithTheBox) {
    auto element = makeText("Turn me\nabout", {100, 100}, {140, 60});
    const wxImage upright = renderElement(*element, 200, 200, 1.0, 0);
    ASSERT_GT(vltest::countInk(upright), 100);
    // A rotation this small has to paint exactly like none at all: the allowed difference is zero,
    // not merely small.
    element->setRawRotation(0.0005);
    const wxImage tiny = renderElement(*element, 200, 200, 1.0, 0);
    EXPECT_EQ(vltest::inkDifference(upright, tiny), 0.0);
    element->setRawRotation(90);
    const wxImage turned = renderElement(*element, 200, 200, 1.0, 0);
    // The box is centred in a square picture, so turning the finished image about its middle gives
    // the same result as turning the element.
    const wxImage expected = vltest::quarterTurn(upright);
    // Checked in both directions, so neither missing nor additional ink can slip through.
    EXPECT_LT(inkMismatch(turned, expected), 0.05);
    EXPECT_LT(inkMismatch(expected, turned), 0.05);
    // A counter-check: if the turned text also matched the upright one, the small mismatches above
    // would prove nothing.
    EXPECT_GT(inkMismatch(turned, upright), 0.3);

    element->setRawRotation(0);
    // Mirroring at the Y axis swaps left and right, which is what wxImage::Mirror(true) does; the
    // X option below matches Mirror(false), which swaps top and bottom.
    element->setOption(kOptionMirrorY, true);
    const wxImage leftRight = renderElement(*element, 200, 200, 1.0, 0);
    EXPECT_LT(inkMismatch(leftRight, upright.Mirror(true)), 0.05);
    EXPECT_GT(inkMismatch(leftRight, upright), 0.3);
    // The first option is switched off again, since both together would amount to a half turn and
    // match neither expected image.
    element->setOption(kOptionMirrorY, false);
    element->setOption(kOptionMirrorX, true);
    const wxImage topBottom = renderElement(*element, 200, 200, 1.0, 0);
    EXPECT_LT(inkMismatch(topBottom, upright.Mirror(false)), 0.05);
    EXPECT_GT(inkMismatch(topBottom, upright), 0.3);
}

TEST_F(TextElementTest, NotColouredPaintsGrey) {
    auto element = makeText("Red text", {100, 50}, {180, 80});
    wxRichTextAttr red;
    red.SetTextColour(*wxRED);
    wxRichTextBuffer* buffer = element->getBuffer();
    buffer->SetStyle(wxRichTextRange(0, buffer->GetOwnRange().GetEnd()), red);
    // SetStyle changes the attributes in the buffer; invalidating it makes the next layout measure
    // and place the text afresh.
    buffer->Invalidate(wxRICHTEXT_ALL);
    // Accepts pale reds too, such as (255, 150, 150), because the edges of the glyphs are blended
    // with the white background.
    const auto reddish = [](int r, int g, int b) { return r > g + 60 && r > b + 60; };
    EXPECT_GT(countColour(renderElement(*element, 200, 100, 1.0, 0), reddish), 10);
    element->setColoured(false);
    const wxImage grey = renderElement(*element, 200, 100, 1.0, 0);
    // Without this check a blank picture would pass the test for grey below.
    EXPECT_GT(vltest::countInk(grey), 10);
    // Counts pixels whose channels differ by more than 1, a step that rounding may cause, and
    // expects none.
    EXPECT_EQ(countColour(grey, [](int r, int g, int b) { return std::abs(r - g) > 1 || std::abs(g - b) > 1; }), 0);
}

TEST_F(TextElementTest, CircleTextUsesTheSquareAndStartsAtTheTop) {
    // 40 x 60 mm at 4 pixels per mm: a square of 160 pixels around (100, 120).
    auto element = makeText<CTestCircle>("W", {25, 30}, {40, 60});
    const wxImage top = renderElement(*element, 200, 240, 4.0, 0);
    const wxRealPoint atTop = vltest::inkCentre(top);
    // Stops on a negative position, so the comparisons below work on a real centre of ink.
    ASSERT_GE(atTop.x, 0);
    EXPECT_NEAR(atTop.x, 100, 40);
    // The square spans y = 40 to 200, so a centre above 80 puts the letter in its top quarter.
    EXPECT_LT(atTop.y, 120 - 40);
    element->setRawRotation(90);
    const wxRealPoint atRight = vltest::inkCentre(renderElement(*element, 200, 240, 4.0, 0));
    // After a quarter turn the letter has moved clockwise to the right quarter: the square spans x
    // = 20 to 180, and 140 is where that quarter begins.
    EXPECT_GT(atRight.x, 100 + 40);
    EXPECT_NEAR(atRight.y, 120, 40);
    // An ordinary 40 x 60 box turned by 90 degrees would be 60 wide; a circle text keeps 40.
    EXPECT_EQ(element->getRotatedSize().x, 40);

    // The frame of an empty circle text is the square, not the box.
    element->clearContent();
    // Mode 1 is used because the placeholder frame is painted in the editing modes, not in mode 0.
    const wxImage frame = renderElement(*element, 200, 240, 4.0, 1);
    // The starting values lie outside the picture, so the first frame pixel replaces them all.
    // Were there no frame, both spans would be 1000 short of -1, equal to each other, and only the
    // check against 160 would notice.
    int left = 1000, right = -1, upper = 1000, lower = -1;
    for (int y = 0; y < frame.GetHeight(); ++y)
        for (int x = 0; x < frame.GetWidth(); ++x)
            if (isFrameGrey(frame.GetRed(x, y), frame.GetGreen(x, y), frame.GetBlue(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                upper = std::min(upper, y), lower = std::max(lower, y);
            }
    EXPECT_EQ(right - left, lower - upper);
    EXPECT_NEAR(right - left, 160, 2);
}

// Builds the XML of an element with a position and a size but no text attachment. The caller owns
// the node. At 2 pixels per unit the box covers 180 x 80 pixels around (100, 50), which fits the
// 200 x 100 pictures it is rendered to.
wxXmlNode* elementNode(const char* type) {
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, type);
    writePointNode(node, "center", CVector2D(50, 25));
    wxXmlNode* size = addXmlChild(node, "size");
    setAttributeDouble(size, "width", 90);
    setAttributeDouble(size, "height", 40);
    return node;
}

TEST_F(TextElementTest, WithoutAttachmentTheElementIsEmptyAndShowsItsPlaceholderWhenEditing) {
    for (const char* type : {"text", "text-circle"}) {
        std::unique_ptr<wxXmlNode> node(elementNode(type));
        auto store = peru::makeObject<CBase64Resources>();
        peru::P<CGraphicElement> element = createGraphicElement(type);
        element->readXml(node.get(), store.get());
        EXPECT_TRUE(element->isEmpty());
        // With the threshold at 250 even the light frame grey of 191 would count as ink, so the
        // page must really be blank in mode 0.
        EXPECT_EQ(vltest::countInk(renderElement(*element, 200, 100, 2.0, 0), 250), 0) << type;
        for (int mode : {1, 2}) {
            const wxImage editing = renderElement(*element, 200, 100, 2.0, mode);
            EXPECT_GT(countColour(editing, isFrameGrey), 100) << type;
            // The icon and the hint are darker than the frame.
            EXPECT_GT(vltest::countInk(editing, 150), 30) << type;
        }
    }
}

// Makes one paragraph holding two runs, "Plain " and a bold "bold", so that a round trip has
// formatting to lose as well as text.
peru::P<CGraphicText> boldRunText() {
    auto element = peru::makeObject<CGraphicText>();
    element->setPlainText("Plain ", false);
    wxRichTextBuffer* buffer = element->getBuffer();
    auto* paragraph = wxDynamicCast(buffer->GetChild(0), wxRichTextParagraph);
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    // The run is appended to the paragraph directly, which then owns it and deletes it.
    paragraph->AppendChild(new wxRichTextPlainText("bold", paragraph, &bold));
    long end = 0;
    // Appending a child does not renumber the text, so the character ranges are calculated again
    // from 0; otherwise they would not cover the added run.
    buffer->CalculateRange(0, end);
    element->setSize({80, 20});
    return element;
}

// Looks for a run whose own attributes are bold and whose text matches exactly. If saving merged
// both runs into one bold "Plain bold", the search for "bold" would fail, as it should.
bool hasBoldRun(const wxRichTextBuffer& buffer, const wxString& text) {
    for (auto node = buffer.GetChildren().GetFirst(); node; node = node->GetNext()) {
        auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        // A buffer can hold children other than paragraphs; the cast gives null for those and they
        // are passed over.
        if (!paragraph) continue;
        for (auto child = paragraph->GetChildren().GetFirst(); child; child = child->GetNext()) {
            auto* run = wxDynamicCast(child->GetData(), wxRichTextPlainText);
            if (run && run->GetText() == text && run->GetAttributes().GetFontWeight() == wxFONTWEIGHT_BOLD) return true;
        }
    }
    return false;
}

TEST_F(TextElementTest, RoundTripsThroughBothStoresKeepTextAndBoldRuns) {
    const auto source = boldRunText();
    // Makes sure the source has the bold run to begin with, so a later failure points to writing
    // or reading.
    ASSERT_TRUE(hasBoldRun(*source->getBuffer(), "bold"));
    {
        wxXmlNode node(wxXML_ELEMENT_NODE, "text");
        auto store = peru::makeObject<CBase64Resources>();
        source->writeXml(&node, store.get());
        EXPECT_TRUE(findChildElementNoCase(&node, "attachment-richtextbuffer"));
        auto copy = peru::makeObject<CGraphicText>();
        copy->readXml(&node, store.get());
        ASSERT_FALSE(copy->isEmpty());
        EXPECT_EQ(copy->getPlainText(), "Plain bold");
        EXPECT_TRUE(hasBoldRun(*copy->getBuffer(), "bold"));
    }
    {
        wxMemoryOutputStream bytes;
        // Declared outside the inner block because the XML is needed again for reading, after the
        // zip stream is gone.
        wxXmlNode node(wxXML_ELEMENT_NODE, "text");
        {
            wxZipOutputStream zip(bytes);
            auto store = peru::makeObject<CZipResources>(zip);
            source->writeXml(&node, store.get());
            // Closing writes the zip's central directory into bytes; the archive is complete only
            // then and may be read back.
            zip.Close();
        }
        wxMemoryInputStream in(bytes);
        wxZipInputStream zip(in);
        auto catalogue = peru::makeObject<CZipCatalogue>(zip);
        auto copy = peru::makeObject<CGraphicText>();
        copy->readXml(&node, catalogue.get());
        ASSERT_FALSE(copy->isEmpty());
        EXPECT_EQ(copy->getPlainText(), "Plain bold");
        EXPECT_TRUE(hasBoldRun(*copy->getBuffer(), "bold"));
    }
    // An empty element writes no attachment.
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    auto store = peru::makeObject<CBase64Resources>();
    peru::makeObject<CGraphicText>()->writeXml(&node, store.get());
    EXPECT_FALSE(findChildElementNoCase(&node, "attachment-richtextbuffer"));
}

TEST_F(TextElementTest, UnparsableRichTextGivesAnEmptyElement) {
    // Three ways to fail: text that is not XML, XML that breaks off with its elements open, and an
    // attachment of zero bytes.
    const std::string garbage[] = {"not xml at all <<", "<richtext><paragraphlayout><paragraph>", ""};
    for (const std::string& text : garbage) {
        std::unique_ptr<wxXmlNode> node(elementNode("text"));
        wxXmlNode* child = addXmlChild(node.get(), "attachment-richtextbuffer");
        // The length is passed explicitly, so the empty string is encoded as zero bytes. The
        // attachment is valid base64 in each case, and the fault lies in the decoded content.
        const std::string encoded = encodeResourceBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        addCDataChild(child, wxString())->SetContent(wxString::FromAscii(encoded.c_str()));
        auto store = peru::makeObject<CBase64Resources>();
        auto element = peru::makeObject<CGraphicText>();
        EXPECT_NO_THROW(element->readXml(node.get(), store.get()));
        // Either outcome is accepted: no content at all, or a buffer without any text. Painting it
        // in an editing mode must not throw either.
        EXPECT_TRUE(element->isEmpty() || element->getPlainText().empty()) << text;
        EXPECT_NO_THROW(renderElement(*element, 200, 100, 2.0, 1));
    }
}

// Painted as the editor's view paints it: millimetres at the screen's pixels per inch.
wxImage paintedAsInTheView(CGraphicElement& element) {
    // A memory DC needs a bitmap before it can be used, and one pixel is enough to ask for the
    // resolution. At 96 pixels per inch the scale is 96 / 25.4 = 3.78, so the picture shows about
    // 344 x 132 mm, room for the 300 x 100 box centred at (160, 60).
    wxBitmap probe(1, 1);
    const double perMillimetre = wxMemoryDC(probe).GetPPI().x / 25.4;
    return renderElement(element, 1300, 500, perMillimetre, 0);
}

TEST_F(TextElementTest, ALargerFontOrALongerTextGrowsTheBoxToWhatTheTextNeeds) {
    // The flags wider and taller say which side of the box must grow; a side without its flag has
    // to keep its exact value.
    struct SCase {
        const char* name;
        std::function<void(wxRichTextBuffer&)> style;
        const char* words;
        CVector2D box;
        bool wider, taller;
    };
    // Returns a function that styles the whole buffer. The inner lambda captures points by value
    // because it is called long after the outer one has returned.
    const auto bold = [](int points) {
        return [points](wxRichTextBuffer& buffer) {
            wxRichTextAttr attr;
            attr.SetFontSize(points);
            attr.SetFontWeight(wxFONTWEIGHT_BOLD);
            buffer.SetStyle(buffer.GetOwnRange(), attr);
        };
    };
    const std::vector<SCase> cases = {
        {"a word too wide for the box", bold(40), "Summer", {48, 20}, true, false},
        {"a word too wide and too tall", bold(72), "Summer", {48, 20}, true, true},
        {"a longer text wraps and grows downwards", bold(20), "Summer holidays by the sea", {48, 20}, false, true},
        {"a word made of two formats",
         [](wxRichTextBuffer& buffer) {
             // The range includes both ends, so "Sum" keeps its size and "mer" becomes 48 points.
             // The word then consists of two runs that must still be measured as one unbreakable
             // piece.
             wxRichTextAttr large;
             large.SetFontSize(48);
             buffer.SetStyle(wxRichTextRange(3, 5), large);
         },
         "Summer", {30, 40}, true, false},
        {"an indented paragraph",
         [bold](wxRichTextBuffer& buffer) {
             bold(40)(buffer);
             wxRichTextAttr indent;
             // wxRichText counts indents in tenths of a millimetre, so 200 takes 20 mm of the 70
             // mm box away from the word.
             indent.SetLeftIndent(200);
             buffer.SetStyle(buffer.GetOwnRange(), indent);
         },
         "Summer", {70, 40}, true, false},
        {"a text that fits", bold(10), "Summer", {48, 20}, false, false},
        {"a box made larger by hand", bold(40), "Summer", {200, 100}, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto element = makeText(c.words, {100, 60}, c.box);
        c.style(*element->getBuffer());
        element->getBuffer()->Invalidate(wxRICHTEXT_ALL);
        // Read before growing, so it can predict both the return value and the resulting size.
        const CVector2D needed = element->getNeededSize();
        EXPECT_EQ(element->growToText(), c.wider || c.taller);
        EXPECT_DOUBLE_EQ(element->getSize().x, needed.x);
        EXPECT_DOUBLE_EQ(element->getSize().y, needed.y);
        if (c.wider) {
            EXPECT_GT(needed.x, c.box.x);
        } else {
            // The needed size is never below the box in these cases: a small text in a 200 x 100
            // box still reports 200 x 100, so growing does not shrink a box.
            EXPECT_DOUBLE_EQ(needed.x, c.box.x);
        }
        if (c.taller) {
            EXPECT_GT(needed.y, c.box.y);
        } else {
            EXPECT_DOUBLE_EQ(needed.y, c.box.y);
        }
        // The box grows around its centre, which must not move when no frame is given.
        EXPECT_DOUBLE_EQ(element->getCenter().x, 100);
        EXPECT_DOUBLE_EQ(element->getCenter().y, 60);
        // All of the text shows in the view, as much of it as on one line of a wide box.
        const int shown = vltest::countInk(paintedAsInTheView(*element));
        EXPECT_FALSE(element->isOverflowing());
        auto wide = makeText(c.words, {160, 60}, {300, 100});
        wide->setBuffer(*element->getBuffer());
        const int whole = vltest::countInk(paintedAsInTheView(*wide));
        EXPECT_GT(whole, 0);
        // Clipped or missing letters would lower the count. The 3 % leaves room for glyphs landing
        // on other pixel positions: with 5000 pixels of ink, 150 may differ.
        EXPECT_NEAR(shown, whole, whole * 0.03);
        // A word is never broken: a text of one word stays one line high.
        if (wxString(c.words).Find(' ') < 0) {
            // With a box only 1 high, the needed height is that of the text itself. The larger of
            // it and the case's box is expected: a line of 17 in a box of 20 gives 20, while a
            // word broken in two would need a second line.
            wide->setSize({300, 1});
            EXPECT_NEAR(needed.y, std::max(c.box.y, wide->getNeededSize().y), 0.01);
        }
        // Once grown, nothing more is needed.
        EXPECT_FALSE(element->growToText());
    }
}

// A title in the frame of a film (160 x 90): its box widens first, up to the title-safe area
// (80 % of the frame, centred), then its lines wrap; it never leaves the frame, and all of
// its text shows, drawn smaller where its lines would not fit.
TEST_F(TextElementTest, InAFrameATitleWidensUpToTheSafeAreaThenWrapsAndStaysInside) {
    const CRect2D frame(0, 0, 160, 90);
    const CRect2D safe(16, 9, 128, 72);
    const auto face = [](int points) {
        return [points](wxRichTextBuffer& buffer) {
            wxRichTextAttr attr;
            attr.SetFontSize(points);
            attr.SetFontFaceName("Arial");
            buffer.SetStyle(buffer.GetOwnRange(), attr);
        };
    };
    // oneLine tells whether the text must stay unwrapped. inSafeArea selects the limit for the
    // finished box: the safe area if true, otherwise the whole frame.
    struct SCase {
        const char* name;
        int points;
        const char* words;
        CVector2D centre, box;
        bool oneLine, inSafeArea;
    };
    // Two cases may leave the safe area. A box 20 high centred at y = 12 starts at 2, already
    // above the safe top of 9; and a word that cannot be broken may need more than the safe width
    // of 128.
    const std::vector<SCase> cases = {
        {"a 36-point title", 36, "Summer Holiday 2026", {60, 35}, {48, 20}, true, true},
        {"a long 48-point title", 48, "Summer Holiday 2026 at the seaside", {60, 35}, {48, 20}, false, true},
        {"more lines than the frame holds at 48 points", 48,
         "Summer Holiday 2026 at the seaside with the whole family, our friends and the dog", {60, 35}, {48, 20},
         false, true},
        {"put near the top edge", 48, "Summer Holiday 2026 at the seaside", {80, 12}, {48, 20}, false, false},
        {"a word wider than the safe area", 72, "Sommerferien", {80, 45}, {48, 20}, true, false},
        {"a short text keeps its box", 10, "Hi", {60, 35}, {48, 20}, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto element = makeText(c.words, c.centre, c.box);
        face(c.points)(*element->getBuffer());
        element->getBuffer()->Invalidate(wxRICHTEXT_ALL);
        // A box 1000 wide and 1 high measures the height of the text on a single line. It is not
        // painted, so its position outside the frame does not matter.
        auto line = makeText(c.words, {500, 500}, {1000, 1});
        face(c.points)(*line->getBuffer());
        line->getBuffer()->Invalidate(wxRICHTEXT_ALL);
        const CVector2D oneLine = line->getNeededSize();

        element->growToText(frame);
        const CVector2D size = element->getSize();
        CRect2D box;
        // Uses the centre after growing, since keeping the box inside the frame may require moving
        // it.
        box.setCenterAndSize(element->getCenter().x, element->getCenter().y, size.x, size.y);
        EXPECT_GE(size.x, c.box.x);
        EXPECT_GE(size.y, c.box.y);
        // The tiny allowance covers rounding in the floating-point sums, here and in the bounds
        // below.
        EXPECT_LE(size.x, frame.width + 1e-9);
        if (c.oneLine) {
            EXPECT_NEAR(size.y, std::max(c.box.y, oneLine.y), 0.01) << "on one line";
        } else {
            // Half a line more than one line can only be reached by wrapping, and a wrapped title
            // must first have used the full safe width.
            EXPECT_GT(size.y, oneLine.y * 1.5) << "wrapped";
            EXPECT_NEAR(size.x, safe.width, 0.01) << "as wide as the safe area";
        }
        const CRect2D bounds = c.inSafeArea ? safe : frame;
        EXPECT_GE(box.left, bounds.left - 1e-9);
        EXPECT_GE(box.top, bounds.top - 1e-9);
        EXPECT_LE(box.right(), bounds.right() + 1e-9);
        EXPECT_LE(box.bottom(), bounds.bottom() + 1e-9);

        // Painted over a larger area with the frame in the middle, as the view lays it out:
        // every text pixel lies inside the frame, and all of the text shows.
        wxBitmap probe(1, 1);
        const double scale = wxMemoryDC(probe).GetPPI().x / 25.4;
        // Leaves 40 mm around the frame on each side. In a picture of just the frame, text running
        // over its edge would be cut off and go unnoticed.
        const CVector2D margin(40 * scale, 40 * scale);
        const wxImage picture = renderElement(*element, int((frame.width + 80) * scale),
                                              int((frame.height + 80) * scale), scale, 0, nullptr, margin);
        EXPECT_FALSE(element->isOverflowing());
        int inside = 0, outside = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                if (!vltest::isInk(picture, x, y)) continue;
                // Converts a pixel back to the frame's millimetres: the pixel at the margin
                // becomes 0, the frame's left or top edge.
                const double u = (x - margin.x) / scale, v = (y - margin.y) / scale;
                // The conditional yields one of the two counters itself, and that one is
                // incremented.
                ++(u >= frame.left && v >= frame.top && u <= frame.right() && v <= frame.bottom() ? inside
                                                                                                 : outside);
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
        auto wide = makeText(c.words, {160, 60}, {300, 100});
        wide->setBuffer(*element->getBuffer());
        const int whole = vltest::countInk(paintedAsInTheView(*wide));
        EXPECT_NEAR(inside, whole, whole * 0.03);
        // Once grown, nothing more is needed.
        EXPECT_FALSE(element->growToText(frame));
    }
}

// Text whose characters carry the outline effect is ringed in the colour that stands out
// from it: white text reads on a white and on a black picture, and the ring is saved with it.
TEST_F(TextElementTest, AnOutlinedTextReadsOnLightAndDarkPictures) {
    // Counts pixels that stand out strongly from the background: the three channel differences
    // must add up to more than 450 of a possible 765. Mid-grey on white gives 3 x 127 = 381 and
    // does not count.
    const auto stand = [](const wxImage& image, const wxColour& background) {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const int difference = std::abs(image.GetRed(x, y) - background.Red()) +
                                       std::abs(image.GetGreen(x, y) - background.Green()) +
                                       std::abs(image.GetBlue(x, y) - background.Blue());
                count += difference > 3 * 150;
            }
        return count;
    };
    auto element = makeText("Summer", {100, 50}, {180, 80});
    wxRichTextAttr white;
    white.SetTextColour(*wxWHITE);
    white.SetFontSize(20);
    element->getBuffer()->SetStyle(element->getBuffer()->GetOwnRange(), white);
    element->getBuffer()->Invalidate(wxRICHTEXT_ALL);
    const int plainOnWhite = stand(renderElement(*element, 200, 100, 1.0, 0, nullptr, {}, *wxWHITE), *wxWHITE);
    const int plainOnBlack = stand(renderElement(*element, 200, 100, 1.0, 0, nullptr, {}, *wxBLACK), *wxBLACK);
    EXPECT_EQ(plainOnWhite, 0) << "white text alone vanishes on white";
    // This count is the yardstick for the outlined text below, so it has to be well above zero.
    ASSERT_GT(plainOnBlack, 50);

    wxRichTextAttr outlined;
    outlined.SetTextEffects(wxTEXT_ATTR_EFFECT_OUTLINE);
    // The flags say which effect bits are meant to apply; the effect value alone would leave the
    // outline unset.
    outlined.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_OUTLINE);
    // Only the outline is set in this attribute object, so the white colour and the size of 20
    // points from the first call stay in place.
    element->getBuffer()->SetStyle(element->getBuffer()->GetOwnRange(), outlined);
    element->getBuffer()->Invalidate(wxRICHTEXT_ALL);
    const int onWhite = stand(renderElement(*element, 200, 100, 1.0, 0, nullptr, {}, *wxWHITE), *wxWHITE);
    const int onBlack = stand(renderElement(*element, 200, 100, 1.0, 0, nullptr, {}, *wxBLACK), *wxBLACK);
    EXPECT_GT(onWhite, plainOnBlack / 2) << "the dark ring shows on white";
    // The ring must not eat into the letters: on black at least as many pixels stand out as
    // without it.
    EXPECT_GE(onBlack, plainOnBlack) << "the white letters show on black";

    // Through the document's XML the ring stays.
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    auto store = peru::makeObject<CBase64Resources>();
    element->writeXml(&node, store.get());
    auto copy = peru::makeObject<CGraphicText>();
    copy->readXml(&node, store.get());
    ASSERT_FALSE(copy->isEmpty());
    EXPECT_GT(stand(renderElement(*copy, 200, 100, 1.0, 0, nullptr, {}, *wxWHITE), *wxWHITE), plainOnBlack / 2);
}

// growToText must return false and leave the box alone in both cases: without text there is
// nothing to measure, and text on a circle keeps its size even at 72 points in a box of 30.
TEST_F(TextElementTest, AnEmptyTextAndATextOnACircleNeedNoOtherBox) {
    auto empty = peru::makeObject<CGraphicText>();
    empty->setSize({10, 5});
    EXPECT_FALSE(empty->growToText());
    EXPECT_DOUBLE_EQ(empty->getSize().x, 10);
    auto circle = makeText<CTestCircle>("Summer holidays by the sea", {100, 60}, {30, 30});
    wxRichTextAttr large;
    large.SetFontSize(72);
    circle->getBuffer()->SetStyle(circle->getBuffer()->GetOwnRange(), large);
    EXPECT_FALSE(circle->growToText());
    EXPECT_DOUBLE_EQ(circle->getSize().x, 30);
    EXPECT_DOUBLE_EQ(circle->getSize().y, 30);
}

}  // namespace
