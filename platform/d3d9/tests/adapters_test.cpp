/*
 * Checks what the runtime reports about its adapters and what a new device says of itself. Each
 * test creates its own runtime, so nothing carries over from one to the next. The llvmpipe test
 * compares the runtime's answer with the listing of the external eglinfo tool and fails when that
 * tool gives no output.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace gpu9 {
namespace {

// Output of eglinfo (mesa-utils-bin installs it with the architecture in its name), or empty.
std::string eglinfoOutput() {
    // popen starts a shell and succeeds even if the command does not exist, so a missing tool
    // shows up as empty output and the next name is tried.
    for (const char* command : {"eglinfo.x86_64-linux-gnu", "eglinfo"}) {
        const std::string line = std::string("env -u DISPLAY ") + command + " 2>/dev/null";
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) continue;
        std::string out;
        char buffer[4096];
        // Reads until fread returns 0, so the listing may be longer than the 4096-byte buffer.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);  // it fails when one of its platforms does not start
        if (!out.empty()) return out;
    }
    return {};
}

TEST(gpu9Adapters, BothStartWithoutADisplay) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    // The loop gives each kind a fresh runtime and device, so the second start does not lean on
    // the first.
    for (AdapterKind kind : {AdapterKind::hardware, AdapterKind::software}) {
        std::shared_ptr<Runtime> runtime;
        ASSERT_EQ(createRuntime(kind, runtime), ok);
        EXPECT_EQ(runtime->adapterCount(), 1u);
        AdapterInfo info;
        ASSERT_EQ(runtime->adapterInfo(0, info), ok);
        EXPECT_FALSE(info.description.empty());
        std::shared_ptr<Device> device;
        ASSERT_EQ(runtime->createDevice(0, DeviceType::hal, nullptr, 0x84, PresentParams{}, device), ok);
        // Index 1 is the first one past the single adapter.
        EXPECT_EQ(runtime->adapterInfo(1, info), invalidCall);
    }
}

TEST(gpu9Adapters, SoftwareIsLlvmpipeAsEglinfoListsIt) {
    std::shared_ptr<Runtime> runtime;
    ASSERT_EQ(createRuntime(AdapterKind::software, runtime), ok);
    AdapterInfo info;
    ASSERT_EQ(runtime->adapterInfo(0, info), ok);
    // rfind with position 0 can match at the very start alone, so this is a test for the prefix.
    EXPECT_EQ(info.description.rfind("llvmpipe", 0), 0u) << info.description;
    EXPECT_NE(info.driverVersion, 0u) << info.driver;
    const std::string listing = eglinfoOutput();
    ASSERT_FALSE(listing.empty()) << "eglinfo (mesa-utils-bin) is missing";
    EXPECT_NE(listing.find("Surfaceless platform"), std::string::npos);
    EXPECT_NE(listing.find("EGL_MESA_device_software"), std::string::npos);
    // Newer eglinfo versions print the renderer of each display too.
    const std::string rendererLine = "OpenGL core profile renderer: ";
    // A listing without this line passes. One that has it must name llvmpipe right after it at
    // least once.
    if (listing.find(rendererLine) != std::string::npos) {
        EXPECT_NE(listing.find(rendererLine + "llvmpipe"), std::string::npos);
    }
}

TEST(gpu9Adapters, SyntheticCapabilities) {
    std::shared_ptr<Runtime> runtime;
    ASSERT_EQ(createRuntime(AdapterKind::hardware, runtime), ok);
    DeviceCaps caps;
    ASSERT_EQ(runtime->caps(0, DeviceType::hal, caps), ok);
    // The mask drops the upper half of the version word; 0x200 in the lower half means version
    // 2.0.
    EXPECT_EQ(caps.vertexShaderVersion & 0xFFFF, 0x200u);
    EXPECT_EQ(caps.pixelShaderVersion & 0xFFFF, 0x200u);
    // With none of these three bits set, textures may be non-square and need not have power-of-two
    // sizes.
    EXPECT_EQ(caps.textureCaps & (textureCap::squareOnly | textureCap::pow2 | textureCap::nonPow2Conditional), 0u);
    EXPECT_GE(caps.maxTextureWidth, 2048u);
    EXPECT_EQ(caps.maxTextureWidth, caps.maxTextureHeight);
    // A ratio limit equal to the largest width leaves even a one-texel-high strip of full width
    // within the limits.
    EXPECT_EQ(caps.maxTextureAspectRatio, caps.maxTextureWidth);
    // Nothing that would read as 2_a or 2_b.
    EXPECT_NE(caps.ps20.caps & 0x1F, 0x1Fu);
    EXPECT_LT(caps.ps20.numTemps, 22);
    EXPECT_EQ(caps.vs20.dynamicFlowControlDepth, 0);

    DisplayMode mode;
    ASSERT_EQ(runtime->displayMode(0, mode), ok);
    EXPECT_EQ(mode.width, 1920u);
    EXPECT_EQ(mode.height, 1080u);
    EXPECT_EQ(mode.format, Format::xrgb8);
}

TEST(gpu9Adapters, FormatChecks) {
    std::shared_ptr<Runtime> runtime;
    ASSERT_EQ(createRuntime(AdapterKind::hardware, runtime), ok);
    // Depth formats are checked one by one: d15s1 is refused although it is a depth format, and
    // argb8 because it is a colour format.
    struct Case { Format format; Result depth; } cases[] = {
        {Format::d16, ok}, {Format::d15s1, notAvailable}, {Format::d32, ok}, {Format::d24s8, ok},
        {Format::argb8, notAvailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime->checkDeviceFormat(0, DeviceType::hal, Format::xrgb8, usage::depthStencil,
                                             ResourceType::surface, c.format),
                  c.depth)
            << unsigned(c.format);
    // The same argb8 that was refused for depth is accepted here, so the answer depends on the
    // usage asked for and not on the format alone.
    EXPECT_EQ(runtime->checkDeviceFormat(0, DeviceType::hal, Format::xrgb8, usage::renderTarget,
                                         ResourceType::surface, Format::argb8),
              ok);
    EXPECT_EQ(runtime->checkDeviceType(0, DeviceType::hal, Format::xrgb8, Format::xrgb8, true), ok);
    EXPECT_EQ(runtime->checkDeviceType(0, DeviceType::hal, Format::xrgb8, Format::argb8, true), ok);
    // A depth format cannot serve as the back buffer of a display mode.
    EXPECT_EQ(runtime->checkDeviceType(0, DeviceType::hal, Format::xrgb8, Format::d16, true), notAvailable);
}

TEST(gpu9Adapters, DeviceReportsMemoryAndCreation) {
    std::shared_ptr<Runtime> runtime;
    ASSERT_EQ(createRuntime(AdapterKind::software, runtime), ok);
    std::shared_ptr<Device> device;
    // The address of this local serves as the window handle. The test needs it to be distinct and
    // to come back unchanged.
    int focus = 0;
    ASSERT_EQ(runtime->createDevice(0, DeviceType::reference, &focus, 0x84, PresentParams{}, device), ok);
    // The shift turns bytes into whole MiB, so 128 MiB fails and 129 MiB passes.
    EXPECT_GT(device->availableTextureMemory() >> 20, 128u);
    CreationParams creation;
    ASSERT_EQ(device->creationParams(creation), ok);
    // The creation parameters come back as they were passed, including the reference type.
    EXPECT_EQ(creation.deviceType, DeviceType::reference);
    EXPECT_EQ(creation.focusWindow, &focus);
    EXPECT_EQ(creation.behaviourFlags, 0x84u);
}

}  // namespace
}  // namespace gpu9
