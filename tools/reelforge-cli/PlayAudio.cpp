// play-audio: plays an audio description or a media file through the wave output and
// reports the playing position on stderr.
//
//   reelforge-cli play-audio <audio.xml|file> [--seconds <s>] [--backend null|alsa]
//                 [--buffer <s>] [--volume <v>] [--read-ahead]
//
// The backend sets VISTALUME_AUDIO for this run; --read-ahead reads the sound one second
// ahead on a worker thread, as the preview does. Stops at the end of the sound or after
// the given seconds of playing position; prints a summary line on stdout.
#include "engine/audio/AudioRenderer.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"

#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli play-audio <audio.xml|file> [--seconds <s>] [--backend null|alsa]\n"
                 "       [--buffer <s>] [--volume <v>] [--read-ahead]\n");
    return 2;
}

}  // namespace

// Builds the sound of an audio description (".xml") or of a media file, at 44100 Hz.
peru::P<reelforge::IAudioExtractor> buildSound(const std::string& input, TiXmlDocument& document) {
    TiXmlElement* element;
    std::string folder;
    // The ending alone decides, in lower case: anything not called ".xml" is treated as a media
    // file.
    if (endsWith(input, ".xml")) {
        if (!reelforge::tryLoadDocumentFile(document, input) || !document.RootElement())
            throw reelforge::CError(5, 0, (input + ": " + document.ErrorDesc()).c_str());
        element = document.RootElement();
        folder = reelforge::getDirectoryPart(input);
    } else {
        TiXmlElement audio("audio");
        audio.SetAttribute("src", input);
        // TinyXML stores a copy, so element is fetched again from the document; the local audio is
        // gone at the end of this block.
        document.InsertEndChild(audio);
        element = document.RootElement();
    }
    // For a media file folder is still empty, and its path is used just as it was typed.
    if (!folder.empty()) reelforge::resolveRelativeSources(element, folder);
    auto clips = peru::makeObject<reelforge::CClipFactory>();
    auto factory = peru::makeObject<reelforge::CXMLAudioFactory>(clips.get(), clips.get(), "");
    if (const TiXmlElement* infile = element->FirstChildElement("infile")) {
        // Passed on before RemoveChild deletes the element, and taken out so that it is not built
        // as part of the sound.
        factory->setInfile(infile);
        element->RemoveChild(const_cast<TiXmlElement*>(infile));
    }
    peru::P<reelforge::IAudioExtractor> sound;
    factory->createFromXML(sound, nullptr, 44100, element);
    return sound;
}

// Accepts only the two names and answers false otherwise. The final 1 replaces a value already in
// the environment. It has to happen before the output is opened to affect this run.
bool chooseAudioBackend(const char* name) {
    if (std::strcmp(name, "null") != 0 && std::strcmp(name, "alsa") != 0) return false;
    ::setenv("VISTALUME_AUDIO", name, 1);
    return true;
}

// Handles one argument that the calling loop did not know. It moves i past a backend's value and
// sets input once; a second file name, an unknown option or "--backend" without a value answers
// false.
bool takeSoundArgument(int argc, char** argv, int& i, const char*& input) {
    if (std::strcmp(argv[i], "--backend") == 0 && i + 1 < argc) return chooseAudioBackend(argv[++i]);
    if (input || argv[i][0] == '-') return false;
    input = argv[i];
    return true;
}

int playAudio(int argc, char** argv) {
    const char* input = nullptr;
    // Negative means no limit; a given value must be above 0, which also rules out text that atof
    // reads as 0.
    double seconds = -1.0;
    double buffer = 1.0;
    double volume = 1.0;
    bool readAhead = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = std::atof(argv[++i]);
            if (seconds <= 0) return usage();
        } else if (std::strcmp(argv[i], "--buffer") == 0 && hasValue) {
            buffer = std::atof(argv[++i]);
            if (buffer < 0.01 || buffer > 10) return usage();
        } else if (std::strcmp(argv[i], "--volume") == 0 && hasValue) {
            volume = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--read-ahead") == 0) {
            readAhead = true;
        } else if (!takeSoundArgument(argc, argv, i, input)) {
            return usage();
        }
    }
    if (!input) return usage();

    try {
        // Lives in this scope rather than in buildSound, so the description's elements outlast the
        // sound made from them.
        TiXmlDocument document;
        peru::P<reelforge::IAudioExtractor> sound = buildSound(input, document);
        auto output = peru::makeObject<reelforge::CAudioRenderer>(sound.get(), readAhead);
        // Buffer length and volume are set before the device is opened.
        output->setBufferLength(buffer);
        output->setVolume(volume);
        output->open();
        const waveout::Format& format = output->getDeviceFormat();
        std::fprintf(stderr, "output %s: %u Hz, %u channels, %u bits\n", output->getOutputName(), format.sampleRate,
                     format.channels, format.bitsPerSample);
        double position = 0.0;
        // Below any real position, so the start at 0.000 is reported at once; after that a line
        // appears for each advance of at least 0.25 s.
        double reported = -1.0;
        double lastMove = 0.0;
        auto lastChange = std::chrono::steady_clock::now();
        for (;;) {
            output->fill();
            // Moves on only when the next buffer is free; advance answering false is the normal
            // end of the sound.
            if (output->isNextBufferFree() && !output->advance()) break;
            position = output->getPosition();
            if (position - reported >= 0.25) {
                std::fprintf(stderr, "position %.3f\n", position);
                reported = position;
            }
            if (seconds > 0 && position >= seconds) break;
            const auto now = std::chrono::steady_clock::now();
            // Each change of position restarts the 10 second limit, so a stalled output ends in an
            // error rather than an endless loop. The steady clock keeps this free from changes of
            // the system time.
            if (position != lastMove) {
                lastMove = position;
                lastChange = now;
            } else if (now - lastChange > std::chrono::seconds(10)) {
                throw reelforge::CError(24, 0, "the output stopped playing");
            }
            // Keeps the loop from spinning; the pause is no longer than the shortest buffer that
            // --buffer allows.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Read again because the break after advance leaves the loop before position is refreshed
        // in that round.
        position = output->getPosition();
        std::fprintf(stderr, "position %.3f\n", position);
        // Printed before close, while the output can still be asked for its name and duration.
        std::printf("played %.3f s of %.3f s on %s\n", position, output->getSourceDuration(), output->getOutputName());
        output->close();
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "play-audio: error %d: %s\n", error.getCode(), error.what());
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
