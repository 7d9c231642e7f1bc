// Image elements: copies kept per view, grey painting, the transparency test, fitting, and
// reading pictures that are missing or broken, rendered on a virtual display.
#include <gtest/gtest.h>

#include <wx/xml/xml.h>

#include "appbase/tests/TestSupport.h"
#include "graphics/GraphicImage.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/ContentTestSupport.h"

namespace {

using namespace graphics;
using vltest::renderElement;

// A picture without an alpha channel, so the element has to treat it as fully opaque.
wxBitmap picture(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

peru::P<CGraphicImage> imageElement(const wxBitmap& bitmap, const CRect2D& box) {
    return peru::makeObject<CGraphicImage>(box, bitmap);
}

// White background counts as grey too, so an empty rendering would pass. The tests therefore also
// check that a pixel inside the element is not white.
bool allGrey(const wxImage& image) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != image.GetGreen(x, y) || image.GetGreen(x, y) != image.GetBlue(x, y)) return false;
    return true;
}

// Points the skin manager, a process-wide singleton, at the shipped art before each test, so no
// test depends on what an earlier one left there.
class ImageElementTest : public ::testing::Test {
protected:
    void SetUp() override { CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR)); }
    // The addresses serve as the identities of two views; the values are irrelevant. They must be
    // two separate objects, or both views would share one copy.
    const int m_viewA = 0, m_viewB = 0;
};

TEST_F(ImageElementTest, SmallPicturesAreDrawnDirectlyLargeOnesFromACopyPerView) {
    auto element = imageElement(picture(100, 80, *wxRED), CRect2D(0, 0, 60, 50));
    const wxImage direct = renderElement(*element, 100, 100, 1.0, 0, &m_viewA);
    // A copy has twice the drawn size, as the sizes below show. For 60 x 50 that would be 120 x
    // 100, wider than the 100 x 80 picture itself, and none is made.
    EXPECT_EQ(element->getCopies().size(), 0u);
    EXPECT_EQ(vltest::pixelAt(direct, 30, 25), (vltest::SRgb{255, 0, 0}));

    // The smaller box makes the picture large in comparison. The centre moves along with the size
    // so that the element still starts at (0, 0).
    element->setSize({40, 50});
    element->setCenter({20, 25});
    renderElement(*element, 100, 100, 1.0, 0, &m_viewA);
    const wxBitmap* copyA = element->getCopies().find(&m_viewA, false);
    ASSERT_TRUE(copyA);
    // Twice the drawn 40 x 50. At zoom 0.5 the element covers 20 x 25 pixels, and the copy shrinks
    // to 40 x 50.
    EXPECT_EQ(copyA->GetSize(), wxSize(80, 100));
    renderElement(*element, 100, 100, 1.0, 0, &m_viewB);
    const wxBitmap* copyB = element->getCopies().find(&m_viewB, false);
    ASSERT_TRUE(copyB);
    // The first view zooms out: only its copy changes.
    renderElement(*element, 100, 100, 0.5, 0, &m_viewA);
    EXPECT_EQ(element->getCopies().find(&m_viewA, false)->GetSize(), wxSize(40, 50));
    // The same pointer as before means that the second view's copy was neither rebuilt nor
    // replaced by the first view's zoom.
    EXPECT_EQ(element->getCopies().find(&m_viewB, false), copyB);
    EXPECT_EQ(copyB->GetSize(), wxSize(80, 100));

    element->setColoured(false);
    // The copies hold coloured pixels, so switching to grey has to discard them for all views;
    // otherwise the next painting would show stale colours.
    EXPECT_EQ(element->getCopies().size(), 0u);
    const wxImage grey = renderElement(*element, 100, 100, 1.0, 0, &m_viewA);
    EXPECT_TRUE(allGrey(grey));
    EXPECT_NE(vltest::pixelAt(grey, 20, 25), (vltest::SRgb{255, 255, 255}));
}

TEST_F(ImageElementTest, NotColouredSmallPictureIsGreyToo) {
    // At 10 x 10 the picture is far smaller than its box and is drawn directly. Greying must work
    // on this path as well, not just while a copy is made.
    auto element = imageElement(picture(10, 10, *wxRED), CRect2D(0, 0, 60, 50));
    element->setColoured(false);
    const wxImage output = renderElement(*element, 100, 100, 1.0, 0);
    EXPECT_EQ(element->getCopies().size(), 0u);
    EXPECT_TRUE(allGrey(output));
    EXPECT_NE(vltest::pixelAt(output, 30, 25), (vltest::SRgb{255, 255, 255}));
}

TEST_F(ImageElementTest, TransparencyTestReadsTheAlpha) {
    auto opaque = imageElement(picture(100, 80, *wxBLUE), CRect2D(0, 0, 100, 80));
    // Testing a pixel paints nothing, so there is no device context; the view and the matrix are
    // enough.
    CPaintInfo info(nullptr, &m_viewA);
    // With the identity and a box the size of the picture, a device pixel is the same pixel of the
    // picture.
    info.m_matrix = makeIdentityMatrix();
    EXPECT_FALSE(opaque->hitTestPixel(10, 10, info));

    wxImage image(100, 80);
    image.InitAlpha();
    // The two halves sit on either side of the threshold: alpha 99 still counts as see-through,
    // 100 as solid.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) image.SetAlpha(x, y, x < 50 ? 99 : 100);
    auto seeThrough = imageElement(wxBitmap(image), CRect2D(0, 0, 100, 80));
    EXPECT_TRUE(seeThrough->hitTestPixel(20, 40, info));
    EXPECT_FALSE(seeThrough->hitTestPixel(80, 40, info));
    // x = 500 lies outside the element, which counts as see-through and must not read beyond the
    // bitmap.
    EXPECT_TRUE(seeThrough->hitTestPixel(500, 40, info));
}

TEST_F(ImageElementTest, FitSizeKeepsTheCentreAndTheAspect) {
    auto element = imageElement(picture(200, 100, *wxGREEN), CRect2D(0, 0, 50, 50));
    element->fitSizeToBitmap();
    // The picture is twice as wide as high. The width of 50 stays and the height becomes 50 / 2 =
    // 25, around the unchanged centre (25, 25).
    EXPECT_EQ(element->getSize().x, 50);
    EXPECT_EQ(element->getSize().y, 25);
    EXPECT_EQ(element->getCenter().x, 25);
    EXPECT_EQ(element->getCenter().y, 25);
    // Without a picture there is no aspect to take over, so the size has to stay as it is.
    auto empty = peru::makeObject<CGraphicImage>();
    empty->setSize({50, 50});
    empty->fitSizeToBitmap();
    EXPECT_EQ(empty->getSize().y, 50);
}

// Builds the part common to the reading tests: a box from (5, 5) to (95, 45) and no picture
// source. The caller adds a file name or an attachment. The children belong to the returned node.
std::unique_ptr<wxXmlNode> imageNode() {
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "image");
    writePointNode(node.get(), "center", CVector2D(50, 25));
    wxXmlNode* size = addXmlChild(node.get(), "size");
    setAttributeDouble(size, "width", 90);
    setAttributeDouble(size, "height", 40);
    return node;
}

TEST_F(ImageElementTest, MissingFileGivesAnEmptyElementWithItsPlaceholder) {
    auto node = imageNode();
    setAttributeString(node.get(), "filename", "/nonexistent/folder/picture.png");
    auto store = peru::makeObject<CBase64Resources>();
    store->setSkipExistingFiles(true);
    // Created through the factory by tag name, the way a document would do it, so the test covers
    // that lookup too.
    peru::P<CGraphicElement> element = createGraphicElement("image");
    element->readXml(node.get(), store.get());
    EXPECT_TRUE(element->isEmpty());
    // Painting mode 0 leaves the page blank, so a missing picture does not show there. Modes 1 and
    // 2 draw the placeholder.
    EXPECT_EQ(vltest::countInk(renderElement(*element, 200, 100, 2.0, 0), 250), 0);
    for (int mode : {1, 2}) EXPECT_GT(vltest::countInk(renderElement(*element, 200, 100, 2.0, mode), 150), 30);
    EXPECT_EQ(element->getHintText(), "Double click to load an image");
}

TEST_F(ImageElementTest, BrokenPicturesGiveEmptyElements) {
    // A header with nothing after it, text that is no picture, bytes that are no JPEG, and no data
    // at all.
    const std::pair<const char*, std::string> attachments[] = {
        {"gif", "GIF89a"}, {"png", "not a png"}, {"jpg", std::string(40, '\xff')}, {"bmp", ""}};
    for (const auto& [extension, bytes] : attachments) {
        auto node = imageNode();
        wxXmlNode* child = addXmlChild(node.get(), "attachment-bitmap");
        setAttributeString(child, "extension", extension);
        // Encoded with the library's own function, so the base64 layer is in order and the failure
        // arises when the picture is decoded.
        const std::string encoded = encodeResourceBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        addCDataChild(child, wxString())->SetContent(wxString::FromAscii(encoded.c_str()));
        auto store = peru::makeObject<CBase64Resources>();
        auto element = peru::makeObject<CGraphicImage>();
        // A broken picture must not stop the reading of a document: the element is kept, just
        // without a bitmap.
        EXPECT_NO_THROW(element->readXml(node.get(), store.get())) << extension;
        EXPECT_TRUE(element->isEmpty()) << extension;
    }
}

TEST_F(ImageElementTest, ReplacedPictureIsEmbeddedNotReferencedToTheOldFile) {
    vltest::CTempFolder folder;
    const wxString path = wxString::FromUTF8(folder / "old.png");
    ASSERT_TRUE(picture(8, 8, *wxBLUE).SaveFile(path, wxBITMAP_TYPE_PNG));
    auto element = imageElement(picture(8, 8, *wxBLUE), CRect2D(0, 0, 10, 10));
    element->setFileName(wxFileName(path));
    // The new picture no longer matches the file, so setting it clears the file name. If the name
    // stayed, writing would store a reference and the old blue picture would come back.
    element->setBitmap(picture(6, 6, *wxRED));
    EXPECT_FALSE(element->getFileName().IsOk());

    wxXmlNode node(wxXML_ELEMENT_NODE, "image");
    auto store = peru::makeObject<CBase64Resources>();
    // With this set, a picture whose file exists is written as a reference, as the second half
    // shows. The first element must be embedded all the same, since it has no file any more.
    store->setSkipExistingFiles(true);
    element->writeXml(&node, store.get());
    EXPECT_FALSE(node.HasAttribute("filename"));
    ASSERT_TRUE(findChildElementNoCase(&node, "attachment-bitmap"));
    auto copy = peru::makeObject<CGraphicImage>();
    copy->readXml(&node, store.get());
    ASSERT_TRUE(copy->getBitmap());
    // The size tells the pictures apart: 6 x 6 is the replacement, 8 x 8 the one in the file.
    EXPECT_EQ(copy->getBitmap()->GetSize(), wxSize(6, 6));
    // Embedded as JPEG: near the colour, not exactly it.
    const vltest::SRgb red = vltest::pixelAt(copy->getBitmap()->ConvertToImage(), 3, 3);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g + red.b, 30);

    // A picture whose file exists is referenced by name and read from it.
    auto referenced = imageElement(picture(8, 8, *wxBLUE), CRect2D(0, 0, 10, 10));
    referenced->setFileName(wxFileName(path));
    wxXmlNode byName(wxXML_ELEMENT_NODE, "image");
    referenced->writeXml(&byName, store.get());
    EXPECT_EQ(byName.GetAttribute("filename"), path);
    EXPECT_FALSE(findChildElementNoCase(&byName, "attachment-bitmap"));
    // A fresh element with no bitmap of its own, so the 8 x 8 picture can only have come from the
    // file, which exists as long as the temporary folder does.
    auto loaded = peru::makeObject<CGraphicImage>();
    loaded->readXml(&byName, store.get());
    ASSERT_TRUE(loaded->getBitmap());
    EXPECT_EQ(loaded->getBitmap()->GetSize(), wxSize(8, 8));
}

}  // namespace
