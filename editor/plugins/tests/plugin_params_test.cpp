// One parameter of a plug-in read from its element: the valid values, the
// default, the errors, and the named values it stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/xml/xml.h>

#include "TimelineTestSupport.h"
#include "editor/plugins/PluginParams.h"
#include "editor/shell/Error.h"

using med::CPluginParams;
using timeline_test::CElement;
using timeline_test::describeChildren;

namespace {

// The meaning of a row turns on errorCode: at 0 the values field is compared with the text from
// written(), otherwise with the string carried by the thrown error.
struct SParamCase {
    const char* element;
    // The expected list in exact order with duplicates kept: range '1,4' plus values '7' gives 1,
    // 2, 3, 4, 7, and values '-3,12,-3' keeps both -3. Rows with code 7 do not compare it, so
    // their {} says nothing about the list.
    std::vector<int> valid;
    // The written values, or the error's code and text.
    const char* values;
    // 0 stands for no exception. The catch block expects "AnimationError" for 6 and "XMLError" for
    // other codes, so a row with a further kind of error needs that choice extended.
    int errorCode;
};

// A range counts only as two numbers with the first below the second: '5,5', '4,1', '1,3,5', 'a,3'
// and '3' add nothing and raise no error by themselves, whereas a malformed values list raises
// code 7. The default is demanded only for known type names in their exact spelling: fivepoints
// without one fails with 6, FivePoints passes. Number parsing of the default is lenient: ' 2x' on
// turn selects 2.
const SParamCase kParams[] = {
    {"<param range='1,4' default='3'>fivepoints</param>", {1, 2, 3, 4},
     "float name=OffsetX value=0.000000; float name=OffsetY value=0.000000", 0},
    {"<param range='1,4'>fivepoints</param>", {1, 2, 3, 4},
     "CPluginParams::getSelectedValue Animation Swirl invalid Default Parameter: 2147483647", 6},
    {"<param range='1,4' default='9'>fivepoints</param>", {1, 2, 3, 4},
     "CPluginParams::getSelectedValue Animation Swirl invalid Default Parameter: 2147483647", 6},
    {"<param range='5,5' default='5'>size</param>", {},
     "CPluginParams::getSelectedValue Animation Swirl invalid Default Parameter: 2147483647", 6},
    {"<param range='4,1' default='2'>count</param>", {},
     "CPluginParams::getSelectedValue Animation Swirl invalid Default Parameter: 2147483647", 6},
    {"<param range='5,5' default='5'>unknown</param>", {}, "", 0},
    {"<param range='1,4' values='7' default='7'>count</param>", {1, 2, 3, 4, 7}, "integer name=countofitems value=7",
     0},
    {"<param range='1,4' values='1,,2' default='1'>count</param>", {},
     "CPluginParams::setValidValues Animation Swirl Parameterstring could not be converted: 1,,2", 7},
    {"<param values='3,x' default='3'>count</param>", {},
     "CPluginParams::setValidValues Animation Swirl Parameterstring could not be converted: 3,x", 7},
    {"<param values='2147483648' default='1'>count</param>", {},
     "CPluginParams::setValidValues Animation Swirl Parameterstring could not be converted: 2147483648", 7},
    {"<param range='0,2' values='' default='2'>size</param>", {0, 1, 2}, "integer name=size value=2", 0},
    {"<param values='-3,12,-3' default='-3'>forward</param>", {-3, 12, -3}, "integer name=forward value=-3", 0},
    {"<param range='1,4' default='3'>FivePoints</param>", {1, 2, 3, 4}, "", 0},
    {"<param range='1,4' default='3'> fivepoints </param>", {1, 2, 3, 4}, "", 0},
    {"<param>FivePoints</param>", {}, "", 0},
    {"<param range='0,1' default='0'>fadein</param>", {0, 1}, "string name=fadein value=false", 0},
    {"<param range='0,1' default='1'>fadein</param>", {0, 1}, "string name=fadein value=true", 0},
    {"<param values='-1' default='-1'>fadein</param>", {-1}, "string name=fadein value=true", 0},
    {"<param range='1,8' default='8'>move</param>", {1, 2, 3, 4, 5, 6, 7, 8},
     "float name=factorX value=1.000000; float name=factorY value=-1.000000", 0},
    {"<param range='1,3' default=' 2x'>turn</param>", {1, 2, 3},
     "float name=factor_clockwise value=-1.000000; float name=factor_horizontal value=0.000000", 0},
    {"<param range='1,3,5' values='1' default='1'>clock</param>", {1}, "float name=factor_clockwise value=-1.000000",
     0},
    {"<param range='a,3' values='2' default='2'>clock</param>", {2}, "float name=factor_clockwise value=1.000000", 0},
    {"<param range='3' values='3' default='3'>clock</param>", {3}, "float name=factor_clockwise value=1.000000", 0},
    {"<param range=' -2,0' default='-1'>count</param>", {-2, -1, 0}, "integer name=countofitems value=-1", 0},
};

// Flattens the computed values into one comparable string by letting them write themselves as
// children of a scratch node. The node owns those children, so they are freed with it on return.
std::string written(const CPluginParams& param) {
    wxXmlNode parent(wxXML_ELEMENT_NODE, "entry");
    param.getValues()->writeXml(&parent);
    return describeChildren(&parent);
}

// Each row gets a fresh parameter, so no state leaks from one to the next. The name "Swirl" handed
// to readXml reappears in the expected error texts and has to match them.
TEST(PluginParamsTest, ValuesAsTheElementSays) {
    for (const SParamCase& c : kParams) {
        SCOPED_TRACE(c.element);
        CElement element(c.element);
        // The element is dereferenced below, so a failed parse must stop here; ASSERT leaves the
        // whole test, not just this row.
        ASSERT_NE(element.get(), nullptr);
        peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
        try {
            param->readXml("Swirl", *element.get());
            // Reached only if readXml returned, so a row that expects an error fails here instead
            // of passing unnoticed.
            EXPECT_EQ(c.errorCode, 0) << "no error";
            EXPECT_EQ(written(*param), c.values);
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), c.errorCode);
            EXPECT_STREQ(e.getWhat(), c.errorCode == 6 ? "AnimationError" : "XMLError");
            EXPECT_STREQ(e.getString(), c.values);
        }
        // Rows with code 6 are still compared: default='9' on range '1,4' must leave 1 to 4 in
        // place. readXml therefore has to store the valid values before it rejects the default.
        if (c.errorCode != 7) {
            EXPECT_EQ(param->getValidValues(), c.valid);
        }
    }
}

// Runs the number-to-values mapping of each type on its own, including numbers without a special
// meaning: fivepoints gives 0.5 and 0.5 for both 0 and 5, and move 0 gives the same pair as move 8
// in the table above.
TEST(PluginParamsTest, EachChoiceGivesItsValues) {
    struct SCase {
        const char* type;
        int v;
        const char* values;
    };
    const SCase cases[] = {
        {"fivepoints", 1, "float name=OffsetX value=0.000000; float name=OffsetY value=1.000000"},
        {"fivepoints", 2, "float name=OffsetX value=1.000000; float name=OffsetY value=1.000000"},
        {"fivepoints", 3, "float name=OffsetX value=0.000000; float name=OffsetY value=0.000000"},
        {"fivepoints", 4, "float name=OffsetX value=1.000000; float name=OffsetY value=0.000000"},
        {"fivepoints", 0, "float name=OffsetX value=0.500000; float name=OffsetY value=0.500000"},
        {"fivepoints", 5, "float name=OffsetX value=0.500000; float name=OffsetY value=0.500000"},
        {"turn", 1, "float name=factor_clockwise value=1.000000; float name=factor_horizontal value=1.000000"},
        {"turn", 2, "float name=factor_clockwise value=-1.000000; float name=factor_horizontal value=0.000000"},
        {"turn", 3, "float name=factor_clockwise value=-1.000000; float name=factor_horizontal value=1.000000"},
        {"turn", 4, "float name=factor_clockwise value=1.000000; float name=factor_horizontal value=0.000000"},
        {"move", 1, "float name=factorX value=0.000000; float name=factorY value=-1.000000"},
        {"move", 2, "float name=factorX value=-1.000000; float name=factorY value=-1.000000"},
        {"move", 3, "float name=factorX value=1.000000; float name=factorY value=0.000000"},
        {"move", 4, "float name=factorX value=-1.000000; float name=factorY value=0.000000"},
        {"move", 5, "float name=factorX value=1.000000; float name=factorY value=1.000000"},
        {"move", 6, "float name=factorX value=0.000000; float name=factorY value=1.000000"},
        {"move", 7, "float name=factorX value=-1.000000; float name=factorY value=1.000000"},
        {"move", 0, "float name=factorX value=1.000000; float name=factorY value=-1.000000"},
        {"clock", 1, "float name=factor_clockwise value=-1.000000"},
        {"clock", 2, "float name=factor_clockwise value=1.000000"},
        {"count", 5, "integer name=countofitems value=5"},
        {"size", 0, "integer name=size value=0"},
        {"forward", -1, "integer name=forward value=-1"},
        {"fadein", 0, "string name=fadein value=false"},
        {"fadein", 3, "string name=fadein value=true"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.v));
        // The number is both the sole valid value and the default, so any v is accepted as a
        // choice; forward with -1 becomes <param values='-1' default='-1'>forward</param>. The
        // type is inserted unescaped and must stay free of markup characters.
        CElement element(std::string("<param values='") + std::to_string(c.v) + "' default='" + std::to_string(c.v) +
                         "'>" + c.type + "</param>");
        peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
        ASSERT_NO_THROW(param->readXml("Swirl", *element.get()));
        EXPECT_EQ(param->getSelectedValue(), c.v);
        EXPECT_EQ(written(*param), c.values);
    }
}

// Drives the setters directly, without an element. The range has to come first, because a default
// is checked against the valid values at the moment it is set.
TEST(PluginParamsTest, ADefaultNoLongerValidBecomesNone) {
    peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
    param->setRange("1,3");
    param->setDefaultValue(2);
    EXPECT_EQ(param->getSelectedValue(), 2);
    // 9 lies outside 1 to 3. It must also displace the earlier valid 2 rather than leave it
    // selected.
    param->setDefaultValue(9);
    EXPECT_EQ(param->getDefaultValue(), CPluginParams::kNoValue);
    // The two getters differ when there is no default: getDefaultValue returns the marker,
    // getSelectedValue throws.
    EXPECT_THROW(param->getSelectedValue(), med::CError);
    // A list of values checks the default anew.
    param->setDefaultValue(3);
    // 3 lies within the range set at the start, so it must still be selected after this call.
    param->setValidValues("");
    EXPECT_EQ(param->getSelectedValue(), 3);
}

// readXml has already computed the values once, so the explicit computeValues is the second run.
// Code that keeps a pointer to the set relies on it being refilled and not swapped for another.
TEST(PluginParamsTest, ComputingAgainReplacesTheValuesInTheSameSet) {
    CElement element("<param range='1,4' default='2'>count</param>");
    peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
    param->readXml("Swirl", *element.get());
    const peru::P<med::CExtraParamsImpl> set = param->getValues();
    param->computeValues();
    EXPECT_EQ(param->getValues().get(), set.get());
    // A count parameter yields a single value, countofitems; appending instead of replacing would
    // make this 2.
    EXPECT_EQ(set->getValueCount(), 1);
}

// Both ends belong to the range, so its size is last - first + 1. 0 to 65535 gives 65536 values
// and is accepted, one more gives an empty list without an exception.
TEST(PluginParamsTest, AHugeRangeIsIgnoredLikeAMalformedOne) {
    struct SCase {
        const char* range;
        size_t count;
    };
    // The rows at the limits of int guard the arithmetic: the full span does not fit in 32 bits,
    // and a loop that counts an int up to and including 2147483647 would overflow on its last
    // step. 99999999999 does not fit an int at all.
    const SCase cases[] = {
        {"0,65535", 65536},
        {"0,65536", 0},
        {"-2147483648,2147483647", 0},
        {"2147483646,2147483647", 2},
        {"-2147483648,-2147483647", 2},
        {"1,99999999999", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.range);
        peru::P<CPluginParams> param = peru::makeObject<CPluginParams>();
        param->setRange(c.range);
        EXPECT_EQ(param->getValidValues().size(), c.count);
    }
}

}  // namespace
