// The Ken Burns block: the seventeen motions, the shared generator it draws
// from (predicted with std::mt19937) and the six elements it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include <wx/xml/xml.h>

#include "TimelineTestSupport.h"
#include "editor/plugins/KenBurnsExtraParams.h"
#include "editor/shell/RivazAdozezApp.h"

using med::CKenBurnsExtraParams;
using med::CRivazAdozezApp;
using med::SKenBurnsMotion;
using timeline_test::CElement;
using timeline_test::describe;
using timeline_test::describeChildren;

namespace {

// Expected texts by amplitude: kX is read at amplitude + 1, so that -1, 0 and 1 become 0, 1 and 2;
// kZ is read at the amplitude itself, as z is never negative in the table.
const char* const kX[] = {"-0.125000", "0.000000", "0.125000"};
const char* const kZ[] = {"0.000000", "0.250000"};

// start x, y, z, end x, y, z: -1, 0 or 1 amplitudes (z: 0 or 1).
const int kMotions[17][6] = {
    {-1, 1, 0, 0, 0, 1}, {0, 1, 1, 0, 0, 0},   {1, 1, 1, 0, 0, 0},   {-1, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
    {1, 0, 1, 0, 0, 0},  {-1, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 0},  {1, -1, 1, 0, 0, 0}, {0, 0, 0, 1, -1, 1},
    {0, 0, 0, 0, -1, 1}, {0, 0, 0, -1, -1, 1}, {0, 0, 0, 1, 0, 1},   {0, 0, 0, 0, 0, 1},  {0, 0, 0, -1, 0, 1},
    {0, 0, 0, 1, 1, 1},  {0, 0, 0, 0, 1, 1},
};

// The six elements motion n writes.
std::string expected(int n) {
    const int* m = kMotions[n];
    const char* names[] = {"startx", "starty", "startz", "endx", "endy", "endz"};
    std::string text;
    for (int i = 0; i < 6; ++i) {
        if (i) text += "; ";
        // Positions 2 and 5 are the z values and take kZ, the others kX. Motion 0 has startx -1,
        // which gives kX[0] = "-0.125000", and endz 1, which gives kZ[1] = "0.250000".
        text += std::string("float name=") + names[i] + " value=" + (i % 3 == 2 ? kZ[m[i]] : kX[m[i] + 1]);
    }
    return text;
}

// The first r with floor(17 r / 2^32) = n.
uint32_t firstOf(int n) { return static_cast<uint32_t>((uint64_t(n) * 4294967296ull + 16) / 17); }

// The generator belongs to the application object and keeps its state from one test to the next,
// so a test that depends on its outputs seeds it first.
class KenBurnsTest : public ::testing::Test {
protected:
    void SetUp() override { m_pGenerator = CRivazAdozezApp::getInstance()->getRandomNumberGenerator(); }

    // The generator seeded and advanced to the given output.
    void seekTo(uint32_t seed, int index) {
        // Throws away index outputs, so that the next draw returns the output with that number,
        // counted from zero.
        m_pGenerator->seed(seed);
        for (int i = 0; i < index; ++i) m_pGenerator->next();
    }

    peru::P<peru::CMersenneTwisterRandomNumberGenerator> m_pGenerator;
};

// The later tests predict draws with std::mt19937, which holds only if both streams agree. A
// thousand outputs go past the 624 words of the twister's state, so its renewal is compared as
// well.
TEST_F(KenBurnsTest, TheSharedGeneratorIsTheReferenceTwister) {
    ASSERT_TRUE(m_pGenerator);
    m_pGenerator->seed(42);
    std::mt19937 reference(42);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(m_pGenerator->next(), reference()) << i;
}

TEST_F(KenBurnsTest, SeventeenMotionsEvenlyOverTheGeneratorsRange) {
    peru::P<CKenBurnsExtraParams> block = peru::makeObject<CKenBurnsExtraParams>();
    // Takes r directly and draws nothing from the generator. The motion goes through the block's
    // own element writer, so its text can be compared with expected().
    const auto motionText = [&](uint32_t r) {
        const SKenBurnsMotion m = block->chooseMotionFor(r);
        wxXmlNode parent(wxXML_ELEMENT_NODE, "plugin");
        for (const auto& [name, v] : {std::pair<const char*, double>{"startx", m.startX}, {"starty", m.startY},
                                      {"startz", m.startZ}, {"endx", m.endX}, {"endy", m.endY}, {"endz", m.endZ}})
            CKenBurnsExtraParams::writeFloatElement(&parent, name, v);
        return describeChildren(&parent);
    };
    for (int n = 0; n < 17; ++n) {
        SCOPED_TRACE(n);
        // firstOf rounds its division up. Motion 1 starts at (4294967296 + 16) / 17 = 252645136,
        // so motion 0 covers 0 to 252645135. Testing both ends of each share catches a border that
        // is off by one.
        const uint32_t first = firstOf(n);
        const uint32_t last = n == 16 ? 0xFFFFFFFFu : firstOf(n + 1) - 1;
        EXPECT_EQ(motionText(first), expected(n));
        EXPECT_EQ(motionText(last), expected(n));
        // The middle is found from the difference, because first + last can exceed 32 bits.
        EXPECT_EQ(motionText(first + (last - first) / 2), expected(n));
    }
}

TEST_F(KenBurnsTest, AmplitudesAreSinglePrecision) {
    peru::P<CKenBurnsExtraParams> block = peru::makeObject<CKenBurnsExtraParams>();
    const SKenBurnsMotion m = block->chooseMotionFor(0);
    // Exact comparison on purpose: 0.025f widened to double is not the double 0.025, so constants
    // in double precision would fail.
    EXPECT_EQ(m.startX, -static_cast<double>(0.025f));
    EXPECT_EQ(m.startY, static_cast<double>(0.025f));
    EXPECT_EQ(m.endZ, static_cast<double>(0.05f));
    EXPECT_EQ(m.startZ, 0.0);
    // -0.0 equals 0.0 in the check above but would be written with a minus sign, so the sign is
    // checked separately.
    EXPECT_FALSE(std::signbit(m.startZ));
}

// At the ends of the range, r = 0 must give motion 0 and r = 2^32 - 1 motion 16, the last row, and
// not an index of 17.
TEST_F(KenBurnsTest, TheExtremeOutputsOfTheGenerator) {
    struct SCase {
        const char* what;
        uint32_t seed;
        int index;
        uint32_t r;
        const char* elements;
    };
    // Seeds whose stream reaches the extreme outputs early.
    const SCase cases[] = {
        {"r = 0", 39396, 77596, 0u,
         "float name=startx value=-0.125000; float name=starty value=0.125000; float name=startz value=0.000000; "
         "float name=endx value=0.000000; float name=endy value=0.000000; float name=endz value=0.250000"},
        {"r = 2^32 - 1", 30376, 36855, 0xFFFFFFFFu,
         "float name=startx value=0.000000; float name=starty value=0.000000; float name=startz value=0.000000; "
         "float name=endx value=0.000000; float name=endy value=0.125000; float name=endz value=0.250000"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 reference(c.seed);
        reference.discard(c.index);
        // Confirms that the seed and index really lead to the wanted output before the block is
        // judged by it. The call also moves the reference one output on, level with the generator
        // after its single draw.
        ASSERT_EQ(reference(), c.r);
        seekTo(c.seed, c.index);
        peru::P<CKenBurnsExtraParams> block = peru::makeObject<CKenBurnsExtraParams>();
        wxXmlNode parent(wxXML_ELEMENT_NODE, "plugin");
        block->writeXml(&parent);
        EXPECT_EQ(describeChildren(&parent), c.elements);
        // Exactly one output was drawn.
        EXPECT_EQ(m_pGenerator->next(), reference());
    }
}

TEST_F(KenBurnsTest, WritesInARowDrawSuccessiveOutputs) {
    for (uint32_t seed : {1u, 2024u, 77777u}) {
        SCOPED_TRACE(seed);
        m_pGenerator->seed(seed);
        std::mt19937 reference(seed);
        peru::P<CKenBurnsExtraParams> block = peru::makeObject<CKenBurnsExtraParams>();
        CElement parent("<plugin src='kenburns.so'><keep/></plugin>");
        // Left without the closing bracket, since each write adds six more elements behind the
        // earlier ones; the bracket is added just for the comparison.
        std::string want = "plugin src=kenburns.so [keep";
        for (int write = 0; write < 6; ++write) {
            // The product needs 64 bits. For r = 2^31 it is 8.5 times 2^32, and the shift leaves
            // motion 8.
            const int n = static_cast<int>((uint64_t(reference()) * 17) >> 32);
            block->writeXml(parent.get());
            want += "; " + expected(n);
            EXPECT_EQ(describe(parent.get()), want + "]") << write;
        }
    }
}

// Passes when the call returns without a crash; it makes no statement about the generator.
TEST_F(KenBurnsTest, ANullParentTakesNothing) {
    peru::P<CKenBurnsExtraParams> block = peru::makeObject<CKenBurnsExtraParams>();
    block->writeXml(nullptr);
}

}  // namespace
