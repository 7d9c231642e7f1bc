// The media profiles file: the loader gives a tree, null or the number parser's error,
// whatever the bytes; every entry of a tree is then read and run through the bitrate
// calculator at a few lengths and frame rates.
#include <exception>

#include <wx/log.h>
#include <wx/mstream.h>

#include "base/object/Error.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/profile/MediaFormats.h"
#include "WxFuzzSupport.h"

namespace {

using namespace med::profile;

// Loads a tree of formats from the input and walks it down through profiles to the audio and video
// qualities, asking the root, formats, profiles and qualities for the same list of parameter
// names. Each video aspect found is paired with its profile's first audio and handed to the
// bitrate calculator. A CParseError, from loading or from the walk, ends the run at that point.
void readParameters(const peru::P<IMediaParameter>& parameters) {
    for (const char* name : {"minbpp", "maxbpp", "minbppcalculation", "overheadperframe", "bframes", "vbvsize", ""}) {
        parameters->getInt(name, 0);
        parameters->getDouble(name, 0.0);
        parameters->getString(name, nullptr);
    }
}

// Four durations by four rates make 16 calculators for an aspect, each tried with five targets, so
// 80 calculations in all.
void calculate(const peru::P<IVideoAspect>& aspect, const peru::P<IAudio>& audio) {
    // Two ordinary pairs, then a negative one and one with a zero, passed on as they are.
    static const int rates[][2] = {{1, 25}, {100, 2997}, {-1, -1}, {0, 25}};
    for (double duration : {0.0, 1.0, 60.0, 3600.0}) {
        for (const auto& rate : rates) {
            med::CBitrateCalculator calculator(aspect, audio, duration, rate[0], rate[1]);
            const double minimum = calculator.getMinimumSize(), maximum = calculator.getMaximumSize();
            calculator.getAudioSize();
            calculator.getOverheadSize();
            // The calculator's own bounds and their middle, then two fixed targets that may lie
            // outside them: bounds of 100 and 300 give 100, 200, 300, 0 and 4700.
            for (double target : {minimum, (minimum + maximum) / 2, maximum, 0.0, 4700.0}) {
                peru::P<med::CBitrateCalculatorResult> result = calculator.calculate(target, aspect, audio);
                // There may be no result for a target; the qualities of one that exists are fed
                // back with the same target.
                if (result) {
                    calculator.getVideoBitrate(target, result->getVideoQuality().get(), result->getAudioQuality().get());
                    calculator.getBitsPerPixel(target, result->getVideoQuality().get(), result->getAudioQuality().get());
                }
            }
        }
    }
}

void walk(const peru::P<IMediaFormats>& root) {
    readParameters(root->getParameters());
    for (int f = 0; f < root->getFormatCount(); ++f) {
        peru::P<IMediaFormat> format = root->getFormat(f);
        readParameters(format->getParameters());
        for (int p = 0; p < format->getProfileCount(); ++p) {
            peru::P<IProfile> profile = format->getProfile(p);
            readParameters(profile->getParameters());
            // Fetched without looking at the count, so a profile with no audio still has its
            // aspects calculated, with whatever this gives.
            peru::P<IAudio> firstAudio = profile->getAudio(0);
            for (int a = 0; a < profile->getAudioCount(); ++a) {
                peru::P<IAudio> audio = profile->getAudio(a);
                for (int q = 0; q < audio->getQualityCount(); ++q) readParameters(audio->getQuality(q)->getParameters());
            }
            for (int v = 0; v < profile->getVideoCount(); ++v) {
                peru::P<IVideo> video = profile->getVideo(v);
                for (const peru::P<IVideoAspect>& aspect : {video->getAspect169(), video->getAspect43()}) {
                    // A video may lack either aspect.
                    if (!aspect) continue;
                    for (int q = 0; q < aspect->getQualityCount(); ++q)
                        readParameters(aspect->getQuality(q)->getParameters());
                    calculate(aspect, firstAudio);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Silences wxWidgets' log messages until the function returns.
    wxLogNull quiet;
    wxMemoryInputStream in(data, size);
    try {
        peru::P<IMediaFormats> root = loadMediaFormats(in);
        if (root) walk(root);
    } catch (const peru::CParseError&) {
    }
    return 0;
}
