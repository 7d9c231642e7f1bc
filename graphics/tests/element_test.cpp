/*
 * Checks what graphic elements have in common, by means of test elements: reading and writing XML,
 * box geometry, tags, groups, flags, listeners and the table of type names. Most tests set
 * properties and compare what the getters, the written XML or a counting listener report. Property
 * setters notify listeners while flag setters do not, and the tests rely on that difference.
 * Listeners live on the stack and are removed before they go out of scope. Errors are compared by
 * their full text, so rewording a message means changing it here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "appbase/wxutil/WXError.h"
#include "base/object/Localize.h"
#include "graphics/GraphicElement.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/GraphicsTestSupport.h"

using namespace graphics;
using gtest_graphics::CFactoryScope;
using gtest_graphics::CTestElement;
using gtest_graphics::errorOf;
using gtest_graphics::newTestElement;

namespace {

// Runs during static initialisation, and GoogleTest owns the pointer. Nothing reads the variable,
// hence the attribute.
[[maybe_unused]] auto* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new gtest_graphics::CWxEnvironment);

class CCountingListener : public IGraphicListener {
public:
    void onGraphicChanged(CGraphicBase* changed) override {
        ++m_nCalls;
        m_pLast = changed;
    }
    int m_nCalls = 0;
    // Not owned, and only compared with the expected element.
    CGraphicBase* m_pLast = nullptr;
};

// Joins the attributes in document order, so a comparison with this text also fixes the order in
// which writeXml adds them. childNames does the same for the child elements.
wxString attributes(const wxXmlNode& node) {
    wxString text;
    for (const wxXmlAttribute* a = node.GetAttributes(); a; a = a->GetNext()) text += a->GetName() + "=" + a->GetValue() + ";";
    return text;
}

wxString childNames(const wxXmlNode& node) {
    wxString text;
    for (const wxXmlNode* c = node.GetChildren(); c; c = c->GetNext()) text += c->GetName() + ";";
    return text;
}

}  // namespace

// Mirroring, the modified mark, content id, tags and groups are left out while unset, whereas an
// empty name and a zero centre and size are still written.
TEST(GraphicElement, NewElementWritesOnlyTheCommonDefaults) {
    const auto element = newTestElement();
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    element->writeXml(&node, nullptr);
    EXPECT_EQ(attributes(node), "name=;coloured=true;rotation=0;visible=true;");
    EXPECT_EQ(childNames(node), "center;size;");
    EXPECT_EQ(attributes(*node.GetChildren()), "x=0;y=0;");
    EXPECT_EQ(attributes(*node.GetChildren()->GetNext()), "width=0;height=0;");
    EXPECT_EQ(element->getFlags(), kGraphicFlagNew);
}

TEST(GraphicElement, EverySetPropertyRoundTrips) {
    const auto element = newTestElement();
    element->setCenter({12.5, -3});
    element->setSize({40, 0.25});
    element->setRotation(45);
    element->setOption(kOptionMirrorX, true);
    element->setOption(kOptionMirrorY, true);
    element->setVisible(false);
    element->setColoured(false);
    element->setModified(true);
    element->setContentId("title-1");
    element->addTag("transparent-hit");
    element->addTag("Alpha");
    element->addToGroup(-1548303616);  // made from the time: often negative
    element->addToGroup(0);
    element->addToGroup(7);
    {
        wxXmlNode node(wxXML_ELEMENT_NODE, "text");
        element->writeXml(&node, nullptr);
        // Changed after writing, so the 45 expected below has to come from the node and not from
        // the element.
        element->setRotation(0);
        EXPECT_EQ(attributes(node),
                  "name=;coloured=false;mirror-x=true;mirror-y=true;rotation=45;visible=false;modified=true;"
                  "content-id=title-1;");
        EXPECT_EQ(childNames(node), "center;size;tags;groups;");

        const auto copy = newTestElement();
        copy->readXml(&node, nullptr);
        EXPECT_TRUE(copy->getCenter().isNear({12.5, -3}));
        EXPECT_TRUE(copy->getSize().isNear({40, 0.25}));
        EXPECT_EQ(copy->getRotation(), 45);
        EXPECT_TRUE(copy->getOption(kOptionMirrorX));
        EXPECT_TRUE(copy->getOption(kOptionMirrorY));
        EXPECT_FALSE(copy->isVisible());
        EXPECT_FALSE(copy->isColoured());
        EXPECT_TRUE(copy->isModified());
        EXPECT_EQ(copy->getContentId(), "title-1");
        EXPECT_EQ(copy->getTagsText(), "Alpha,transparent-hit");
        EXPECT_EQ(copy->getGroupIds(), (std::vector<int>{-1548303616, 0, 7}));
    }
}

TEST(GraphicElement, ReadingAnEmptyNodeChangesNothingAndTellsNoOne) {
    const auto element = newTestElement();
    element->setName("kept");
    element->addTag("kept");
    CCountingListener listener;
    element->addListener(&listener);
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    // What is absent from the node keeps its value instead of falling back to a default, and no
    // notice is sent when nothing was read.
    element->readXml(&node, nullptr);
    EXPECT_EQ(listener.m_nCalls, 0);
    EXPECT_EQ(element->getName(), "kept");
    EXPECT_TRUE(element->isColoured());
    EXPECT_TRUE(element->isVisible());
    EXPECT_EQ(element->getTagsText(), "kept");
    element->removeListener(&listener);
}

TEST(GraphicElement, ReadValuesAreTakenAsWritten) {
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    // 450 is stored unchanged, while setRotation would bring it into 0 to 360. A boolean is true
    // for "true" in either case, so "1" makes the element invisible. Child names ignore case too,
    // so "CENTER" is found.
    setAttributeString(&node, "rotation", "450");
    setAttributeString(&node, "coloured", "TRUE");
    setAttributeString(&node, "visible", "1");
    wxXmlNode* center = addXmlChild(&node, "CENTER");
    setAttributeString(center, "x", "abc");
    setAttributeString(center, "y", "");
    wxXmlNode* groups = addXmlChild(&node, "groups");
    // Group numbers are stricter than coordinates: a text counts only if all of it is a number
    // that fits an int. So "x", "12abc" and 99999999999, above 2147483647, are dropped, as is the
    // child without "nr", while negative numbers and zero are valid ids.
    for (const char* nr : {"-5", "0", "x", "12abc", "99999999999", "3"}) setAttributeString(addXmlChild(groups, "group"), "nr", nr);
    addXmlChild(groups, "group");  // no "nr"

    const auto element = newTestElement();
    element->setCenter({4, 4});
    element->readXml(&node, nullptr);
    EXPECT_EQ(element->getRotation(), 450);
    EXPECT_TRUE(element->isColoured());
    EXPECT_FALSE(element->isVisible());
    EXPECT_EQ(element->getCenter().x, 0);  // letters read as 0
    EXPECT_EQ(element->getCenter().y, 4);  // an empty text leaves the value
    EXPECT_EQ(element->getGroupIds(), (std::vector<int>{-5, 0, 3}));
}

// Fractions are cut off, then whole turns: 725.5 becomes 725 and then 5. Positive multiples of 360
// end on 360, so 720 gives 360, but negative input ends in 0 to 359: -450 gives 270 and -360 gives
// 0. 1e18 is far beyond int and still has to leave its true remainder, 280. NaN and infinity
// become 0.
TEST(GraphicElement, SetRotationKeepsWholeDegreesUpTo360) {
    const struct {
        double in, out;
    } cases[] = {{360, 360}, {-360, 0}, {725.5, 5}, {-90, 270}, {359.9, 359}, {720, 360}, {-0.5, 0},
                 {-450, 270}, {1e18, 280}, {-1e18, 80},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}};
    const auto element = newTestElement();
    CCountingListener listener;
    element->addListener(&listener);
    for (const auto& c : cases) {
        element->setRotation(c.in);
        EXPECT_EQ(element->getRotation(), c.out) << c.in;
        // Cutting -0.5 to whole degrees can leave -0.0, which compares equal to 0, so the sign is
        // checked separately.
        EXPECT_FALSE(std::signbit(element->getRotation())) << c.in;
    }
    // The last three inputs all give 0, so a notice is sent even when the value stays the same.
    EXPECT_EQ(listener.m_nCalls, int(std::size(cases)));
    element->removeListener(&listener);
}

TEST(GraphicElement, TurnedBoxGeometry) {
    const auto element = newTestElement();
    element->setCenter({50, 50});
    element->setSize({20, 10});
    element->setRotation(90);
    // Turned by 90 degrees, the box spans x 45 to 55 and y 40 to 60. Outline point 0 is the
    // unturned corner (40, 45): its offset (-10, -5) turns into (5, -10), which gives (55, 40).
    // getPosition still reports the unturned corner.
    EXPECT_TRUE(element->hitTest(50, 58));
    EXPECT_FALSE(element->hitTest(58, 50));
    EXPECT_TRUE(element->getRotatedSize().isNear({10, 20}));
    const CRect2D bounds = element->getBoundingRect();
    EXPECT_TRUE(CVector2D(bounds.left, bounds.top).isNear({45, 40}));
    EXPECT_TRUE(element->getRotatedOutline().getPoint(0).isNear({55, 40}));
    EXPECT_TRUE(element->getPosition().isNear({40, 45}));

    // The argument is the wanted size of the turned box: from 10 x 20 to 30 x 40 is 3 times across
    // and 2 times down. The element's own width runs down, so it becomes 20 * 2 = 40 and its
    // height 10 * 3 = 30.
    element->transform({30, 40});
    EXPECT_TRUE(element->getSize().isNear({40, 30}));
    EXPECT_TRUE(element->getCenter().isNear({50, 50}));

    element->setRotation(45);
    element->setSize({10, 10});
    EXPECT_NEAR(element->getRotatedSize().x, 20 * std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(element->isRotatedOffAxis());
    element->transform({28.2842712474619, 28.2842712474619});
    EXPECT_TRUE(element->getSize().isNear({20, 20}));
    // A box without extent has no scale: the size falls back to 1.
    element->setSize({0, 0});
    element->transform({10, 10});
    EXPECT_TRUE(element->getSize().isNear({1, 1}));
}

TEST(GraphicElement, BoundsThroughAMatrix) {
    const auto element = newTestElement();
    element->setCenter({10, 10});
    element->setSize({4, 2});
    CMatrix matrix;
    // Scaling acts first, then the shift: 10 * 2 + 1 = 21 and 10 * 3 + 1 = 31. The size takes only
    // the scale.
    multiplyMatrices(matrix, makeScaleMatrix(2, 3), makeTranslationMatrix(1, 1));
    element->transformBounds(matrix);
    EXPECT_TRUE(element->getCenter().isNear({21, 31}));
    EXPECT_TRUE(element->getSize().isNear({8, 6}));
}

TEST(GraphicElement, TagsAndGroupsBehaveAsSets) {
    const auto element = newTestElement();
    EXPECT_FALSE(element->hasTag("never"));
    element->removeTag("gone");
    element->addTag("gone");
    element->addTag("b");
    element->addTag("a");
    EXPECT_EQ(element->getTagsText(), "a,b,gone");
    element->addTag("not a name");
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    element->writeXml(&node, nullptr);
    const wxXmlNode* tags = findChildElementNoCase(&node, "tags");
    ASSERT_TRUE(tags);
    // Tags that are no XML names would break the document; they stay unwritten.
    EXPECT_EQ(childNames(*tags), "a;b;gone;");

    const auto other = newTestElement();
    element->setGroupIds({4, 2});
    other->addToGroup(2);
    EXPECT_TRUE(element->sharesGroupWith(*other));
    other->removeFromGroup(2);
    EXPECT_FALSE(element->sharesGroupWith(*other));
    EXPECT_FALSE(other->hasGroups());
}

TEST(GraphicElement, HintAndDisplayName) {
    const auto element = newTestElement(kGraphicText);
    EXPECT_EQ(element->getDisplayName(), "Text");
    // A name set on the element beats the translation, which beats the built-in text. The
    // localizer outlives this test, so it is cleared to keep "Texto" out of others.
    peru::getStringLocalizer()->setText("graphics.GraphicElementType.Text", peru::String(u"Texto"));
    EXPECT_EQ(element->getDisplayName(), "Texto");
    peru::getStringLocalizer()->clear();
    EXPECT_EQ(newTestElement(kGraphicRectangle)->getDisplayName(), "Unknown");
    element->setName("Title");
    EXPECT_EQ(element->getDisplayName(), "Title");

    EXPECT_EQ(element->getHintText(), "");
    // The built-in hint needs both the editable flag and an empty element; a hint of its own
    // replaces it.
    element->setFlags(element->getFlags() | kGraphicFlagEditable);
    element->m_bEmpty = true;
    EXPECT_EQ(element->getHintText(), "Double click to edit");
    element->setHintText("Own hint");
    EXPECT_EQ(element->getHintText(), "Own hint");
}

TEST(GraphicElement, FlagSettersGoThroughTheFlagWord) {
    const auto element = newTestElement();
    CCountingListener listener;
    element->addListener(&listener);
    element->setSelected(true);
    element->setSelectable(true);
    element->setHighlighted(true);
    element->setHighlighted(false);
    EXPECT_EQ(element->getFlags(), kGraphicFlagNew | kGraphicFlagSelected | kGraphicFlagSelectable);
    EXPECT_EQ(listener.m_nCalls, 0);
    element->removeListener(&listener);
}

TEST(GraphicElement, AssignCopiesTheCommonProperties) {
    const auto source = newTestElement();
    source->setCenter({1, 2});
    source->setSize({3, 4});
    source->setRotation(30);
    source->setName("source");
    source->setContentId("id");
    source->setHintText("not copied");
    source->addTag("t");
    source->addToGroup(9);
    source->setVisible(false);
    const auto target = newTestElement();
    target->addTag("old");
    target->assign(source.get());
    EXPECT_TRUE(target->getCenter().isNear({1, 2}));
    EXPECT_EQ(target->getRotation(), 30);
    EXPECT_EQ(target->getName(), "source");
    EXPECT_EQ(target->getTagsText(), "t");
    EXPECT_EQ(target->getGroupIds(), std::vector<int>{9});
    EXPECT_FALSE(target->isVisible());
    EXPECT_EQ(target->getHintText(), "");

    // Assigning an element to itself must not clear the tags before they are copied. An object
    // that is no element is ignored, so the name stays.
    target->assign(target.get());
    EXPECT_EQ(target->getTagsText(), "t");
    const auto notAnElement = peru::makeObject<CCountingListener>();
    target->assign(notAnElement.get());
    EXPECT_EQ(target->getName(), "source");
}

TEST(GraphicElement, ListenersAreToldInOrder) {
    const auto element = newTestElement();
    CCountingListener a, b;
    element->addListener(&a);
    element->addListener(&b);
    // Added twice, a is called twice for one change, yet a single removeListener takes out both
    // entries.
    element->addListener(&a);
    EXPECT_TRUE(element->hasListener(&b));
    element->setCenter({1, 1});
    EXPECT_EQ(a.m_nCalls, 2);
    EXPECT_EQ(b.m_pLast, element.get());
    element->removeListener(&a);
    EXPECT_FALSE(element->hasListener(&a));
    element->setSize({1, 1});
    EXPECT_EQ(a.m_nCalls, 2);
    element->removeListener(&b);
}

TEST(GraphicTypeTable, NamesAndErrors) {
    EXPECT_EQ(GraphicTypeToXml(kGraphicTextCircle), "text-circle");
    EXPECT_EQ(GraphicTypeFromXml("TEXT-Circle"), kGraphicTextCircle);
    EXPECT_TRUE(isKnownGraphicType("Dummy"));
    EXPECT_FALSE(isKnownGraphicType("table-content"));
    EXPECT_EQ(errorOf([] { GraphicTypeFromXml("Foo"); }), "GraphicTypeFromXml. Unknwown type:Foo");
    EXPECT_EQ(errorOf([] { GraphicTypeToXml(16); }), "GraphicTypeToXml. Unknwown type");
    EXPECT_EQ(errorOf([] { GraphicTypeToXml(-1); }), "GraphicTypeToXml. Unknwown type");
    EXPECT_EQ(graphicTypeDisplayName(kGraphicTextCircle), "Circular Text");
    EXPECT_EQ(graphicTypeDisplayName(kGraphicDummy), "Unknown");
}

TEST(GraphicTypeTable, CreatingElements) {
    for (const char* name : {"base", "Handle", "custom"}) {
        // The table knows these names but creates no element for them, and the message leaves the
        // name out. A name the table does not know is appended to the message.
        EXPECT_EQ(errorOf([&] { createGraphicElement(name); }), "CSheetItemFormat.NewInstance unknwown type") << name;
    }
    EXPECT_EQ(errorOf([] { createGraphicElement("foo"); }), "CSheetItemFormat.NewInstance unknwown type: foo");
    EXPECT_EQ(errorOf([] { newGraphicElement(kGraphicHandle); }), "CSheetItemFormat.NewInstance unknwown type");

    CFactoryScope scope;
    const peru::P<CGraphicElement> made = createGraphicElement("test-made");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getCustomTypeName(), "test-made");
    // With the factory in place an unknown name still ends in the same error, since the factory
    // makes nothing for "foo".
    EXPECT_EQ(errorOf([] { createGraphicElement("foo"); }), "CSheetItemFormat.NewInstance unknwown type: foo");
    // Names of the table never reach the hook.
    const int calls = scope.factory().m_nCalls;
    EXPECT_EQ(errorOf([] { createGraphicElement("BASE"); }), "CSheetItemFormat.NewInstance unknwown type");
    EXPECT_EQ(scope.factory().m_nCalls, calls);
}
