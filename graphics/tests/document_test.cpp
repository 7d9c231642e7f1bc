/*
 * Exercises a graphic document as a container: its bounding and content boxes, its XML form, hit
 * testing, element order and sharing. Most tests build small test elements with known boxes,
 * change them and compare the document's answers with figures worked out by hand. Elements report
 * changes to the documents that listen to them, so several tests ask for a box before a change and
 * again after it. Reading XML creates elements through a globally registered factory, so a factory
 * scope must be alive whenever a test reads elements back.
 */
#include <gtest/gtest.h>

#include <wx/xml/xml.h>

#include "appbase/wxutil/WXError.h"
#include "base/object/Error.h"
#include "graphics/GraphicContainer.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/GraphicsTestSupport.h"

using namespace graphics;
using gtest_graphics::CFactoryScope;
using gtest_graphics::CTempFolder;
using gtest_graphics::CTestElement;
using gtest_graphics::newTestElement;

namespace {

// wx is started before the first test and shut down after the last. gtest owns the environment,
// and the variable merely gives the registration a place at namespace scope.
[[maybe_unused]] auto* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new gtest_graphics::CWxEnvironment);

// An entry that is no element, as the editor's handles are.
class CHandle : public CGraphicBase {};

// The position is the centre, not a corner: placed(10, 10, 4, 4) covers 8 to 12 in both
// directions.
peru::P<CTestElement> placed(double x, double y, double w, double h) {
    auto element = newTestElement();
    element->setCenter({x, y});
    element->setSize({w, h});
    return element;
}

// Lists the direct children in order, each name followed by a semicolon, so one string comparison
// checks names, order and number together.
wxString childNames(const wxXmlNode& node) {
    wxString text;
    for (const wxXmlNode* c = node.GetChildren(); c; c = c->GetNext()) text += c->GetName() + ";";
    return text;
}

// The last two figures are width and height, not the right and bottom edges.
void expectRect(const CRect2D& r, double l, double t, double w, double h) {
    EXPECT_TRUE(r.isNearDefault({l, t, w, h})) << r.left << " " << r.top << " " << r.width << " " << r.height;
}

}  // namespace

TEST(GraphicDocument, EmptyDocumentXml) {
    const auto document = newGraphicDocument();
    wxXmlNode node(wxXML_ELEMENT_NODE, "document");
    // The null store is enough here because nothing in these documents has resources to write.
    document->writeXml(&node, nullptr);
    EXPECT_EQ(node.GetAttribute("version"), "1");
    EXPECT_EQ(childNames(node), "bounding-box;");
    const wxXmlNode* box = node.GetChildren();
    // The four attributes are joined, so "0000" means that each of them is written as a plain "0".
    EXPECT_EQ(box->GetAttribute("x") + box->GetAttribute("y") + box->GetAttribute("width") + box->GetAttribute("height"),
              "0000");
}

TEST(GraphicDocument, BoundingBoxFollowsTheElements) {
    const auto document = newGraphicDocument();
    expectRect(document->getBoundingBox(), 0, 0, 0, 0);
    const auto a = placed(10, 10, 4, 4);
    const auto b = placed(30, 20, 10, 2);
    document->add(a.get());
    expectRect(document->getBoundingBox(), 8, 8, 4, 4);
    document->add(b.get());
    // The second box spans x 25 to 35 and y 19 to 21. Joined with 8 to 12, this gives a width of
    // 35 - 8 = 27 and a height of 21 - 8 = 13.
    expectRect(document->getBoundingBox(), 8, 8, 27, 13);
    b->setVisible(false);  // hidden elements still count
    expectRect(document->getBoundingBox(), 8, 8, 27, 13);
    b->setCenter({0, 0});  // told through the listener
    // The moved box spans x -5 to 5 and y -1 to 1, and the first still ends at 12, hence 12 + 5 =
    // 17 by 12 + 1 = 13.
    expectRect(document->getBoundingBox(), -5, -1, 17, 13);
    EXPECT_TRUE(document->remove(b.get()));
    EXPECT_FALSE(b->hasListener(document.get()));
    expectRect(document->getBoundingBox(), 8, 8, 4, 4);
    EXPECT_FALSE(document->remove(b.get()));
    EXPECT_TRUE(a->hasListener(document.get()));
    document->removeAll();
    EXPECT_FALSE(a->hasListener(document.get()));
}

TEST(GraphicDocument, ContentBoxRoundTripsAndReadingWithoutItClearsTheMark) {
    const auto document = newGraphicDocument();
    document->add(placed(5, 5, 2, 2).get());
    // Without a content box of its own the document answers with the bounding box, here 5 - 1 = 4
    // and a size of 2.
    expectRect(document->getContentBox(), 4, 4, 2, 2);
    document->setContentBox({0, 0, 160, 90});
    wxXmlNode node(wxXML_ELEMENT_NODE, "document");
    // Reading needs the factory, which makes elements for type names beginning with "test-"; the
    // default "test-element" is one of them.
    CFactoryScope scope;
    document->writeXml(&node, nullptr);
    EXPECT_EQ(childNames(node), "bounding-box;content-box;text;");

    const auto copy = newGraphicDocument();
    copy->readXml(&node, nullptr);
    EXPECT_TRUE(copy->hasContentBox());
    expectRect(copy->getContentBox(), 0, 0, 160, 90);
    ASSERT_EQ(copy->getCount(), 1);
    EXPECT_EQ(copy->getElement(0)->getCustomTypeName(), "test-element");
    EXPECT_TRUE(copy->getElement(0)->getCenter().isNear({5, 5}));

    wxXmlNode bare(wxXML_ELEMENT_NODE, "document");
    // Reading replaces the previous content, so a node without children leaves neither elements
    // nor a content box.
    copy->readXml(&bare, nullptr);
    EXPECT_FALSE(copy->hasContentBox());
    EXPECT_TRUE(copy->isEmpty());
}

TEST(GraphicDocument, ReadingPassesOverUnknownChildrenAndStopsAtUnmakeableOnes) {
    CFactoryScope scope;
    wxXmlNode node(wxXML_ELEMENT_NODE, "document");
    // The tag is matched without regard to case, as "TEXT" here and "Image" below show, while the
    // type name decides which element is made.
    setAttributeString(addXmlChild(&node, "TEXT"), "type-name", "test-first");
    addXmlChild(&node, "no-type-name");
    addXmlChild(&node, "table-content");
    setAttributeString(addXmlChild(&node, "Image"), "type-name", "test-second");
    const auto document = newGraphicDocument();
    document->readXml(&node, nullptr);
    ASSERT_EQ(document->getCount(), 2);
    EXPECT_EQ(document->getElement(0)->getCustomTypeName(), "test-first");
    EXPECT_EQ(document->getElement(1)->getCustomTypeName(), "test-second");

    addXmlChild(&node, "base");
    addXmlChild(&node, "Text");
    try {
        document->readXml(&node, nullptr);
        FAIL() << "a base child was read";
    } catch (const wxutil::CWXError& error) {
        EXPECT_EQ(error.getMessage(), "CSheetItemFormat.NewInstance unknwown type");
    }
    // The second read dropped the two earlier elements and made them anew before it stopped, so
    // the count is 2 and not 4.
    EXPECT_EQ(document->getCount(), 2);  // what was read before stays
    // Updating was ended: changes invalidate the box again.
    document->getElement(0)->setCenter({100, 100});
    EXPECT_GT(document->getBoundingBox().right(), 99);
}

TEST(GraphicDocument, FindElementAtLooksFromTheTop) {
    const auto document = newGraphicDocument();
    // The lower element covers 5 to 15 and the upper one 7 to 17 in both directions. So (12, 12)
    // lies in both, (6, 6) in the lower one alone and (40, 40) in neither.
    const auto bottom = placed(10, 10, 10, 10);
    const auto top = placed(12, 12, 10, 10);
    document->add(bottom.get());
    document->add(top.get());
    const CPaintInfo info(nullptr, nullptr);
    // The mask 17 is 16 + 1, so it shares bit 1 with the elements' flag word and finds them; 16
    // alone does not until the element is made selectable.
    EXPECT_EQ(document->findElementAt(12, 12, info, 17).get(), top.get());
    EXPECT_EQ(document->findElementAt(6, 6, info, 17).get(), bottom.get());
    EXPECT_FALSE(document->findElementAt(40, 40, info, 17));
    // Flag word 1 only: mask 16 passes over both.
    EXPECT_FALSE(document->findElementAt(12, 12, info, 16));
    top->setSelectable(true);
    EXPECT_EQ(document->findElementAt(12, 12, info, 16).get(), top.get());
    // A transparent pixel lets the point through to the element below.
    top->addTag("transparent-hit");
    // The tag makes the pixel test count, and the test element answers it with this flag at every
    // point. With the flag off again, the tagged element is hit as before.
    top->m_bTransparent = true;
    EXPECT_EQ(document->findElementAt(12, 12, info, 17).get(), bottom.get());
    top->m_bTransparent = false;
    EXPECT_EQ(document->findElementAt(12, 12, info, 17).get(), top.get());
}

TEST(GraphicDocument, MovingAndSharingElements) {
    const auto document = newGraphicDocument();
    const auto a = newTestElement(), b = newTestElement(), c = newTestElement();
    for (const auto& e : {a, b, c}) document->add(e.get());
    // The index is the place after the move: a, b, c becomes b, c, a, and moving back to 0
    // restores the first order.
    document->moveElementTo(a.get(), 2);
    EXPECT_EQ(document->indexOf(a.get()), 2);
    document->moveElementTo(a.get(), 0);
    EXPECT_EQ(document->indexOf(a.get()), 0);
    EXPECT_EQ(document->indexOf(c.get()), 2);

    const auto other = newGraphicDocument();
    other->addAll(*document);
    // addAll shares the elements instead of copying them, so both documents hold the same object
    // and both listen to it.
    EXPECT_EQ(other->getElement(1).get(), document->getElement(1).get());
    EXPECT_TRUE(b->hasListener(other.get()));
    // The results are not needed. Both boxes are worked out before the element moves, so a
    // document that missed the change would answer with its old box below.
    other->getBoundingBox();
    document->getBoundingBox();
    b->setCenter({50, 50});
    EXPECT_GT(other->getBoundingBox().right(), 49);
    EXPECT_GT(document->getBoundingBox().right(), 49);

    a->addTag("logo");
    EXPECT_TRUE(document->hasElementWithTag("logo"));
    EXPECT_FALSE(document->hasElementWithTag("none"));
    document->setAllVisible(false);
    EXPECT_FALSE(c->isVisible());
}

TEST(GraphicDocument, EntriesThatAreNoElements) {
    const auto document = newGraphicDocument();
    const auto handle = peru::makeObject<CHandle>();
    // The container accepts such entries, and the cast fails only when one is asked for as an
    // element. Emptying the document must still work with one inside.
    document->add(handle.get());
    EXPECT_THROW(document->getElement(0), peru::CCastError);
    EXPECT_THROW(document->moveElementTo(handle.get(), 0), peru::CCastError);
    document->removeAll();
}

TEST(GraphicDocument, FitIntoScalesTheContentBox) {
    const auto document = newGraphicDocument();
    const auto element = placed(10, 10, 20, 20);
    document->add(element.get());
    // The square of 20 by 20 is scaled by 2 across and by 0.5 down, so the proportions are not
    // kept. No content box was set, so the element's own box is what gets fitted.
    document->fitInto({100, 100, 40, 10});
    expectRect(document->getBoundingBox(), 100, 100, 40, 10);
}

TEST(GraphicDocument, WrittenDocumentsAreWellFormed) {
    const auto document = newGraphicDocument();
    // Numbers are written with six significant digits: 1234567 becomes 1.23457e+06, and 0.1 + 0.2,
    // which is not exactly 0.3 in binary, becomes 0.3.
    const auto element = placed(1234567, 0.1 + 0.2, 3, 4);
    // The name holds characters that XML must escape; it has to come back unchanged after loading.
    element->setName("a <b> & \"c\"");
    element->addTag("ok-tag");
    element->addTag("bad tag");
    element->addToGroup(-7);
    document->add(element.get());
    document->setContentBox({0, 0, 1e-7, 5});
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "project");
    CFactoryScope scope;
    document->writeXml(root, nullptr);
    wxXmlDocument xml;
    xml.SetRoot(root);
    CTempFolder folder;
    const std::string path = folder / "document.xml";
    ASSERT_TRUE(xml.Save(wxString::FromUTF8(path), 1));
    // xmllint exits with 0 only if it could parse the file, so a parser other than wx judges the
    // text.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    const std::string text = peru_test::readFile(path);
    EXPECT_NE(text.find("x=\"1.23457e+06\""), std::string::npos) << text;
    EXPECT_NE(text.find("y=\"0.3\""), std::string::npos) << text;

    wxXmlDocument loaded;
    ASSERT_TRUE(loaded.Load(wxString::FromUTF8(path)));
    const auto copy = newGraphicDocument();
    copy->readXml(loaded.GetRoot(), nullptr);
    ASSERT_EQ(copy->getCount(), 1);
    EXPECT_EQ(copy->getElement(0)->getName(), "a <b> & \"c\"");
    EXPECT_EQ(copy->getElement(0)->getGroupIds(), std::vector<int>{-7});
    // The digits lost in writing stay lost: the centre comes back as 1234570, not 1234567. The
    // width 1e-7 has a single digit and therefore returns exactly.
    EXPECT_NEAR(copy->getElement(0)->getCenter().x, 1234570, 1e-6);
    EXPECT_EQ(copy->getContentBox().width, 1e-7);
}
