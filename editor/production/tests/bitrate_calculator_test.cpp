// Frames, sizes, bit rates and the choice of the pair of qualities, over
// profiles read from small files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/log.h>

#include "appbase/tests/TestSupport.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/PictureDetail.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

using namespace med::profile;
using med::CBitrateCalculator;
using med::CBitrateCalculatorResult;

// The first profile's 16:9 aspect and first audio entry of a file holding
// one profile with those video qualities, aspect parameters and audio
// qualities.
struct SEntries {
    // The parsed file, held beside the two entries taken out of it so that the tree they come from
    // lasts as long as a test uses them.
    peru::P<IMediaFormats> root;
    peru::P<IVideoAspect> aspect;
    peru::P<IAudio> audio;
};

// Builds the smallest file the loader takes with one format, one profile, one 16:9 aspect and one
// audio entry. The aspect parameters go in front of the qualities, as direct children of the
// aspect, while a quality's own parameters are nested in that quality's element by the caller.
SEntries entries(const std::string& videoQualities, const std::string& audioQualities,
                 const std::string& aspectParameters = "") {
    // The folder goes away when this function returns, so whatever the entries need must have been
    // read by then; the calculators built later work without the file.
    vltest::CTempFolder folder;
    const std::string path = folder / "profiles.xml";
    vltest::writeFile(path, "<mediaformats><format><profile><video><aspect type=\"16:9\">" + aspectParameters +
                                videoQualities + "</aspect></video><audio>" + audioQualities +
                                "</audio></profile></format></mediaformats>");
    SEntries out;
    out.root = loadMediaFormats(wxString::FromUTF8(path.c_str()));
    // This function returns a value, so a fatal assertion cannot be used here. A failed load is
    // recorded and the entries come back null, instead of the next line reading a format from
    // nothing.
    EXPECT_TRUE(out.root);
    if (!out.root) return out;
    peru::P<IProfile> profile = out.root->getFormat(0)->getProfile(0);
    out.aspect = profile->getVideo(0)->getAspect169();
    out.audio = profile->getAudio(0);
    return out;
}

// One parameter element, with the value as text so that a test writes the number exactly as a
// profile file would. The result is joined to others and placed either in a quality or in the
// aspect, which decides whom it applies to.
std::string param(const char* name, const char* value) {
    return std::string("<param name=\"") + name + "\" value=\"" + value + "\"/>";
}

// The rate is a fraction, frames over seconds, and the count is duration * frames / seconds cut
// down to a whole number. 60 s at 2997/100 are 1798.2 and give 1798; 0.99 s at 25/1 are 24.75 and
// give 24. A zero in the seconds must give 0 frames rather than a division by zero.
TEST(BitrateCalculatorTest, FramesAreTheDurationAtTheRateTruncated) {
    struct SCase {
        double duration;
        int seconds, frames;
        int64_t expected;
    };
    const SCase cases[] = {
        {60, 1, 25, 1500}, {60, 100, 2997, 1798}, {10, 1, 25, 250}, {0.99, 1, 25, 24}, {3600, 100, 2997, 107892},
        {0, 1, 25, 0},     {60, 0, 25, 0},
    };
    // The entries are only needed to construct a calculator: the expected counts depend on the
    // duration and the rate, so one pair serves all the cases.
    SEntries e = entries("<quality width=\"2\" height=\"2\"/>", "<quality bitrate=\"128\"/>");
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s at " << c.frames << "/" << c.seconds);
        CBitrateCalculator calculator(e.aspect, e.audio, c.duration, c.seconds, c.frames);
        EXPECT_EQ(calculator.getFrameCount(), c.expected);
    }
}

// Sizes are in MB of 1048576 bytes and rates in kbit/s of 1024 bits, so one MB is 8192 kbit. An
// hour at 128 kbit/s takes 128 * 3600 / 8192 = 56.25 MB.
TEST(BitrateCalculatorTest, AudioSizeAndTheVideoBitRateThatIsLeft) {
    SEntries e = entries("<quality width=\"720\" height=\"576\"/>",
                         "<quality bitrate=\"192\"/><quality bitrate=\"128\" quality=\"0.5\"/>");
    CBitrateCalculator calculator(e.aspect, e.audio, 3600, 1, 25);
    // The lowest audio quality counts.
    EXPECT_EQ(calculator.getAudioSize(), 56.25);
    // Without an overheadperframe parameter the overhead is exactly zero, not the negative answer
    // that a missing video parameter leads to. The rates below can therefore be worked out from
    // the target and the sound alone.
    EXPECT_EQ(calculator.getOverheadSize(), 0.0);
    // 700 MB less 56.25 MB of sound leave 643.75 MB; times 8192 over 3600 s that is 1464.9, cut
    // down to 1464.
    EXPECT_EQ(calculator.getVideoBitrate(700, e.aspect->getQuality(0).get(), e.audio->getQuality(1).get()), 1464);
    // Audio alone beyond the target leaves a negative rate and no bits per pixel.
    EXPECT_LT(calculator.getVideoBitrate(50, e.aspect->getQuality(0).get(), e.audio->getQuality(1).get()), 0);
    // With a target of 50 MB the sound is 6.25 MB too large. The rate keeps its sign, so a caller
    // can see the shortage, while the bits per pixel stop at zero.
    EXPECT_EQ(calculator.getBitsPerPixel(50, e.aspect->getQuality(0).get(), e.audio->getQuality(1).get()), 0.0);
}

// The maximum is worked out from the first video quality with its maxbpp, the minimum from the
// last one with its minbpp. Each parameter is given on just one of the two, so reading it from the
// wrong end of the list would not produce the expected size.
TEST(BitrateCalculatorTest, SizesFollowTheFirstAndLastQualitiesAndTheOverhead) {
    SEntries e = entries("<quality width=\"1024\" height=\"576\">" + param("maxbpp", "0.25") +
                             "</quality><quality width=\"512\" height=\"288\">" + param("minbpp", "0.5") + "</quality>",
                         "<quality bitrate=\"192\"/><quality bitrate=\"64\"/>", param("overheadperframe", "0.001"));
    CBitrateCalculator calculator(e.aspect, e.audio, 60, 1, 25);
    // Width * height * bits per pixel * frames, divided by the 8388608 bits of one MB. Here that
    // is 110592000 / 8388608, about 13.18 MB for the 1500 frames of a minute.
    const double minVideo = 512.0 * 288 * 0.5 * 1500 / 8388608;
    // The last audio quality, 64 kbit/s, counts for the minimum: 64 * 60 / 8192 = 0.46875 MB.
    const double audio = 64.0 * 60 / 8192;
    EXPECT_DOUBLE_EQ(calculator.getMinVideoSize(), minVideo);
    EXPECT_DOUBLE_EQ(calculator.getMaximumSize(), 1024.0 * 576 * 0.25 * 1500 / 8388608);
    EXPECT_DOUBLE_EQ(calculator.getAudioSize(), audio);
    // The parameter is in MB per frame: 0.001 * 1500 frames = 1.5 MB.
    EXPECT_DOUBLE_EQ(calculator.getOverheadSize(), 1.5);
    // The overhead is part of the minimum size, so the total is about 15.15 MB. A target has to
    // cover sound, picture and container together.
    EXPECT_DOUBLE_EQ(calculator.getMinimumSize(), audio + minVideo + 1.5);
    // The inverse of the size formula, with the qualities passed in and not the lowest ones: 20 MB
    // less 1.5 MB overhead and 1.40625 MB for 192 kbit/s of sound leave 17.09375 MB, or about
    // 0.648 bits for each pixel of 512 x 288 over 1500 frames.
    EXPECT_DOUBLE_EQ(calculator.getBitsPerPixel(20, e.aspect->getQuality(1).get(), e.audio->getQuality(0).get()),
                     (20 - 1.5 - 192.0 * 60 / 8192) * 8388608 / (1500.0 * 512 * 288));
}

// A negative size stands for "cannot be told". Empty quality lists and a null aspect give exactly
// -1, whereas a quality that lacks its parameter is only expected to give something below zero.
// Callers therefore have to test the sign and not compare with -1.
TEST(BitrateCalculatorTest, EntriesWithoutQualitiesAndMissingParametersGiveNegativeSizes) {
    SEntries empty = entries("", "");
    CBitrateCalculator calculator(empty.aspect, empty.audio, 60, 1, 25);
    EXPECT_EQ(calculator.getMinVideoSize(), -1.0);
    EXPECT_EQ(calculator.getMaximumSize(), -1.0);
    EXPECT_EQ(calculator.getAudioSize(), -1.0);
    // No pair can be chosen from two empty lists, so even a target as large as 1000 MB is answered
    // with null.
    EXPECT_EQ(calculator.calculate(1000, empty.aspect, empty.audio), nullptr);

    // Both lists have an entry here, but the video quality has neither minbpp nor maxbpp.
    SEntries bare = entries("<quality width=\"640\" height=\"360\"/>", "<quality bitrate=\"128\"/>");
    CBitrateCalculator withoutParameters(bare.aspect, bare.audio, 60, 1, 25);
    EXPECT_LT(withoutParameters.getMinVideoSize(), 0.0);
    EXPECT_LT(withoutParameters.getMaximumSize(), 0.0);
    // No aspect at all (the profile lacks the project's ratio).
    CBitrateCalculator withoutAspect(nullptr, bare.audio, 60, 1, 25);
    // A null aspect is a valid argument, to the constructor as well as to calculate. The overhead,
    // which is read from the aspect's parameters, falls back to zero and not to -1.
    EXPECT_EQ(withoutAspect.getMinVideoSize(), -1.0);
    EXPECT_EQ(withoutAspect.getOverheadSize(), 0.0);
    EXPECT_EQ(withoutAspect.calculate(1000, nullptr, bare.audio), nullptr);
}

// The rate is a size divided by the duration, so zero and negative durations must be caught before
// the division. The rate is then 0 and calculate gives null, although a target of 100 MB would be
// plenty for the tiny picture.
TEST(BitrateCalculatorTest, AMovieWithoutLengthHasNoBitRateAndNoResult) {
    SEntries e = entries("<quality width=\"100\" height=\"100\"/>", "<quality bitrate=\"8\"/>");
    for (double duration : {0.0, -5.0}) {
        SCOPED_TRACE(duration);
        CBitrateCalculator calculator(e.aspect, e.audio, duration, 1, 25);
        EXPECT_EQ(calculator.getVideoBitrate(100, e.aspect->getQuality(0).get(), e.audio->getQuality(0).get()), 0);
        EXPECT_EQ(calculator.calculate(100, e.aspect, e.audio), nullptr);
    }
}

// Every case over 10 s of PAL (250 frames); sizes by hand: a 100 x 100
// picture at 1 bit per pixel over 250 frames takes 0.298 MB, 800 kbit/s of
// audio 0.977 MB and 8 kbit/s 0.00977 MB.
TEST(BitrateCalculatorTest, CalculateChoosesThePairAndTheQuality) {
    // minbppcalculation is the bits per pixel a video quality asks for before calculate is content
    // with it. At 1.0 the best picture needs 100 * 100 * 1 * 250 bits, 0.298 MB, which together
    // with 0.977 MB of sound misses a target of 1 MB.
    const std::string wants1 = param("minbppcalculation", "1.0");
    const std::string bestVideo = "<quality width=\"100\" height=\"100\" quality=\"1.0\">" + wants1 + "</quality>";
    // This quality has no minbppcalculation, so once the video list has been stepped to it the
    // pair is taken whatever rate is left for it.
    const std::string lowVideo = "<quality width=\"50\" height=\"50\" quality=\"0.6\"/>";
    // 800 kbit/s take nearly the whole 1 MB: (1 - 0.9765625) * 8192 / 10 leaves 19.2 kbit/s for
    // the picture, the 19 that several cases expect. With 8 kbit/s of sound 811 are left.
    const std::string bigAudio = "<quality bitrate=\"800\" quality=\"1.0\"/>";
    // With a minimum of 0.5 and a wish of 2.0 bits per pixel, the quality falls in a straight line
    // from 0.9 at the wish to 0 at the minimum. At 0.3 MB there are 0.97386496 bits per pixel, and
    // (0.97386496 - 0.5) / 1.5 * 0.9 = 0.284318976.
    const std::string shrinking = "<quality width=\"100\" height=\"100\" quality=\"0.9\">" + param("minbpp", "0.5") +
                                  param("minbppcalculation", "2.0") + "</quality>";
    const std::string smallAudio = "<quality bitrate=\"8\" quality=\"1.0\"/>";
    struct SCase {
        // Shown by the trace when a case fails; the numbers in brackets are the losses of quality
        // that the step would cost in the audio and in the video list.
        const char* what;
        std::string video, audio, aspectParameters;
        double target;  // MB; NaN for the minimum size itself
        double belowMinimum;  // subtracted from the minimum size when the target is NaN
        // False where calculate has to answer null; the fields after it are then not looked at.
        bool answered;
        // The picture width tells which video quality was chosen, since the two in a list differ
        // in it. The video bit rate is cut down to a whole number of kbit/s.
        int width, audioBitrate, videoBitrate;
        // What the result reports for the pair: 1.0 with 0.8 is expected as 0.8, and a pair that
        // misses its wish is shrunk further.
        double quality;
    };
    // NaN marks the targets that can only be worked out once the case's calculator exists, because
    // they follow its own minimum size.
    const double atMinimum = std::nan("");
    // calculate starts with the first entry of both lists and, while the pair misses its wish,
    // steps the list whose next quality loses less; a tie goes to the video list. A list at its
    // end must not take part, which the drops to -1.5 check: a loss of 2.5 is still the only step.
    // With no step left the quality shrinks: 196608 bits over 2500000 pixels are 0.0786432, and
    // (0.0786432 + 1) / (1 + 1) = 0.5393216, so a missing minbpp enters as -1.
    const std::vector<SCase> cases = {
        {"a short first pair steps the audio list first (0.2 against 0.4)", bestVideo + lowVideo,
         bigAudio + "<quality bitrate=\"8\" quality=\"0.8\"/>", "", 1.0, 0, true, 100, 8, 811, 0.8},
        {"equal next qualities step the video list", bestVideo + lowVideo,
         bigAudio + "<quality bitrate=\"8\" quality=\"0.6\"/>", "", 1.0, 0, true, 50, 800, 19, 0.6},
        {"a best video quality without minbppcalculation takes the best audio",
         "<quality width=\"100\" height=\"100\" quality=\"1.0\"/>" + lowVideo,
         bigAudio + "<quality bitrate=\"8\" quality=\"0.8\"/>", "", 1.0, 0, true, 100, 800, 19, 1.0},
        {"the last pair short shrinks the quality", shrinking, smallAudio, "", 0.3, 0, true, 100, 8, 237,
         0.284318976},
        {"the shrinking counts the overhead", shrinking, smallAudio, param("overheadperframe", "0.0001"), 0.3, 0,
         true, 100, 8, 217, 0.23398732799999994},
        {"a target equal to the minimum size is accepted", shrinking, smallAudio, "", atMinimum, 0, true, 100, 8,
         122, 0.0},
        {"a target just below the minimum size is not", shrinking, smallAudio, "", atMinimum, 1e-9, false, 0, 0, 0, 0.0},
        {"an exhausted audio list is not stepped", bestVideo + "<quality width=\"50\" height=\"50\" quality=\"-1.5\"/>",
         bigAudio, "", 1.0, 0, true, 50, 800, 19, -1.5},
        {"an exhausted video list is not stepped", bestVideo, bigAudio + "<quality bitrate=\"8\" quality=\"-1.5\"/>",
         "", 1.0, 0, true, 100, 8, 811, -1.5},
        {"neither list can step: the current pair", bestVideo, bigAudio, "", 1.0, 0, true, 100, 800, 19, 0.5393216},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SEntries e = entries(c.video, c.audio, c.aspectParameters);
        CBitrateCalculator calculator(e.aspect, e.audio, 10, 1, 25);
        // Taking the minimum from the same calculator makes the boundary exact to the last bit. A
        // written number could fall on either side of it, and 1e-9 MB below must already be
        // refused.
        const double target = std::isnan(c.target) ? calculator.getMinimumSize() - c.belowMinimum : c.target;
        peru::P<CBitrateCalculatorResult> result = calculator.calculate(target, e.aspect, e.audio);
        if (!c.answered) {
            EXPECT_FALSE(result);
            // The checks below read the result, so a case that expects null ends here.
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getVideoQuality()->getWidth(), c.width);
        EXPECT_EQ(result->getAudioBitrate(), c.audioBitrate);
        // The rate is reported twice, as a number of the result and through the chosen audio
        // quality; both have to name the same entry.
        EXPECT_EQ(result->getAudioQuality()->getBitrate(), c.audioBitrate);
        EXPECT_EQ(result->getVideoBitrate(), c.videoBitrate);
        EXPECT_NEAR(result->getQuality(), c.quality, 1e-12);
    }
}

// What the encoders make of a target: the video rate calculate gives (670
// kbit/s of 1024 bits for 1 MB over 10 s here), held between the produced
// bounds, the sound in kilobits of 1000 bits, and the container's share and
// bytes per frame.
TEST(BitrateCalculatorTest, TheProducedSizeFollowsWhatTheEncodersMake) {
    // minbpp is small enough for 1 MB to be accepted: 0.003 MB of picture, 0.156 MB of sound and
    // 0.025 MB of overhead. There is no minbppcalculation, so the one pair is taken as it is and
    // the cases differ only in the produced bounds.
    const std::string quality = "<quality width=\"100\" height=\"100\" quality=\"1.0\">" + param("minbpp", "0.01") +
                                param("maxbpp", "5") + "</quality>";
    // The byte counts are for the whole 10 s: 670 kbit/s * 1024 * 10 / 8 = 857600 for the picture,
    // 128 * 1000 * 10 / 8 = 160000 for the sound. A bound of 1 bit per pixel is 100 * 100 * 250 /
    // 8 = 312500. The bounds for moving pictures and clips come with a factor of 3.2 at this
    // width, so 0.5 bits per pixel give 500000 and not 156250. Each part of the time takes its
    // share of the smaller of bound and rate.
    const struct {
        const char* name;
        std::string parameters;
        // Both in MB of 1048576 bytes. The produced size is -1 when the target is below the
        // minimum size, as with 0.1 against about 0.184 MB.
        double target, produced;
        // In order: the share of the time held still, the share in transitions between still
        // pictures, the detail of still pictures, the detail of moving ones, and the share of
        // clips. Left out, they are all zero, which bounds nothing by detail.
        med::SStillTime still = {};
    } cases[] = {
        {"the rate asked for", "", 1.0, (857600.0 + 160000.0) / 1048576},
        {"half of it held still, no more bits there than still pictures take", param("producedstillbpp", "2.0"), 1.0,
         (857600.0 / 2 + 625000.0 / 2 + 160000.0) / 1048576, {0.5, 0.0}},
        {"a quarter in transitions between still pictures, bound apart from the held half",
         param("producedstillbpp", "1.0") + param("producedtransitionbpp", "2.0"), 1.0,
         (857600.0 / 4 + 312500.0 / 2 + 625000.0 / 4 + 160000.0) / 1048576, {0.5, 0.25}},
        {"transitions without a bound of their own take the rate", param("producedstillbpp", "1.0"), 1.0,
         (857600.0 / 2 + 312500.0 / 2 + 160000.0) / 1048576, {0.5, 0.5}},
        {"detailed pictures, of 3.2 bits per pixel (four times smooth ones' 0.8), take four times the bound",
         param("producedstillbpp", "0.5"), 1.0, (857600.0 / 2 + 625000.0 / 2 + 160000.0) / 1048576, {0.5, 0.0, 3.2}},
        {"smooth pictures, of up to 0.8 bits per pixel, take the bound", param("producedstillbpp", "2.0"), 1.0,
         (857600.0 / 2 + 625000.0 / 2 + 160000.0) / 1048576, {0.5, 0.0, 0.3}},
        {"very detailed pictures no more than the rate", param("producedstillbpp", "0.5"), 1.0,
         (857600.0 + 160000.0) / 1048576, {0.5, 0.0, 20.0}},
        {"all of it still under a rate still pictures do not reach", param("producedstillbpp", "3.0"), 1.0,
         (857600.0 + 160000.0) / 1048576, {1.0, 0.0}},
        {"still, without a bound for still pictures", "", 1.0, (857600.0 + 160000.0) / 1048576, {1.0, 0.0}},
        {"no fewer bits than the coarsest quantiser", param("producedminbpp", "3.0"), 1.0,
         (937500.0 + 160000.0) / 1048576},
        // The movie is 100 pixels wide: 3.2 times narrower than 1024, its
        // pixels take 1.6 times the bits.
        {"smooth moving pictures no more bits than the finest quantiser gives", param("producedmaxbpp", "0.5"), 1.0,
         (500000.0 + 160000.0) / 1048576, {0.0, 0.0, 0.0, 0.3}},
        {"panned pictures of 0.8 bits per pixel, twice smooth ones' 0.4, twice as many",
         param("producedmaxbpp", "0.25"), 1.0, (500000.0 + 160000.0) / 1048576, {0.0, 0.0, 0.0, 0.8}},
        {"very detailed moving pictures no more than the rate", param("producedmaxbpp", "0.5"), 1.0,
         (857600.0 + 160000.0) / 1048576, {0.0, 0.0, 0.0, 8.0}},
        {"moving pictures of unknown detail, or clips, the rate", param("producedmaxbpp", "0.5"), 1.0,
         (857600.0 + 160000.0) / 1048576},
        {"the finest quantiser's bound over held pictures too",
         param("producedmaxbpp", "0.5") + param("producedstillbpp", "2.0"), 1.0,
         (500000.0 / 2 + 500000.0 / 2 + 160000.0) / 1048576, {0.5, 0.0, 0.5, 0.3}},
        {"the coarsest quantiser's floor above the finest's bound", param("producedmaxbpp", "0.5") +
         param("producedminbpp", "2.0"), 1.0, (625000.0 + 160000.0) / 1048576, {0.0, 0.0, 0.0, 0.3}},
        // Three quarters held at 1 bit per pixel leave bits for the clips.
        {"clips up to twice the rate where the pictures leave bits", param("producedstillbpp", "1.0"), 1.0,
         (312500.0 * 3 / 4 + 2 * 857600.0 / 4 + 160000.0) / 1048576, {0.75, 0.0, 0.0, 0.0, 0.25}},
        {"clips and pictures together no more than the rate", param("producedstillbpp", "1.0"), 1.0,
         (857600.0 + 160000.0) / 1048576, {0.5, 0.0, 0.0, 0.0, 0.5}},
        {"clips no more than the finest quantiser gives them", param("producedstillbpp", "1.0") +
         param("producedclipbpp", "0.5"), 1.0, (312500.0 * 3 / 4 + 500000.0 / 4 + 160000.0) / 1048576,
         {0.75, 0.0, 0.0, 0.0, 0.25}},
        {"panned photos and clips each at their bound",
         param("producedmaxbpp", "0.25") + param("producedclipbpp", "0.5"), 1.0,
         (250000.0 / 2 + 500000.0 / 2 + 160000.0) / 1048576, {0.0, 0.0, 0.0, 0.3, 0.5}},
        {"the container's share and bytes per frame",
         param("producedoverhead", "0.1") + param("producedbytesperframe", "40"), 1.0,
         ((857600.0 + 160000.0) * 1.1 + 250 * 40) / 1048576},
        {"below the minimum size", "", 0.1, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overhead of 0.0001 MB per frame lowers the rate asked for, (1 - 0.15625 - 0.025) *
        // 819.2 = 670.7, but it is not added to the produced size. Only the produced parameters
        // describe what the container really takes.
        SEntries e = entries(quality, "<quality bitrate=\"128\" quality=\"1.0\"/>",
                             param("overheadperframe", "0.0001") + c.parameters);
        CBitrateCalculator calculator(e.aspect, e.audio, 10.0, 1, 25);
        // The still time has to be set before the produced size is asked for; the sizes and rates
        // of the other tests do without it.
        calculator.setStillTime(c.still);
        EXPECT_NEAR(calculator.getProducedSize(c.target), c.produced, 1e-9);
    }
}

}  // namespace

// Photos of 1600 x 1200 pixels drawn by FFmpeg the same on every run: a
// smooth sky; the sky with fine grain; coarse grain and sharp edges; the sky
// in 320 x 240 pixels; a PNG file. Made once.
class PictureFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since drawing the pictures is slow and the
    // tests only read them. The noise has no temporal flag and the input has no randomness, so
    // thresholds on the measured detail stay valid from run to run.
    static void SetUpTestSuite() {
        const std::string sky = "color=s=1600x1200,format=rgb24,geq=r='70+50*Y/H+25*sin(X/170)':"
                                "g='120+70*Y/H+20*cos((X+Y)/400)':b='210-40*Y/H+15*cos(X/230)'";
        // At this log level ffmpeg prints nothing unless something goes wrong, so the expected
        // output is empty. The commands are chained because later pictures are made from earlier
        // ones. The nearest-neighbour enlargement turns 400 x 300 noise into blocks of 4 x 4
        // pixels, grain too coarse to vanish when the picture is reduced.
        ASSERT_EQ(peru_test::commandOutput(
                      "cd '" + s_folder.path() + "' && "
                      "ffmpeg -v error -y -f lavfi -i \"" + sky + "\" -frames:v 1 -q:v 2 smooth.jpg && "
                      "ffmpeg -v error -y -f lavfi -i \"" + sky + ",noise=alls=24:allf=u\" -frames:v 1 -q:v 2 grainy.jpg && "
                      "ffmpeg -v error -y -f lavfi -i 'testsrc2=s=400x300,noise=alls=40:allf=u,"
                      "scale=1600:1200:flags=neighbor' -frames:v 1 -q:v 2 detailed.jpg && "
                      "ffmpeg -v error -y -i smooth.jpg -vf scale=320:240 -q:v 2 small.jpg && "
                      "ffmpeg -v error -y -i grainy.jpg p.png 2>&1"),
                  "");
    }
    static std::string file(const char* name) { return s_folder / name; }
    // The job refers to pictures by URI, while pictureDetail takes the path; both have to lead to
    // the same file for the expected details to match.
    static std::string uri(const char* name) { return "file://" + file(name); }

    static inline vltest::CTempFolder s_folder;
};

// The detail a movie keeps of a photo: fine grain the reduction to the
// movie's size smooths away counts no more than the smooth picture under it,
// though its file takes many times the bits; coarse grain and sharp edges
// count.
TEST_F(PictureFiles, ThePicturesDetailIsWhatTheMovieKeepsOfIt) {
    const double smooth = med::pictureDetail(file("smooth.jpg"));
    EXPECT_GT(smooth, 0.0);
    EXPECT_LT(smooth, 0.4);
    // Shows that the file size alone would mislead: the grainy file takes over five times the bits
    // of the smooth one, yet the detail measured below stays under 0.8.
    EXPECT_GT(med::jpegBitsPerPixel(file("grainy.jpg")), 5 * med::jpegBitsPerPixel(file("smooth.jpg")));
    EXPECT_LT(med::pictureDetail(file("grainy.jpg")), 0.8);
    EXPECT_GT(med::pictureDetail(file("detailed.jpg")), 1.2);
    // A picture smaller than the movie is measured at its own size.
    EXPECT_GT(med::pictureDetail(file("small.jpg")), 0.0);
    EXPECT_LT(med::pictureDetail(file("small.jpg")), 0.8);
    for (const char* name : {"p.png", "none.jpg"}) {
        SCOPED_TRACE(name);
        // Zero means that the detail is unknown, for a file of another format as well as for one
        // that does not exist. It is no error, and stillTimeOfJob leaves such pictures out of its
        // average.
        EXPECT_EQ(med::pictureDetail(file(name)), 0.0);
    }
}

// The still time of jobs as the time line writes them: 12 s long, pictures
// with the picture filter or pan and zoom and clips, transitions, fades and
// titles over them; the detail of the still pictures and of the panned ones.
TEST_F(PictureFiles, TheStillTimeIsTheTimeOnlyStillPicturesCover) {
    const std::string smooth = uri("smooth.jpg"), grainy = uri("grainy.jpg"), detailed = uri("detailed.jpg");
    // The expected values are built from the measured details rather than from fixed numbers, so
    // this test checks the weighting and not the measuring.
    const double smoothBits = med::pictureDetail(file("smooth.jpg"));
    const double grainyBits = med::pictureDetail(file("grainy.jpg"));
    const double detailedBits = med::pictureDetail(file("detailed.jpg"));
    const std::string png = uri("p.png");
    // A track of the main line holding an unmoved picture. The duration stands on the track and on
    // its filter, as in a written job.
    const auto picture = [](int start, int length, const std::string& uri) {
        return "<track index=\"-1\" start=\"" + std::to_string(start) + "\" duration=\"" + std::to_string(length) +
               "\"><filter src=\"file:///data/animations/picture.m3danim\" duration=\"" + std::to_string(length) +
               "\"><uri name=\"first\" value=\"" + uri + "\"/></filter></track>";
    };
    // A pan and zoom track. Only endz varies: with "0" start and end are the same and the picture
    // counts as held. Without a URI there is no picture whose detail could be measured.
    const auto panned = [](int start, int length, const char* endz, const std::string& uri = "") {
        return "<track index=\"-1\" start=\"" + std::to_string(start) + "\" duration=\"" + std::to_string(length) +
               "\"><filter src=\"file:///data/animations/kenburns.m3danim\"><float name=\"startx\" value=\"0\"/>"
               "<float name=\"starty\" value=\"0\"/><float name=\"startz\" value=\"0\"/><float name=\"endx\" "
               "value=\"0\"/><float name=\"endy\" value=\"0\"/><float name=\"endz\" value=\"" +
               std::string(endz) + "\"/>" + (uri.empty() ? "" : "<uri name=\"first\" value=\"" + uri + "\"/>") +
               "</filter></track>";
    };
    // The index says what lies over the pictures: 0 is a crossfade, 100 a fade and 10000000 a
    // title. The filter's name is the same for all of them, so the cases tell them apart by the
    // index alone.
    const auto overlay = [](int index, int start, int length) {
        return "<track index=\"" + std::to_string(index) + "\" start=\"" + std::to_string(start) +
               "\" duration=\"" + std::to_string(length) + "\"><filter duration=\"" + std::to_string(length) +
               "\" src=\"file:///data/animations/crossfade.m3danim\"/></track>";
    };
    // One second long, so it has to start where the next picture starts and the one before must
    // run a second longer.
    const auto crossfade = [&](int start) { return overlay(0, start, 1); };
    const auto clip = [](int start, int length) {
        return "<track index=\"-1\" start=\"" + std::to_string(start) + "\" duration=\"" + std::to_string(length) +
               "\"><video src=\"file:///c.mp4\" starttime=\"0\" duration=\"" + std::to_string(length) +
               "\"/></track>";
    };
    const auto job = [](const std::string& tracks) {
        return "<infile><videotracklist id=\"movietrack0\" duration=\"12.000000\">" + tracks +
               "</videotracklist></infile>";
    };
    // There is no such picture, so its detail is unknown and the expected detail is 0.
    const std::string p = "file:///p.jpg";
    // A show of 24 pictures, 1 s each: 12 smooth ones, then 12 detailed.
    std::string many;
    // Smooth and detailed pictures are kept in two halves on purpose. Measuring just the first
    // dozen would give the smooth detail; a dozen spread over the 24 gives the mean of the two.
    for (int i = 0; i < 24; ++i) many += picture(i, 1, i < 12 ? smooth : detailed);
    // The shares are of the 12 s of the list. Two crossfades of 1 s leave 10 / 12 held. A
    // crossfade into a moving picture or a clip belongs to neither still share: 6 s held of a
    // picture lasting 7. The clip's share does include its crossfade, 6 / 12. A picture of unknown
    // detail is left out of the average instead of lowering it.
    const struct {
        const char* name;
        std::string job;
        double held, transitions, detail, movingDetail = 0.0, clips = 0.0;
    } cases[] = {
        {"still pictures end to end", job(picture(0, 6, p) + picture(6, 6, p)), 1.0, 0.0, 0.0},
        {"crossfaded still pictures",
         job(picture(0, 4, p) + picture(3, 4, p) + picture(6, 6, p) + crossfade(3) + crossfade(6)), 10.0 / 12,
         2.0 / 12, 0.0},
        {"a fade in and out over a still picture", job(picture(0, 12, p) + overlay(100, 0, 2) + overlay(100, 10, 2)),
         8.0 / 12, 4.0 / 12, 0.0},
        {"a title over a still picture", job(picture(0, 12, p) + overlay(10000000, 2, 8)), 1.0, 0.0, 0.0},
        {"a still picture crossfaded into pan and zoom",
         job(picture(0, 7, p) + panned(6, 6, "0.25") + crossfade(6)), 0.5, 0.0, 0.0},
        {"pan and zoom", job(panned(0, 12, "0.25")), 0.0, 0.0, 0.0},
        {"pan and zoom that starts where it ends", job(panned(0, 12, "0")), 1.0, 0.0, 0.0},
        {"a clip after a picture", job(picture(0, 9, p) + clip(9, 3)), 0.75, 0.0, 0.0, 0.0, 0.25},
        {"a picture crossfaded into a clip", job(picture(0, 7, p) + clip(6, 6) + crossfade(6)), 0.5, 0.0, 0.0, 0.0,
         0.5},
        {"detailed and smooth photos, weighted by time", job(picture(0, 4, detailed) + picture(4, 8, smooth)), 1.0,
         0.0, (4 * detailedBits + 8 * smoothBits) / 12},
        {"grain the movie does not keep", job(picture(0, 12, grainy)), 1.0, 0.0, grainyBits},
        {"a picture that is no JPEG", job(picture(0, 6, png) + picture(6, 6, smooth)), 1.0, 0.0, smoothBits},
        {"panned pictures apart from still ones",
         job(picture(0, 7, smooth) + panned(6, 6, "0.25", detailed) + crossfade(6)), 0.5, 0.0, smoothBits,
         detailedBits},
        {"a dozen pictures of many, spread over the show", job(many), 1.0, 0.0, (smoothBits + detailedBits) / 2},
        {"no video track list", "<infile><audiotracklist duration=\"12\"/></infile>", 0.0, 0.0, 0.0},
        {"no job", "", 0.0, 0.0, 0.0},
        {"a broken job", "<infile><videotracklist duration=\"12\"><track", 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Jobs that are empty, cut off or without a video list must come back with all shares at
        // zero, which the produced size then treats as a movie of moving pictures.
        const med::SStillTime still = med::stillTimeOfJob(wxString::FromUTF8(c.job));
        EXPECT_NEAR(still.held, c.held, 1e-9);
        EXPECT_NEAR(still.transitions, c.transitions, 1e-9);
        EXPECT_NEAR(still.detail, c.detail, 1e-9);
        EXPECT_NEAR(still.movingDetail, c.movingDetail, 1e-9);
        EXPECT_NEAR(still.clips, c.clips, 1e-9);
    }
}
