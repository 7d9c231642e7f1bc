// Audio descriptions: an "audio" element with its "infile" definitions (split from the
// input at the first NUL byte) builds an extractor tree over stand-in clips, or raises
// the factory's error; a tree that is built plays its first chunks.
#include <tinyxml.h>

#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/testsupport/AudioFakes.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string description = in.part('\0');
    const std::string infile = in.rest();
    auto clips = peru::makeObject<reelforge::test::CFakeAudioClips>();
    auto factory = peru::makeObject<reelforge::CXMLAudioFactory>(clips.get(), clips.get(), "");
    try {
        TiXmlDocument definitions;
        if (!infile.empty()) {
            reelforge::parseDocumentText(definitions, "infile", infile.c_str());
            factory->setInfile(definitions.RootElement());
        }
        TiXmlDocument document;
        reelforge::parseDocumentText(document, "audio", description.c_str());
        if (!document.RootElement()) return 0;
        peru::P<reelforge::IAudioExtractor> sound;
        factory->createFromXML(sound, nullptr, 48000, document.RootElement());
        if (!sound) return 0;
        sound->getDuration();
        sound->open();
        for (int i = 0; i < 32 && sound->next(); ++i) {
            peru::P<reelforge::IAudioChunk> chunk;
            sound->getChunk(chunk);
            if (chunk && chunk->getSize() > 0) {
                volatile int16_t last = static_cast<const int16_t*>(chunk->getData())[chunk->getSize() / 2 - 1];
                (void)last;
            }
        }
        sound->close();
    } catch (const reelforge::CError&) {
    }
    return 0;
}
