// The MPEG audio packet source over any bytes: frames come out with their times, or the
// source fails with the DVD layer's errors.
#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "dvd/Error.h"
#include "dvd/MPAPacketSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = peru::makeObject<vl_fuzz::CMemoryInStream>(std::vector<uint8_t>(data, data + size));
    auto source = peru::makeObject<dms::CMPAPacketSource>(dms::SFract(), 1.0, stream.get(), 0, peru::String(u"en"));
    try {
        source->open();
        for (int i = 0; i < 4096 && source->readPacket(); ++i) {
            const int32_t bytes = source->getSize();
            if (bytes < 4) std::abort();
            const uint8_t* packet = source->getData();
            if (packet[0] != 0xFF) std::abort();
            volatile uint8_t last = packet[bytes - 1];
            (void)last;
            source->getPts();
            source->getFormat();
        }
        source->close();
    } catch (const dms::CError&) {
    }
    return 0;
}
