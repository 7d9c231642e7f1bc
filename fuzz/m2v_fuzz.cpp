// The MPEG-2 video packet source over any bytes: packets come out or the source fails
// with the DVD layer's errors.
#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "dvd/Error.h"
#include "dvd/M2VPacketSource.h"

// Uses the first input byte as options and the rest as an in-memory stream, then reads up to 4096
// packets, asking each for its bytes, times, format and flags before the next is read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const uint8_t options = in.byte();
    const std::string rest = in.rest();
    auto stream = peru::makeObject<vl_fuzz::CMemoryInStream>(std::vector<uint8_t>(rest.begin(), rest.end()));
    // Bit 0 is the flag and the bits above it, modulo 3, the number: options 7 gives true and 3 %
    // 3 = 0.
    auto source = peru::makeObject<dms::CM2VPacketSource>(dms::SFract(), 2.0, stream.get(), (options & 1) != 0,
                                                          (options >> 1) % 3, peru::String(), 2);
    try {
        source->open();
        for (int i = 0; i < 4096 && source->readPacket(); ++i) {
            const int32_t bytes = source->getSize();
            if (bytes < 0) std::abort();
            // Volatile, so the compiler must keep the loop that touches each byte up to getSize().
            volatile uint8_t sum = 0;
            const uint8_t* packet = source->getData();
            for (int32_t k = 0; k < bytes; ++k) sum = sum + packet[k];
            source->getPts();
            source->getDts();
            source->getFormat();
            source->isAccessPoint();
            source->isSequenceEnd();
            bool startsPicture = false;
            source->inReferencePicture(startsPicture);
        }
        source->close();
    } catch (const dms::CError&) {
    }
    return 0;
}
