// Disc estimates, the bitrate-to-size calculator and the conversion of foreign errors into
// the engine errors that the exports store.
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "dvd/Error.h"
#include "dvd/nav/NavErrors.h"
#include "engine/encode/BitrateToSize.h"
#include "engine/core/Context.h"
#include "engine/encode/DiscEstimates.h"
#include "engine/core/ForeignErrors.h"
#include "render3d/dx9/Error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace reelforge {
namespace {

// An unknown format gives a null name, which callers must expect. The menu length starts at 20
// seconds and grows by 20 for each begun pair of the count: 3 and 4 both give 60, and -1 counts as
// none.
TEST(DiscEstimatesTest, FormatNamesAndMenuMovieLength) {
    EXPECT_STREQ(getFormatString(0), "dvd");
    EXPECT_STREQ(getFormatString(1), "minidvd");
    EXPECT_EQ(getFormatString(2), nullptr);
    EXPECT_EQ(getFormatString(-1), nullptr);
    const std::pair<int32_t, double> cases[] = {{0, 20}, {1, 40}, {2, 40}, {3, 60}, {4, 60}, {5, 80}, {-1, 20}};
    for (auto [count, seconds] : cases) EXPECT_EQ(getMaxMenuMovieLength(count), seconds) << count;
}

TEST(DiscEstimatesTest, BytesNeededQualityAndTemporarySpace) {
    const double hour[] = {3600.0};
    // The lowest rates, 1000000 for video and 256000 for audio, make 157000 bytes a second. A
    // tenth on top gives 172700, and 3600 seconds of that are 621720000. The lowest rates are the
    // same for both formats, hence the same result for format 1.
    EXPECT_EQ(getMinBytesNeeded(0, hour, 1), 621720000);
    EXPECT_EQ(getMinBytesNeeded(1, hour, 1), 621720000);
    EXPECT_EQ(getMinBytesNeeded(0, hour, 0), 0);
    // With a count of zero or less the array is not read, so it may be null.
    EXPECT_EQ(getMinBytesNeeded(0, nullptr, -3), 0);

    const double twoHours[] = {3000.0, 4200.0, 99.0};  // the count leaves the last one out
    // The two lengths add up to 7200 seconds. The result is a fraction between the extremes,
    // compared within a tolerance because it comes from floating-point division.
    EXPECT_NEAR(getQuality(0, twoHours, 2, 4700000000LL), 0.5927474, 1e-7);
    EXPECT_EQ(getTempSpaceBytesNeeded(0, twoHours, 2, 4700000000LL), 8972725860LL);
    // Room for more than the highest rates, and a format other than 1 planned as a DVD.
    const double minute[] = {60.0};
    // Quality stops at 1.0. A minute at the calculator's highest DVD rates, 6000000 and 384000,
    // needs about 52.7 million bytes with the added tenth, far below this capacity.
    EXPECT_EQ(getQuality(0, minute, 1, 4700000000LL), 1.0);
    EXPECT_EQ(getQuality(7, minute, 1, 4700000000LL), 1.0);
    EXPECT_EQ(getQuality(1, minute, 1, 1400000000LL), 1.0);
}

// Ten hours at the lowest rates need 6217200000 bytes and only 1000000 are offered. Both functions
// must refuse with the same error rather than return a figure.
TEST(DiscEstimatesTest, TooSmallACapacityIsError18) {
    const double hours[] = {36000.0};
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list.
    for (auto call : {+[](const double* d) { (void)getQuality(0, d, 1, 1000000LL); },
                      +[](const double* d) { (void)getTempSpaceBytesNeeded(0, d, 1, 1000000LL); }}) {
        try {
            call(hours);
            // Reached only if the call returned, which would otherwise let the test pass without
            // checking anything.
            ADD_FAILURE() << "no error";
        } catch (const CError& e) {
            EXPECT_EQ(e.getCode(), 18);
        }
    }
}

// The format sets the highest video rate, 6000000 or 3000000, and the length sets the size.
TEST(BitrateToSizeTest, LimitsAndSizes) {
    auto dvd = peru::makeObject<CBitrateToSize>(0, 100.0);
    auto mini = peru::makeObject<CBitrateToSize>(1, 200.0);
    EXPECT_EQ(dvd->getMinVideoBitrate(), 1000000);
    EXPECT_EQ(dvd->getMaxVideoBitrate(), 6000000);
    EXPECT_EQ(mini->getMaxVideoBitrate(), 3000000);
    const int32_t* audio = dvd->getAudioBitrates();
    EXPECT_EQ(audio[0], 256000);
    EXPECT_EQ(audio[1], 320000);
    EXPECT_EQ(audio[2], 384000);
    // A zero ends the list of audio rates, so a reader can stop there without knowing the count.
    EXPECT_EQ(audio[3], 0);
    EXPECT_EQ(dvd->getSize(0, 0), 0);
    // 1256000 bits a second are 157000 bytes; 100 seconds make 15700000, and a tenth on top gives
    // 17270000.
    EXPECT_EQ(dvd->getSize(1000000, 256000), 17270000);
    // Twice the time or twice the rates: twice the bytes.
    EXPECT_EQ(mini->getSize(1000000, 256000), 2 * dvd->getSize(1000000, 256000));
    EXPECT_EQ(dvd->getSize(2000000, 512000), 2 * dvd->getSize(1000000, 256000));
}

// Throws through the given function and converts what arrives, inside the handler where the
// exception is still current. It takes a plain function pointer, so only lambdas without captures
// can be passed.
CError convertThrown(void (*raise)(), bool as22 = false) {
    try {
        raise();
    } catch (...) {
        return toEngineError(std::current_exception(), as22);
    }
    // Reached only when the function did not throw.
    return CError();
}

TEST(ForeignErrorsTest, EachCaughtKindBecomesItsEngineError) {
    // The flag is handed to the conversion; the codes and the start of the text are what must come
    // out of it.
    struct SCase {
        const char* name;
        void (*raise)();
        bool as22;
        int32_t code, addCode;
        const char* whatStart;
    };
    // Each foreign kind maps to one engine code, and a code of its own moves to the additional
    // code: the DVD error 29 becomes 32 with 29, the system error 2 becomes 9 with 2. The flag
    // changes only the unavailable device, from 19 to 22. Exceptions that carry no number, such as
    // bad_alloc or a thrown int, leave the additional code at 0.
    const SCase cases[] = {
        {"engine", [] { throw CError(18, 0, static_cast<const char*>(nullptr)); }, false, 18, 0, ""},
        {"user abort", [] { throw dms::CUserAbortError(); }, false, 8, 0, ""},
        {"tokenizer", [] { throw dms::CDVDTokenizerException(12, "bad token", 1, 2); }, false, 10, 12,
         "dms_CDVDTokenizerException - bad token"},
        {"compiler", [] { throw dms::CDVDVMCompilerException(15, "no such label", {}); }, false, 10, 15,
         "dms_CDVDVMCompilerException - no such label"},
        {"other dvd", [] { throw dms::CError(29, dms::asciiToU16("packets")); }, false, 32, 29, "packets"},
        {"os", [] { throw m3d::COSError(2); }, false, 9, 2, ""},
        {"d3d", [] { throw m3d::dx9::CError(m3d::dx9::kResultFail, "compiler said no"); }, false, 19,
         m3d::dx9::kResultFail, ""},
        {"d3d unavailable", [] { throw m3d::dx9::CError(m3d::dx9::kResultNotAvailable); }, false, 19,
         m3d::dx9::kResultNotAvailable, ""},
        {"d3d unavailable as 22", [] { throw m3d::dx9::CError(m3d::dx9::kResultNotAvailable); }, true, 22,
         m3d::dx9::kResultNotAvailable, ""},
        {"memory", [] { throw std::bad_alloc(); }, false, 34, 0, ""},
        {"base library", [] { throw peru::CError(peru::String("broken base")); }, false, 33, 0, "broken base"},
        {"standard", [] { throw std::runtime_error("standard trouble"); }, false, 32, 0, "standard trouble"},
        {"anything", [] { throw 5; }, false, 32, 0, "unknown exception"},
    };
    for (const SCase& c : cases) {
        const CError e = convertThrown(c.raise, c.as22);
        EXPECT_EQ(e.getCode(), c.code) << c.name;
        EXPECT_EQ(e.getAdditionalCode(), c.addCode) << c.name;
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix.
        EXPECT_EQ(std::string(e.getWhat()).rfind(c.whatStart, 0), 0u) << c.name << ": " << e.getWhat();
        EXPECT_NE(std::string(e.getXML()), "") << c.name;
    }
}

TEST(ForeignErrorsTest, Direct3DErrorsCarryTheDevicesWordsInTheirMessage) {
    const std::string text = "shader \"/a/b.psh\": variable \"glow\" is not set";
    // The text is written out again because a lambda that captured the string could not become a
    // function pointer.
    const CError named = convertThrown([] {
        throw m3d::dx9::CError(m3d::dx9::kResultFail, "shader \"/a/b.psh\": variable \"glow\" is not set");
    });
    EXPECT_EQ(named.getCode(), 19);
    EXPECT_EQ(std::string(named.getWhat()), "Direct3D Error. " + text);
    // getWhat puts the engine's own words before the message, while getString gives the message
    // alone.
    EXPECT_EQ(std::string(named.getString()), text);
    EXPECT_NE(std::string(named.getXML()).find("D3DError"), std::string::npos) << named.getXML();
    const CError bare = convertThrown([] { throw m3d::dx9::CError(m3d::dx9::kResultFail); });
    // With no message the text ends at the full stop, with no space left behind it.
    EXPECT_EQ(std::string(bare.getWhat()), "Direct3D Error.");
}

// A stream error has the engine code 7 to itself instead of the general 32 for DVD errors. Its own
// code 6 and its text are looked for as attributes in the XML.
TEST(ForeignErrorsTest, StreamErrorsCarryTheirCodeAndMessage) {
    const CError e = convertThrown([] { throw dms::CStreamError(6, dms::asciiToU16("disk full")); });
    EXPECT_EQ(e.getCode(), 7);
    const std::string xml = e.getXML();
    EXPECT_NE(xml.find("c:errordata"), std::string::npos) << xml;
    EXPECT_NE(xml.find("errorcode=\"6\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("message=\"disk full\""), std::string::npos) << xml;
}

TEST(ForeignErrorsTest, AWrongObjectIsTheBaseLibrarysCastError) {
    auto object = peru::makeObject<CBitrateToSize>(0, 1.0);
    // This lambda needs the object and so captures it, which convertThrown cannot take; it is
    // called on the spot instead.
    const CError e = [&] {
        try {
            (void)peru::cast<IReelforgeContext>(object.get());
        } catch (...) {
            return toEngineError(std::current_exception());
        }
        return CError();
    }();
    // The same code as any other error of the base library, so a failed cast is not told apart by
    // number.
    EXPECT_EQ(e.getCode(), 33);
    EXPECT_STRNE(e.getWhat(), "");
}

}  // namespace
}  // namespace reelforge
