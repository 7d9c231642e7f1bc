// Parameter sets: values shared between sets, and the elements they write
// into a job entry.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <wx/xml/xml.h>

#include "TimelineTestSupport.h"
#include "base/object/Cast.h"
#include "editor/plugins/ExtraParams.h"

using med::CExtraParamsFloatValue;
using med::CExtraParamsImpl;
using med::CExtraParamsIntegerValue;
using med::CExtraParamsStringValue;
using med::CExtraParamsURIValue;
using med::CExtraParamsValue;
using timeline_test::CElement;
using timeline_test::describe;
using timeline_test::describeChildren;

namespace {

// Hands a new value back as a pointer to the base class, so that the tests can pass any kind of
// value to addValue and compare pointers of one type.
template <class T, class... A>
peru::P<CExtraParamsValue> value(A&&... args) {
    return peru::makeObject<T>(std::forward<A>(args)...);
}

// The parent has attributes, an element with text and a comment node; describe puts all of them
// into the text, so a change to any of them would show in the comparison.
TEST(ExtraParamsTest, AnEmptySetLeavesTheParentAsItWas) {
    CElement parent("<entry a='1' b='2'><keep x='y'>text</keep><!-- note --></entry>");
    const std::string before = describe(parent.get());
    peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
    set->writeXml(parent.get());
    EXPECT_EQ(describe(parent.get()), before);
    EXPECT_EQ(set->getValueCount(), 0);
    EXPECT_EQ(set->getValueByName("x"), nullptr);
}

// Expects the elements in the order the values were added, behind the child that was already
// there, with floats to six decimals.
TEST(ExtraParamsTest, EachValueAnElementAfterTheParentsChildren) {
    CElement parent("<entry file='a.jpg'><keep/></entry>");
    peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
    set->addValue(value<CExtraParamsFloatValue>("OffsetX", 0.5));
    set->addValue(value<CExtraParamsIntegerValue>("size", 3));
    set->addValue(value<CExtraParamsStringValue>("fadein", "true"));
    set->addValue(value<CExtraParamsURIValue>("first", wxFileName("/home/u/my pics/a#1.jpg")));
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so the
    // plain negative literal would have a wider type.
    set->addValue(value<CExtraParamsIntegerValue>("count", -2147483647 - 1));
    set->writeXml(parent.get());
    EXPECT_EQ(describe(parent.get()),
              "entry file=a.jpg [keep; float name=OffsetX value=0.500000; integer name=size value=3; "
              "string name=fadein value=true; uri name=first value=file:///home/u/my%20pics/a%231.jpg; "
              "integer name=count value=-2147483648]");
    // Elements only: no text, no children.
    for (const wxXmlNode* child = parent.get()->GetChildren()->GetNext(); child; child = child->GetNext()) {
        // The loop starts at the second child, past <keep/>, so it looks at the written elements
        // alone.
        EXPECT_EQ(child->GetType(), wxXML_ELEMENT_NODE);
        EXPECT_EQ(child->GetChildren(), nullptr);
    }
    // Written twice, the set appends again.
    set->writeXml(parent.get());
    int count = 0;
    for (const wxXmlNode* child = parent.get()->GetChildren(); child; child = child->GetNext()) ++count;
    // One <keep/> and twice five values make 11; a set that replaced its earlier elements would
    // leave 6.
    EXPECT_EQ(count, 11);
}

// Has no expectation of its own: it passes when writeXml returns without a crash although the set
// holds a value.
TEST(ExtraParamsTest, ANullParentTakesNothing) {
    peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
    set->addValue(value<CExtraParamsIntegerValue>("size", 3));
    set->writeXml(nullptr);
}

// The last two cases lie on either side of the rounding at six decimals: 0.0000004 drops to zero,
// while -0.0000006 rounds to -0.000001.
TEST(ExtraParamsTest, FloatsWithAPointWhateverTheLocale) {
    struct SCase {
        double value;
        const char* text;
    };
    const SCase cases[] = {{-1.0, "-1.000000"}, {0.5, "0.500000"}, {1234567.25, "1234567.250000"},
                           {0.0000004, "0.000000"}, {-0.0000006, "-0.000001"}};
    vltest::CCommaLocale comma;
    // Without these two checks the test could pass under a locale that writes a point anyway and
    // prove nothing.
    ASSERT_TRUE(comma.active()) << "no locale with a decimal comma";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    for (const SCase& c : cases) {
        peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
        set->addValue(value<CExtraParamsFloatValue>("f", c.value));
        // A new parent for each case, so the expected text is exactly one element. The node lives
        // on the stack and deletes its children when it goes.
        wxXmlNode parent(wxXML_ELEMENT_NODE, "entry");
        set->writeXml(&parent);
        EXPECT_EQ(describeChildren(&parent), std::string("float name=f value=") + c.text) << c.value;
    }
}

// A space, "#" and "%" have to be escaped in a URI: a bare "#" would start a fragment and a bare
// "%" an escape. The backslash is an ordinary character in a Unix file name, so it is escaped and
// not taken for a separator. The expected hex digits are lower case, as in %5c.
TEST(ExtraParamsTest, FilesAsFileUris) {
    struct SCase {
        const char* path;
        const char* uri;
    };
    const SCase cases[] = {
        {"/home/u/my pics/a#1.jpg", "file:///home/u/my%20pics/a%231.jpg"},
        {"/pics/a.jpg", "file:///pics/a.jpg"},
        {"/pics/back\\slash.jpg", "file:///pics/back%5cslash.jpg"},
        {"/pics/100%.jpg", "file:///pics/100%25.jpg"},
    };
    for (const SCase& c : cases) {
        peru::P<CExtraParamsValue> file = value<CExtraParamsURIValue>("first", wxFileName(c.path));
        EXPECT_EQ(file->getTypeName(), "uri");
        EXPECT_EQ(file->getValueText().utf8_string(), c.uri) << c.path;
    }
}

// A repeated name is neither refused nor merged: both values are kept and written, and a lookup by
// name returns the one added first. Case and a trailing space make a different name.
TEST(ExtraParamsTest, NamesCountExactlyAndTheFirstAnswers) {
    peru::P<CExtraParamsImpl> set = peru::makeObject<CExtraParamsImpl>();
    peru::P<CExtraParamsValue> first = value<CExtraParamsFloatValue>("OffsetX", 1.0);
    peru::P<CExtraParamsValue> second = value<CExtraParamsFloatValue>("OffsetX", 2.0);
    set->addValue(first);
    set->addValue(second);
    wxXmlNode parent(wxXML_ELEMENT_NODE, "entry");
    set->writeXml(&parent);
    EXPECT_EQ(describeChildren(&parent), "float name=OffsetX value=1.000000; float name=OffsetX value=2.000000");
    // Compares addresses, so a copy with the same name and number would fail.
    EXPECT_EQ(set->getValueByName("OffsetX").get(), first.get());
    EXPECT_EQ(set->getValueByName("offsetx"), nullptr);
    EXPECT_EQ(set->getValueByName("OffsetX "), nullptr);
    EXPECT_EQ(set->getValue(1).get(), second.get());
    set->clearValues();
    EXPECT_EQ(set->getValueCount(), 0);
    // Just the local pointer is left, which shows that clearing the set released its reference.
    EXPECT_EQ(first->getRefCount(), 1);
}

TEST(ExtraParamsTest, SetsShareValuesAndAStringChangesForAll) {
    peru::P<CExtraParamsImpl> own = peru::makeObject<CExtraParamsImpl>();
    peru::P<CExtraParamsValue> fade = value<CExtraParamsStringValue>("fadein", "false");
    own->addValue(value<CExtraParamsIntegerValue>("size", 1));
    own->addValue(fade);
    peru::P<CExtraParamsImpl> first = peru::makeObject<CExtraParamsImpl>();
    peru::P<CExtraParamsImpl> second = peru::makeObject<CExtraParamsImpl>();
    first->addValues(*own);
    second->addValue(value<CExtraParamsFloatValue>("rotation", 90.0));
    second->addValues(*own);
    // The four holders are the local pointer and the three sets; a set that copied its values
    // would leave the count lower.
    EXPECT_EQ(fade->getRefCount(), 4);
    EXPECT_EQ(first->getValue(1).get(), fade.get());
    // Index 2, because second had "rotation" before it took size and fadein from own.
    EXPECT_EQ(second->getValue(2).get(), fade.get());
    // A set that takes its own values doubles them.
    first->addValues(*first);
    // Here the set reads the list it is adding to and has to stop at the two values it began with:
    // 2 + 2 = 4.
    EXPECT_EQ(first->getValueCount(), 4);

    // Changed through second, yet the text of first below shows "true" in both its fadein entries,
    // since all of them are one object.
    peru::tryCast<CExtraParamsStringValue>(second->getValueByName("fadein"))->setValue("true");
    wxXmlNode a(wxXML_ELEMENT_NODE, "a"), b(wxXML_ELEMENT_NODE, "b");
    first->writeXml(&a);
    second->writeXml(&b);
    EXPECT_EQ(describeChildren(&a), "integer name=size value=1; string name=fadein value=true; "
                                    "integer name=size value=1; string name=fadein value=true");
    EXPECT_EQ(describeChildren(&b), "float name=rotation value=90.000000; integer name=size value=1; "
                                    "string name=fadein value=true");
}

}  // namespace
