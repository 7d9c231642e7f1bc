// The .m3danim loader: a description and two files it may include ("a.xml", "b.xml"),
// split from the input at NUL bytes, load or fail with the loader's errors.
#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string main = in.part('\0');
    vl_fuzz::writeFile("a.xml", in.part('\0'));
    vl_fuzz::writeFile("b.xml", in.rest());
    const std::string path = vl_fuzz::writeFile("main.m3danim", main);
    try {
        auto animation = peru::makeObject<reelforge::CM3DAnimation>(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, path, 720, 576, 25, 1, 16, 15, nullptr);
        animation->getDuration();
        animation->resolveSource("$x");
    } catch (const reelforge::CError&) {
    }
    return 0;
}
