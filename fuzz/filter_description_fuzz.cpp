// The engine's side of filter descriptions: a job's track names a "*.filter" file in the
// filter folder, whose "filter" element names the library beside it. The input is the
// description and, after a NUL byte, the parameters the track gives the filter; what the
// engine accepts draws one small frame, read as the track list reads it. The folder holds
// two real filter libraries, one with an input picture and one without.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/core/Error.h"
#include "engine/video/VideoFilter.h"
#include "engine/video/VideoTracklist.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = vl_fuzz::folder();
    for (const char* library : {VL_FUZZ_FILTER_LIBRARIES}) {
        const std::filesystem::path from(library);
        std::error_code failed;
        std::filesystem::copy_file(from, folder + from.filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) std::abort();
    }
    reelforge::setFilterFolder(folder.substr(0, folder.size() - 1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string description = vl_fuzz::writeFile("d.filter", in.part('\0'));
    const std::string job = "<track index=\"0\" start=\"0\" duration=\"1\"><filter src=\"" + description + "\">" +
                            in.rest() + "</filter></track>";
    TiXmlDocument document;
    document.Parse(job.c_str());
    if (document.Error() || !document.RootElement()) return 0;
    auto tracks = peru::makeObject<reelforge::CVideoTrackFactory>(nullptr, nullptr);
    try {
        peru::P<reelforge::IAnimationExtractor> filter;
        tracks->createFromXML(filter, nullptr, 8, 6, 25, 1, 1, 1, document.RootElement());
        if (!filter) return 0;
        filter->open();
        // What the track list below would hand in: a picture of the frame's size per input.
        std::vector<uint8_t> below(8 * 6 * 4, 0x80);
        for (int32_t index = 0; index < filter->getInputCount() && index < 4; ++index)
            filter->setInputImage(index, below.data(), 8 * 4);
        if (filter->next()) {
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            filter->getFrameBuffer(pixels, stride);
            std::vector<uint8_t> row(8 * 4);
            for (int32_t y = 0; y < 6; ++y) std::memcpy(row.data(), pixels + ptrdiff_t(y) * stride, row.size());
            filter->releaseFrameBuffer();
        }
        filter->close();
    } catch (const reelforge::CError&) {
    }
    return 0;
}
