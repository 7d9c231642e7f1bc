/*
 * Tests the naming and version helpers, then the factory, both over the real runtime and over a
 * scripted one. makeScriptedFactory copies a script into g_script and hands the factory a creation
 * function that wraps the real runtime in CScriptedRuntime. The wrapper reads g_script at each
 * call and counts device creations there, so tests change the answers and read the counts through
 * that one global. The fixture resets it after each test. The last test checks the XML report
 * against outside tools, xmllint and eglinfo, which must be installed.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "Dx9TestSupport.h"

namespace m3d::dx9 {
namespace {

using test::forgetDisplay;

// Unknown codes give an empty string, never null, so callers can print the result unchecked. In
// 0x31545844 the lowest byte, 0x44, is the letter D, so the code reads DXT1 from the low end up.
TEST(m3dDx9Names, FormatNames) {
    EXPECT_STREQ(getFormatName(22), "D3DFMT_X8R8G8B8");
    EXPECT_STREQ(getFormatName(21), "D3DFMT_A8R8G8B8");
    EXPECT_STREQ(getFormatName(80), "D3DFMT_D16");
    EXPECT_STREQ(getFormatName(0x31545844), "D3DFMT_DXT1");  // four-character code
    EXPECT_STREQ(getFormatName(118), "");
    EXPECT_STREQ(getFormatName(0xFFFFFFFF), "");
    // Collects distinct names over the small codes and the ten four-character ones. A name used
    // for two codes would count once and leave the set short of the 60 that getFormatNameCount
    // reports.
    std::set<std::string> names;
    for (uint32_t code = 0; code < 256; ++code)
        if (*getFormatName(code)) names.insert(getFormatName(code));
    for (const char* cc : {"MET1", "DXT1", "DXT2", "YUY2", "DXT3", "DXT4", "DXT5", "GRGB", "RGBG", "UYVY"}) {
        uint32_t code = 0;
        // Copying the bytes puts the first character in the lowest byte on a little-endian
        // machine, matching the numeric form used above.
        std::memcpy(&code, cc, 4);
        names.insert(getFormatName(code));
    }
    EXPECT_EQ(getFormatNameCount(), 60);
    EXPECT_EQ(names.size(), 60u);
    // The four-character codes are inserted without a test for empty, so an unrecognised one would
    // show up here.
    EXPECT_EQ(names.count(""), 0u);
}

struct SPixelCase {
    // The version holds major * 256 + minor, as does packed, which is the expected answer of
    // getPixelShaderVersion.
    uint32_t version, caps;
    int32_t temps;
    const char* profile;
    uint32_t packed;
};

// The rows sit on the limits: caps 0x1F with 22 temps gives ps_2_a and with 21 falls back to
// ps_2_0, while caps 0x10 needs 32 temps for ps_2_b. Other versions take their profile from the
// version alone, even with caps that would earn an extended 2.x profile.
TEST(m3dDx9Names, PixelShaderProfiles) {
    const SPixelCase cases[] = {
        {0x200, 0x1F, 22, "ps_2_a", 0x20A},
        {0x200, 0x10, 32, "ps_2_b", 0x20B},
        {0x200, 0x1F, 21, "ps_2_0", 0x200},
        {0x200, 0x10, 31, "ps_2_0", 0x200},
        {0x200, 0x0F, 40, "ps_2_0", 0x200},
        {0x300, 0x1F, 32, "ps_3_0", 0x300},
        {0x101, 0, 0, "ps_1_1", 0x101},
    };
    for (const SPixelCase& c : cases) {
        gpu9::DeviceCaps caps;
        // Direct3D marks pixel shader versions with 0xFFFF in the high half, and vertex shader
        // versions with 0xFFFE. The helpers must look at the low half only.
        caps.pixelShaderVersion = 0xFFFF0000u | c.version;
        caps.ps20.caps = c.caps;
        caps.ps20.numTemps = c.temps;
        EXPECT_EQ(getPixelShaderProfile(caps), c.profile) << std::hex << c.version << " " << c.caps;
        uint32_t major = 0, minor = 0;
        getPixelShaderVersion(caps, &major, &minor);
        // The extended profiles show up as minor versions: ps_2_a is 2 and 10, so 2 * 256 + 10 =
        // 522 = 0x20A.
        EXPECT_EQ(major * 256 + minor, c.packed);
    }
}

struct SVertexCase {
    uint32_t version, caps;
    int32_t temps, depth;
    const char* profile;
};

// The first row just meets all three conditions of vs_2_a: the caps bit, 13 temps and a flow
// control depth of 1. Each of the next three rows breaks one of them and drops to vs_2_0.
TEST(m3dDx9Names, VertexShaderProfiles) {
    const SVertexCase cases[] = {
        {0x200, 1, 13, 1, "vs_2_a"},
        {0x200, 0, 13, 1, "vs_2_0"},
        {0x200, 1, 12, 1, "vs_2_0"},
        {0x200, 1, 13, 0, "vs_2_0"},
        {0x300, 1, 32, 24, "vs_3_0"},
    };
    for (const SVertexCase& c : cases) {
        gpu9::DeviceCaps caps;
        caps.vertexShaderVersion = 0xFFFE0000u | c.version;
        caps.vs20.caps = c.caps;
        caps.vs20.numTemps = c.temps;
        caps.vs20.dynamicFlowControlDepth = c.depth;
        EXPECT_EQ(getVertexShaderProfile(caps), c.profile);
    }
}

TEST(m3dDx9Version, Texts) {
    const std::pair<const char*, bool> cases[] = {
        {"4.09.00.0902", false}, {"4.09.00.0903", true}, {"4.09.00.0904", true}, {"4.10.0.0", true},
        {"4.09", false},         {"", false},            {"x.1.2.3", false},     {"3.99.99.9999", false},
    };
    for (const auto& [text, available] : cases) EXPECT_EQ(isDirect3D9Version(text), available) << text;
    uint32_t high = 0, low = 0;
    ASSERT_TRUE(parseDirectXVersion("4.09.00.0904", &high, &low));
    // Each word packs two parts, the first in its upper 16 bits: 4 and 09 give 0x40009, 00 and
    // 0904 give 904. Parts are read as decimal despite their leading zeros.
    EXPECT_EQ(high, 0x40009u);
    EXPECT_EQ(low, 904u);
    EXPECT_FALSE(isDirect3D9Version(nullptr));
    EXPECT_TRUE(isDirect3D9Available());
    ASSERT_TRUE(getDirectXVersion(&high, &low));
    EXPECT_EQ(high, 0x40009u);
}

// ---- a runtime whose answers a test scripts, over the real one ----

struct SScript {
    // While false, the caps below are ignored and the real adapter answers.
    bool overrideCaps = false;
    gpu9::DeviceCaps caps;
    int failCreateDevice = 0;  // how many device creations fail
    // Counts failed attempts too.
    int createDeviceCalls = 0;
    bool perfHudSecond = false;  // a second adapter described with "NVPerfHUD"
};
// A global because the creation hook is a plain function pointer and can carry no state of its
// own.
SScript g_script;

// Every forwarded query goes to adapter 0 of the real runtime, whichever adapter was asked for, so
// the invented second adapter has real data behind it.
class CScriptedRuntime final : public gpu9::Runtime {
public:
    explicit CScriptedRuntime(std::shared_ptr<gpu9::Runtime> real) : m_real(std::move(real)) {}
    uint32_t adapterCount() const override { return g_script.perfHudSecond ? 2 : 1; }
    gpu9::Result adapterInfo(uint32_t adapter, gpu9::AdapterInfo& out) const override {
        const gpu9::Result r = m_real->adapterInfo(0, out);
        // Only the description differs for the second adapter, and it is replaced after the real
        // call, which would otherwise overwrite it.
        if (adapter == 1) out.description = "NVIDIA NVPerfHUD";
        return r;
    }
    gpu9::Result caps(uint32_t adapter, gpu9::DeviceType type, gpu9::DeviceCaps& out) const override {
        // Recorded before the script is consulted, so the last query is known even when the caps
        // are scripted.
        m_lastCapsAdapter = adapter;
        m_lastCapsType = type;
        if (g_script.overrideCaps) {
            out = g_script.caps;
            return gpu9::ok;
        }
        return m_real->caps(0, type, out);
    }
    gpu9::Result displayMode(uint32_t, gpu9::DisplayMode& out) const override { return m_real->displayMode(0, out); }
    gpu9::Result checkDeviceType(uint32_t, gpu9::DeviceType t, gpu9::Format d, gpu9::Format b, bool w) const override {
        return m_real->checkDeviceType(0, t, d, b, w);
    }
    gpu9::Result checkDeviceFormat(uint32_t, gpu9::DeviceType t, gpu9::Format a, uint32_t u, gpu9::ResourceType r,
                                   gpu9::Format f) const override {
        return m_real->checkDeviceFormat(0, t, a, u, r, f);
    }
    gpu9::Result createDevice(uint32_t, gpu9::DeviceType t, gpu9::WindowHandle w, uint32_t flags,
                              const gpu9::PresentParams& p, std::shared_ptr<gpu9::Device>& out) override {
        // The call is counted before the failure is decided, and each failure uses up one of the
        // scripted ones. With failCreateDevice = 1 the first call fails and the second reaches the
        // real runtime, leaving a count of 2.
        ++g_script.createDeviceCalls;
        if (g_script.failCreateDevice > 0) {
            --g_script.failCreateDevice;
            return gpu9::notAvailable;
        }
        return m_real->createDevice(0, t, w, flags, p, out);
    }

    // Mutable because caps() is const in the interface.
    mutable uint32_t m_lastCapsAdapter = 0;
    mutable gpu9::DeviceType m_lastCapsType = gpu9::DeviceType::hal;

private:
    std::shared_ptr<gpu9::Runtime> m_real;
};

// Weak, so that the tests can look at the runtime without prolonging its life; lock() gives null
// once its owners are gone.
std::weak_ptr<CScriptedRuntime> g_lastRuntime;

gpu9::Result createScriptedRuntime(gpu9::AdapterKind kind, std::shared_ptr<gpu9::Runtime>& out) {
    std::shared_ptr<gpu9::Runtime> real;
    // A failure of the real runtime is passed on unchanged, with out and g_lastRuntime untouched.
    if (gpu9::Result r = gpu9::createRuntime(kind, real); r != gpu9::ok) return r;
    auto scripted = std::make_shared<CScriptedRuntime>(real);
    g_lastRuntime = scripted;
    out = scripted;
    return gpu9::ok;
}

peru::P<CFactory> makeScriptedFactory(const SScript& script) {
    // Set before the factory is built, so that runtime calls made during construction already see
    // the script. This also starts the counters afresh.
    g_script = script;
    SDirectXAPI api;
    api.pfnCreateRuntime = &createScriptedRuntime;
    return peru::makeObject<CFactory>(api, gpu9::AdapterKind::software, nullptr);
}

class m3dDx9Factory : public ::testing::Test {
protected:
    void SetUp() override { forgetDisplay(); }
    // Keeps one test's script from reaching the next.
    void TearDown() override { g_script = {}; }
};

// Caps that pass checkAdapter, as a base from which tests change single values.
gpu9::DeviceCaps goodCaps() {
    gpu9::DeviceCaps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = caps.maxTextureAspectRatio = 4096;
    caps.vertexShaderVersion = caps.pixelShaderVersion = 0x200;
    return caps;
}

// Width and height must each reach 2048: 2048 x 2048 passes, while a width of 1024 or a height of
// 2047 fails. An aspect limit of 1024 fails even with large textures. Square-only hardware is
// refused, but a power-of-two restriction is accepted.
TEST_F(m3dDx9Factory, CheckAdapterNeedsLargeTexturesOfAnyShape) {
    struct SCase {
        uint32_t width, height, aspect, textureCaps;
        bool pass;
    };
    const SCase cases[] = {
        {4096, 4096, 4096, 0, true},
        {4096, 4096, 1024, 0, false},
        {2048, 2048, 2048, 0, true},
        {1024, 4096, 4096, 0, false},
        {4096, 2047, 4096, 0, false},
        {4096, 4096, 4096, gpu9::textureCap::squareOnly, false},
        {4096, 4096, 4096, gpu9::textureCap::pow2, true},
    };
    for (const SCase& c : cases) {
        SScript script;
        script.overrideCaps = true;
        script.caps = goodCaps();
        script.caps.maxTextureWidth = c.width;
        script.caps.maxTextureHeight = c.height;
        script.caps.maxTextureAspectRatio = c.aspect;
        script.caps.textureCaps = c.textureCaps;
        peru::P<CFactory> factory = makeScriptedFactory(script);
        EXPECT_EQ(factory->checkAdapter(), c.pass) << c.width << "x" << c.height << " aspect " << c.aspect;
        // Read from g_script, since the runtime counts there; the local script is only the copy it
        // started from.
        EXPECT_EQ(g_script.createDeviceCalls, 0) << "the check makes no device";
    }
}

// What the engine's graphics check asks of the hardware adapter.
TEST_F(m3dDx9Factory, EngineGraphicsCheckPassesOnTheStandIn) {
    ASSERT_TRUE(isDirect3D9Available());
    peru::P<IFactory> factory = createFactory(nullptr);
    EXPECT_TRUE(factory->checkAdapter());
    uint32_t vertex = 0, pixel = 0;
    factory->getShaderVersions(&vertex, &pixel);
    // 511 is 0x1FF, so anything greater is at least 0x200, shader version 2.0.
    EXPECT_GT(vertex, 511u);
    EXPECT_GT(pixel, 511u);
    EXPECT_GT(factory->getTextureMemory(), 128u);
}

TEST_F(m3dDx9Factory, ShaderVersionsFollowTheCaps) {
    SScript script;
    script.overrideCaps = true;
    script.caps = goodCaps();
    // The least that earns vs_2_a, hence the 0x20A below. The pixel caps stay at their defaults,
    // so that version remains plain 0x200.
    script.caps.vs20 = {1, 1, 13};
    peru::P<CFactory> factory = makeScriptedFactory(script);
    uint32_t vertex = 0, pixel = 0;
    factory->getShaderVersions(&vertex, &pixel);
    EXPECT_EQ(vertex, 0x20Au);
    EXPECT_EQ(pixel, 0x200u);
}

TEST_F(m3dDx9Factory, PerfHudAdapterIsChosenWithTheReferenceDevice) {
    SScript script;
    script.perfHudSecond = true;
    peru::P<CFactory> factory = makeScriptedFactory(script);
    factory->chooseAdapter();
    // Works only while the factory is alive, as the test's own pointer to the runtime is weak.
    auto runtime = g_lastRuntime.lock();
    ASSERT_TRUE(runtime);
    // Checked before getGraphicsInfo is called, because a further caps query would overwrite the
    // record.
    EXPECT_EQ(runtime->m_lastCapsAdapter, 1u);
    EXPECT_EQ(runtime->m_lastCapsType, gpu9::DeviceType::reference);
    EXPECT_NE(factory->getGraphicsInfo().find("NVPerfHUD"), std::string::npos);
}

TEST_F(m3dDx9Factory, FailedDeviceCreationIsTriedAgain) {
    SScript script;
    script.failCreateDevice = 1;
    peru::P<CFactory> factory = makeScriptedFactory(script);
    try {
        factory->createRenderDevice();
        FAIL() << "device creation should fail";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), kResultNotAvailable);
    }
    // A failed creation must leave no device behind, otherwise the next request would not try
    // again.
    EXPECT_EQ(factory->getDevice(), nullptr);
    // Making a display context also creates the device when there is none, which is the second
    // call counted below.
    peru::P<IOffscreenDisplayContext> offscreen = factory->createOffscreenDisplayContext();
    EXPECT_NE(factory->getDevice(), nullptr);
    EXPECT_EQ(g_script.createDeviceCalls, 2);
    EXPECT_EQ(offscreen->getSurface()->getWidth(), 1);
    // Made once, kept.
    factory->createRenderDevice();
    EXPECT_EQ(g_script.createDeviceCalls, 2);
}

TEST_F(m3dDx9Factory, ShaderDescriptionsStartEmpty) {
    peru::P<IFactory> factory = createSoftwareFactory(nullptr);
    peru::P<IShaderDescription> description = factory->createShaderDescription();
    ASSERT_TRUE(description);
    // Zero is kPixelShader, the kind a description holds before load, so the kind alone does not
    // show that a shader was loaded.
    EXPECT_EQ(description->getShaderKind(), 0);
    EXPECT_EQ(peru::toStdString(description->getProfile()), "");
}

// Returns what the command writes to standard output. The result is empty both when the pipe
// cannot be opened and when nothing is printed, so callers take empty to mean that the tool is
// missing.
std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Takes the first open mark and the first close mark after it: with version=" and a quote,
// version="20a" yields 20a. A missing mark gives an empty string, the same as marks with nothing
// between them.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto a = text.find(open);
    if (a == std::string::npos) return {};
    const auto b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

TEST_F(m3dDx9Factory, GraphicsInfoReport) {
    peru::P<IFactory> factory = createFactory(nullptr);
    const std::string report = factory->getGraphicsInfo();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(report.rfind("<d3d:device xmlns:d3d=\"http://vistalume.invalid/report/d3d\">", 0), 0u) << report;
    const char* order[] = {"<d3d:adapter", "<d3d:os-device-name>", "<d3d:driver", "<d3d:description>", "<d3d:caps>",
                           "<d3d:texture", "<d3d:vertexshader", "<d3d:pixelshader", "<d3d:display-mode"};
    size_t at = 0;
    for (const char* tag : order) {
        // Each search starts where the previous tag was found, so a tag that occurs only earlier
        // in the report fails. Most tags lack the closing bracket so that they also match elements
        // with attributes.
        const size_t found = report.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag << " after " << at << "\n" << report;
        at = found;
    }
    EXPECT_NE(report.find("square-only=\"no\" pow2=\"no\" non-pow2-conditional=\"no\""), std::string::npos);
    EXPECT_NE(report.find("profile=\"vs_2_0\""), std::string::npos);
    EXPECT_NE(report.find("profile=\"ps_2_0\""), std::string::npos);
    EXPECT_NE(report.find("width=\"1920\" height=\"1080\" format=\"D3DFMT_X8R8G8B8\""), std::string::npos);
    EXPECT_NE(report.find("vendor-id=\""), std::string::npos);
    const std::string version = between(report, "version=\"", "\"");
    EXPECT_FALSE(version.empty());
    // The version is lower-case hexadecimal with no prefix and no leading zero.
    EXPECT_EQ(version.find_first_not_of("0123456789abcdef"), std::string::npos) << version;
    EXPECT_NE(version[0], '0');
    EXPECT_NE(report.find("max-aspect-ratio=\""), std::string::npos);

    // Well-formed XML by an outside reader.
    const std::string path = ::testing::TempDir() + "m3d_dx9_report.xml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(path) << report;
    EXPECT_EQ(system(("xmllint --noout " + path + " 2>&1").c_str()), 0);
    std::remove(path.c_str());

    // The description is the adapter's GL renderer.
    const std::string description = between(report, "<d3d:description>", "</d3d:description>");
    ASSERT_FALSE(description.empty());
    // DISPLAY is removed here as well, so that eglinfo looks at the same headless setup as the
    // factory. The plain command name is tried when the first prints nothing.
    std::string listing = runCommand("env -u DISPLAY eglinfo.x86_64-linux-gnu 2>/dev/null");
    if (listing.empty()) listing = runCommand("env -u DISPLAY eglinfo 2>/dev/null");
    ASSERT_FALSE(listing.empty()) << "eglinfo (mesa-utils-bin) is missing";
    const std::string rendererLine = "OpenGL core profile renderer: ";
    if (listing.find(rendererLine) != std::string::npos) {
        // The closing newline makes the whole renderer name match; a description cut short would
        // fail.
        EXPECT_NE(listing.find(rendererLine + description + "\n"), std::string::npos) << description;
    } else {  // older eglinfo prints no renderer; the display it names is Mesa's software one on CI
        // Only the start is compared, since the renderer's name goes on with details that vary by
        // machine.
        EXPECT_EQ(description.rfind("llvmpipe", 0), 0u) << description;
    }
}

}  // namespace
}  // namespace m3d::dx9
