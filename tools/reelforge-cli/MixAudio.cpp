// mix-audio: builds the audio tree of an audio description and writes what it
// plays as a 16-bit stereo WAV file. Relative "src" values are taken from the
// description's folder; an "infile" element inside the root is the reference
// table for "#id" sources.
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

namespace {

// Appends the lowest bytes first, so the value 16 in four bytes becomes 10 00 00 00.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Always 44 bytes long, which lets the header be written with size 0 at first and overwritten in
// place later. The rate fields follow the channel count: 48000 Hz with 2 channels gives 192000
// bytes per second and 4 bytes per frame.
std::vector<uint8_t> wavHeader(int32_t rate, int32_t channels, uint32_t dataBytes) {
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLE(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(header, 16, 4);
    putLE(header, 1, 2);
    putLE(header, static_cast<uint32_t>(channels), 2);
    putLE(header, static_cast<uint32_t>(rate), 4);
    putLE(header, static_cast<uint32_t>(rate * channels * 2), 4);
    putLE(header, static_cast<uint32_t>(channels * 2), 2);
    putLE(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLE(header, dataBytes, 4);
    return header;
}

// An empty chunk counts as written, and its data pointer is then not touched.
bool writeAll(std::FILE* file, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

}  // namespace

int mixAudio(int argc, char** argv) {
    const char* input = nullptr;
    std::string out;
    int32_t rate = 48000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            // atoi answers 0 for text that is no number, which the range check after the loop
            // turns into the usage message.
            rate = std::atoi(argv[++i]);
        } else if (!input) {
            input = argv[i];
        } else {
            std::fprintf(stderr, "mix-audio: unexpected argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!input || out.empty() || rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "usage: reelforge-cli mix-audio <audio.xml> [--rate <hz>] --out <x.wav>\n");
        return 2;
    }
    TiXmlDocument document;
    if (!reelforge::tryLoadDocumentFile(document, input) || !document.RootElement()) {
        std::fprintf(stderr, "mix-audio: cannot read %s: %s\n", input, document.ErrorDesc());
        return 1;
    }
    TiXmlElement* root = document.RootElement();
    reelforge::resolveRelativeSources(root, reelforge::getDirectoryPart(input));

    // The sound goes to this name first, so an existing output file is replaced only by a complete
    // new one.
    const std::string temporary = out + ".part";
    try {
        auto clips = peru::makeObject<reelforge::CClipFactory>();
        auto factory = peru::makeObject<reelforge::CXMLAudioFactory>(clips.get(), clips.get(), "");
        if (const TiXmlElement* infile = root->FirstChildElement("infile")) {
            // setInfile has to come before the removal, because TinyXML's RemoveChild deletes the
            // element. With it gone, the factory does not meet the reference table as part of the
            // audio tree.
            factory->setInfile(infile);
            root->RemoveChild(const_cast<TiXmlElement*>(infile));
        }
        peru::P<reelforge::IAudioExtractor> sound;
        // Built before the output is opened, so a description that cannot be turned into sound
        // creates no file.
        factory->createFromXML(sound, nullptr, rate, root);

        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) {
            std::perror(temporary.c_str());
            return 1;
        }
        const int32_t channels = sound->getChannels();
        bool ok = writeAll(file, wavHeader(rate, channels, 0).data(), 44);
        uint64_t bytes = 0;
        sound->open();
        // Reading goes open, next, getChunk, close. With ok tested first, no more sound is
        // produced after a failed write, and a step that yields no chunk is simply skipped.
        while (ok && sound->next()) {
            peru::P<reelforge::IAudioChunk> chunk;
            sound->getChunk(chunk);
            if (!chunk) continue;
            // Two bytes per sample and channel: 1024 samples in stereo are 4096 bytes.
            const size_t size = static_cast<size_t>(chunk->getSampleCount()) * chunk->getChannels() * 2;
            ok = writeAll(file, chunk->getData(), size);
            bytes += size;
        }
        sound->close();
        // The header stores 36 + bytes in 32 bits. Past that limit the header below is still built
        // from the cut-off value, but ok keeps it from being written.
        if (ok && bytes > 0xFFFFFFFFull - 36) ok = false;
        const auto header = wavHeader(rate, channels, static_cast<uint32_t>(bytes));
        ok = ok && std::fseek(file, 0, SEEK_SET) == 0 && writeAll(file, header.data(), header.size());
        // Closed in every case, and before the rename, since closing can still reveal a write
        // error.
        ok = std::fclose(file) == 0 && ok;
        if (!ok || std::rename(temporary.c_str(), out.c_str()) != 0) {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "mix-audio: cannot write %s\n", out.c_str());
            return 1;
        }
        // Dividing by the frame size turns bytes into frames: 192000 bytes in stereo are 48000.
        std::printf("%llu frames at %d Hz\n", static_cast<unsigned long long>(bytes / (channels * 2)), rate);
    } catch (const reelforge::CError& error) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "mix-audio: error %d: %s\n", error.getCode(), error.what());
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
