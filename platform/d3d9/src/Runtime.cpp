/*
 * Opens a display, probes what its GL driver offers, and answers capability questions and creates
 * devices from that result. createRuntime makes a short-lived context, fills a Probe with it, and
 * hands the Probe and the display reference to a RuntimeImpl, which releases the display when
 * destroyed. The queries then need no GL context, since they read the stored Probe or fixed
 * values. Each device acquires the display again and gets a context of its own, so its Core does
 * its own clean-up.
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Device.h"

namespace gpu9 {
namespace {

struct Probe {
    std::string renderer, version;
    int glslMajor = 0, glslMinor = 0;
    GLint maxTextureSize = 0;
};

// A negative major means no override; createRuntime then keeps the version the driver reported.
std::atomic<int> g_glslMajorForTesting{-1};
std::atomic<int> g_glslMinorForTesting{0};

std::string glString(GLenum name) {
    // glGetString returns null on an error, which would be invalid for std::string.
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

std::uint64_t mesaVersion(const std::string& glVersion) {
    const auto at = glVersion.find("Mesa ");
    if (at == std::string::npos) return 0;
    unsigned a = 0, b = 0, c = 0;
    // Major and minor are required, the patch number may be absent and then counts as 0. "Mesa
    // 1.2.3" packs to 1 << 48 | 2 << 32 | 3 << 16, leaving the lowest 16 bits zero.
    if (std::sscanf(glVersion.c_str() + at + 5, "%u.%u.%u", &a, &b, &c) < 2) return 0;
    return (std::uint64_t(a & 0xFFFF) << 48) | (std::uint64_t(b & 0xFFFF) << 32) | (std::uint64_t(c & 0xFFFF) << 16);
}

class RuntimeImpl final : public Runtime {
public:
    RuntimeImpl(AdapterKind kind, EGLDisplay display, std::string name, Probe probe)
        : kind_(kind), display_(display), name_(std::move(name)), probe_(std::move(probe)) {}
    // Gives back the reference createRuntime acquired for this object.
    ~RuntimeImpl() override { egl::releaseDisplay(kind_); }

    std::uint32_t adapterCount() const override { return 1; }

    Result adapterInfo(std::uint32_t adapter, AdapterInfo& out) const override {
        if (adapter != 0) return invalidCall;
        out = AdapterInfo{};
        out.description = probe_.renderer;
        out.deviceName = name_;
        out.driver = probe_.version;
        out.driverVersion = mesaVersion(probe_.version);
        return ok;
    }

    Result caps(std::uint32_t adapter, DeviceType type, DeviceCaps& out) const override {
        // The hal and reference types are accepted alike and get the same limits.
        if (adapter != 0 || (type != DeviceType::hal && type != DeviceType::reference)) return invalidCall;
        out = DeviceCaps{};
        out.deviceType = type;
        out.adapter = adapter;
        const auto max = std::uint32_t(probe_.maxTextureSize);
        out.maxTextureWidth = out.maxTextureHeight = out.maxTextureAspectRatio = max;
        // GLSL 1.20 or later does what shader model 2.0 asks; nothing beyond it is claimed.
        const bool model2 = probe_.glslMajor > 1 || (probe_.glslMajor == 1 && probe_.glslMinor >= 20);
        // GLSL 1.20 reports 0x200 and 1.10 reports 0. An unreadable version leaves the probe at
        // 0.0, which also reports 0.
        out.vertexShaderVersion = out.pixelShaderVersion = model2 ? 0x200 : 0;
        out.vs20.numTemps = 12;
        out.ps20.numTemps = 12;
        return ok;
    }

    Result displayMode(std::uint32_t adapter, DisplayMode& out) const override {
        if (adapter != 0) return invalidCall;
        // The mode is a constant and does not depend on a real screen.
        out = DisplayMode{1920, 1080, 60, Format::xrgb8};
        return ok;
    }

    Result checkDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                           bool /*windowed*/) const override {
        if (adapter != 0 || (type != DeviceType::hal && type != DeviceType::reference)) return invalidCall;
        if (displayFormat != Format::xrgb8) return notAvailable;
        return detail::isColourFormat(backBufferFormat) ? ok : notAvailable;
    }

    Result checkDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t use,
                             ResourceType resource, Format format) const override {
        if (adapter != 0 || (type != DeviceType::hal && type != DeviceType::reference)) return invalidCall;
        if (adapterFormat != Format::xrgb8) return notAvailable;
        // Depth formats are offered for surfaces only, not for textures. Without the depth-stencil
        // usage, the resource type is not looked at and the format must be a colour one.
        if (use & usage::depthStencil)
            return resource == ResourceType::surface && detail::isDepthFormat(format) ? ok : notAvailable;
        return detail::isColourFormat(format) ? ok : notAvailable;
    }

    Result createDevice(std::uint32_t adapter, DeviceType type, WindowHandle focusWindow, std::uint32_t behaviourFlags,
                        const PresentParams& params, std::shared_ptr<Device>& out) override {
        if (adapter != 0 || (type != DeviceType::hal && type != DeviceType::reference)) return invalidCall;
        if (params.autoDepthStencil && !detail::isDepthFormat(params.autoDepthStencilFormat)) return invalidCall;
        // The Core owns what is acquired from here on: if context creation fails, dropping the
        // last reference runs its destructor, which releases the display.
        auto core = std::make_shared<detail::Core>();
        core->kind = kind_;
        std::string name;
        if (egl::acquireDisplay(kind_, core->display, name) != ok) return notAvailable;
        if (egl::createContext(core->display, core->context) != ok) return notAvailable;
        core->maxTextureSize = probe_.maxTextureSize;
        detail::DeviceSetup setup{core, CreationParams{adapter, type, focusWindow, behaviourFlags}, {}, params};
        // The result can be ignored because adapter and type were checked above, and those are the
        // only grounds on which caps fails.
        caps(adapter, type, setup.caps);
        return detail::makeDevice(std::move(setup), out);
    }

private:
    AdapterKind kind_;
    EGLDisplay display_;
    std::string name_;
    Probe probe_;
};

}  // namespace

Result createRuntime(AdapterKind kind, std::shared_ptr<Runtime>& out) {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string name;
    if (egl::acquireDisplay(kind, display, name) != ok) return notAvailable;
    EGLContext context = EGL_NO_CONTEXT;
    if (egl::createContext(display, context) != ok) {
        // No RuntimeImpl exists yet to release the display, so each failure from here on must do
        // it by hand.
        egl::releaseDisplay(kind);
        return notAvailable;
    }
    Probe probe;
    {
        egl::Current current(display, context);
        if (!current.ok()) {
            eglDestroyContext(display, context);
            egl::releaseDisplay(kind);
            return notAvailable;
        }
        probe.renderer = glString(GL_RENDERER);
        probe.version = glString(GL_VERSION);
        // "4.60" reads as major 4 and minor 60. Text that does not start with a number leaves both
        // at 0.
        std::sscanf(glString(GL_SHADING_LANGUAGE_VERSION).c_str(), "%d.%d", &probe.glslMajor, &probe.glslMinor);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &probe.maxTextureSize);
    }
    if (const int major = g_glslMajorForTesting.load(); major >= 0) {
        probe.glslMajor = major;
        probe.glslMinor = g_glslMinorForTesting.load();
    }
    // The context served only the probe. The inner block has ended by now, so the Current object
    // is gone before the context is destroyed.
    eglDestroyContext(display, context);
    out = std::make_shared<RuntimeImpl>(kind, display, std::move(name), std::move(probe));
    return ok;
}

void setShadingLanguageVersionForTesting(int major, int minor) {
    // The minor is stored first because createRuntime reads the major first: once it sees the new
    // major, the matching minor is already there. Runtimes that exist already keep their probed
    // version.
    g_glslMinorForTesting.store(minor);
    g_glslMajorForTesting.store(major);
}

}  // namespace gpu9
