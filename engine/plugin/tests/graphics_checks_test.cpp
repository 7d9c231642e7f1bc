// The hardware adapter check on the machine's renderer (llvmpipe on CI), and on a device that
// reports a GLSL version below 1.20.
#include "engine/core/Error.h"
#include "engine/core/RendererFactory.h"
#include "engine/plugin/GraphicsChecks.h"
#include "gpu9.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace reelforge {
namespace {

// Calls the adapter check and the graphics report directly, without loading the library. The
// adapter choice, the last error and the reported GLSL version are state that outlives a test, so
// a test that changes the choice or the version puts it back. The failure test plants an error,
// lowers the version, runs the check and then parses the report carried by the new error.
TEST(GraphicsChecksTest, TheMachinesRendererPasses) {
    setGraphicsAdapterChoice(2);  // the check always takes the hardware adapter
    EXPECT_TRUE(checkGraphicsAdapter());
    setGraphicsAdapterChoice(0);
}

TEST(GraphicsChecksTest, BelowShaderModel2TheCapabilityReportComesWithError21) {
    // Code 5 is planted so that the 21 expected below can only come from the check.
    setLastError(CError(5, 0, static_cast<const char*>(nullptr)));
    gpu9::setShadingLanguageVersionForTesting(1, 10);
    const bool passed = checkGraphicsAdapter();
    // The version is put back before the first assertion, because a fatal one would leave the test
    // with the lowered version still in force. The last check of this test shows that the override
    // is gone.
    gpu9::setShadingLanguageVersionForTesting(-1, 0);
    EXPECT_FALSE(passed);
    const CError error = getLastError();
    EXPECT_EQ(error.getCode(), 21);
    const std::string xml = error.getXML();
    TiXmlDocument report;
    report.Parse(xml.c_str());
    ASSERT_FALSE(report.Error()) << xml;
    EXPECT_NE(xml.find("<d3d:device"), std::string::npos) << xml;
    EXPECT_NE(xml.find("vs_0_0"), std::string::npos) << xml;
    EXPECT_NE(xml.find("graphics-hardware-not-compatible"), std::string::npos) << xml;
    // And the real device passes again.
    EXPECT_TRUE(checkGraphicsAdapter());
}

TEST(GraphicsChecksTest, TheReportNamesBothAdaptersAndTheChoice) {
    // Choices 1 and 2 both report the software adapter as selected; only 0 reports hardware.
    for (int32_t choice : {0, 1, 2}) {
        setGraphicsAdapterChoice(choice);
        const std::string text = getGraphicsInfo();
        TiXmlDocument report;
        report.Parse(text.c_str());
        ASSERT_FALSE(report.Error()) << text;
        const TiXmlElement* root = report.RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Value(), "reelforge:graphics-info");
        EXPECT_STREQ(root->Attribute("selected-adapter"), choice == 0 ? "hardware" : "software");
        const TiXmlElement* first = root->FirstChildElement("reelforge:adapter");
        ASSERT_NE(first, nullptr);
        const TiXmlElement* second = first->NextSiblingElement("reelforge:adapter");
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(first->Attribute("id"), "hardware");
        EXPECT_STREQ(second->Attribute("id"), "software");
        for (const TiXmlElement* adapter : {first, second}) {
            EXPECT_NE(adapter->FirstChildElement("d3d:device"), nullptr) << text;
            const TiXmlElement* memory = adapter->FirstChildElement("d3d:video-mem");
            ASSERT_NE(memory, nullptr) << text;
            // Starting from 0 makes the size check fail too if the attribute cannot be read.
            int size = 0;
            EXPECT_EQ(memory->QueryIntAttribute("size", &size), TIXML_SUCCESS);
            EXPECT_GT(size, 0);
        }
    }
    setGraphicsAdapterChoice(0);
}

}  // namespace
}  // namespace reelforge
