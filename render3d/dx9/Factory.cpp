/*
 * Opens the Direct3D 9 runtime and creates the back end's objects from it. One device is shared by
 * all of them; it is made late, by the first call that needs it, after an adapter has been chosen
 * and formats have been found that suit the desktop. The adapter choice also fills the
 * capabilities, from which shader versions, profiles, the adapter check and the XML report are
 * derived, so the last two work without a device. The free functions test the runtime version and
 * translate capabilities and format codes into text.
 */
#include "render3d/dx9/Factory.h"

#include <dlfcn.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "render3d/dx9/DisplayContexts.h"
#include "render3d/dx9/RenderDevice.h"
#include "render3d/dx9/Shaders.h"

namespace m3d::dx9 {

const char kReportNamespaceD3D[] = "http://vistalume.invalid/report/d3d";

namespace {

constexpr uint32_t kBehaviourFlags = 0x84;  // mixed vertex processing, multithreaded

// Gathers the runtime's entry points in one table. The factory inherits the table and passes it on
// to the shader descriptions.
SDirectXAPI loadAPI() {
    SDirectXAPI api;
    api.pfnCreateRuntime = &gpu9::createRuntime;
    api.pfnCompileShaderText = &gpu9::compileShaderText;
    api.pfnCompileShaderFile = &gpu9::compileShaderFile;
    return api;
}

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    // The first character lands in the lowest byte: D, X, T, 1 gives 0x31545844. Going through
    // uint8_t keeps a negative char from spreading its sign into the higher bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct SFormatName {
    uint32_t nCode;
    const char* szName;
};

// Searched from front to back, so the order is free, but if a code stood here twice only the first
// name would be found.
constexpr SFormatName kFormatNames[] = {
    {0, "D3DFMT_UNKNOWN"}, {20, "D3DFMT_R8G8B8"}, {21, "D3DFMT_A8R8G8B8"}, {22, "D3DFMT_X8R8G8B8"},
    {23, "D3DFMT_R5G6B5"}, {24, "D3DFMT_X1R5G5B5"}, {25, "D3DFMT_A1R5G5B5"}, {26, "D3DFMT_A4R4G4B4"},
    {27, "D3DFMT_R3G3B2"}, {28, "D3DFMT_A8"}, {29, "D3DFMT_A8R3G3B2"}, {30, "D3DFMT_X4R4G4B4"},
    {31, "D3DFMT_A2B10G10R10"}, {32, "D3DFMT_A8B8G8R8"}, {33, "D3DFMT_X8B8G8R8"}, {34, "D3DFMT_G16R16"},
    {35, "D3DFMT_A2R10G10B10"}, {36, "D3DFMT_A16B16G16R16"}, {40, "D3DFMT_A8P8"}, {41, "D3DFMT_P8"},
    {50, "D3DFMT_L8"}, {51, "D3DFMT_A8L8"}, {52, "D3DFMT_A4L4"}, {60, "D3DFMT_V8U8"},
    {61, "D3DFMT_L6V5U5"}, {62, "D3DFMT_X8L8V8U8"}, {63, "D3DFMT_Q8W8V8U8"}, {64, "D3DFMT_V16U16"},
    {67, "D3DFMT_A2W10V10U10"}, {70, "D3DFMT_D16_LOCKABLE"}, {71, "D3DFMT_D32"}, {73, "D3DFMT_D15S1"},
    {75, "D3DFMT_D24S8"}, {77, "D3DFMT_D24X8"}, {79, "D3DFMT_D24X4S4"}, {80, "D3DFMT_D16"},
    {81, "D3DFMT_L16"}, {82, "D3DFMT_D32F_LOCKABLE"}, {83, "D3DFMT_D24FS8"}, {100, "D3DFMT_VERTEXDATA"},
    {101, "D3DFMT_INDEX16"}, {102, "D3DFMT_INDEX32"}, {110, "D3DFMT_Q16W16V16U16"}, {111, "D3DFMT_R16F"},
    {112, "D3DFMT_G16R16F"}, {113, "D3DFMT_A16B16G16R16F"}, {114, "D3DFMT_R32F"}, {115, "D3DFMT_G32R32F"},
    {116, "D3DFMT_A32B32G32R32F"}, {117, "D3DFMT_CxV8U8"}, {fourCC('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
    {fourCC('D', 'X', 'T', '1'), "D3DFMT_DXT1"}, {fourCC('D', 'X', 'T', '2'), "D3DFMT_DXT2"},
    {fourCC('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"}, {fourCC('D', 'X', 'T', '3'), "D3DFMT_DXT3"},
    {fourCC('D', 'X', 'T', '4'), "D3DFMT_DXT4"}, {fourCC('D', 'X', 'T', '5'), "D3DFMT_DXT5"},
    {fourCC('G', 'R', 'G', 'B'), "D3DFMT_G8R8_G8B8"}, {fourCC('R', 'G', 'B', 'G'), "D3DFMT_R8G8_B8G8"},
    {fourCC('U', 'Y', 'V', 'Y'), "D3DFMT_UYVY"},
};

peru::P<IFactory> makeFactory(gpu9::AdapterKind kind, WindowHandle focusWindow) {
    return peru::makeObject<CFactory>(loadAPI(), kind, focusWindow);
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

CFactory::CFactory(const SDirectXAPI& api, gpu9::AdapterKind kind, WindowHandle focusWindow)
    : SDirectXAPI(api), m_hFocusWindow(focusWindow) {
    // A table without the creating function is reported as a system error, like a missing library,
    // not as a device error.
    if (!pfnCreateRuntime) throw COSError(ENOENT);
    const gpu9::Result r = pfnCreateRuntime(kind, m_pDirect3D);
    if (r < 0) throw CError(r);
    // A call that reports success but delivers no runtime counts as a failure too, so the other
    // methods can use m_pDirect3D without a test.
    if (!m_pDirect3D) throw CError(kResultFail);
}

CFactory::~CFactory() {
    m_pDevice.reset();
    m_pDirect3D.reset();
}

// Starts from adapter 0 with the hardware device type. The first adapter whose description
// contains the name searched for replaces it and is used with the reference type instead. Each
// call begins afresh and overwrites adapter, type and m_caps, even when a device exists.
void CFactory::chooseAdapter() {
    m_nAdapter = 0;
    m_eDeviceType = gpu9::DeviceType::hal;
    m_nWindowed = 1;
    for (uint32_t i = 0; i < m_pDirect3D->adapterCount(); ++i) {
        gpu9::AdapterInfo info;
        // An adapter that cannot be described is passed over; it does not end the search.
        if (m_pDirect3D->adapterInfo(i, info) < 0) continue;
        if (info.description.find("NVPerfHUD") != std::string::npos) {
            m_nAdapter = i;
            m_eDeviceType = gpu9::DeviceType::reference;
            break;
        }
    }
    check(m_pDirect3D->caps(m_nAdapter, m_eDeviceType, m_caps));
    m_bCapsRead = true;
}

// Takes the first candidate the adapter accepts for this display format. Only notAvailable moves
// on to the next one, while other failures throw. False means that all candidates were refused,
// and out is then untouched.
bool CFactory::findBackBufferFormat(gpu9::Format displayFormat, gpu9::Format& out) {
    for (gpu9::Format candidate : {gpu9::Format::xrgb8, gpu9::Format::argb8}) {
        const gpu9::Result r =
            m_pDirect3D->checkDeviceType(m_nAdapter, m_eDeviceType, displayFormat, candidate, m_nWindowed != 0);
        if (r == gpu9::notAvailable) continue;
        check(r);
        out = candidate;
        return true;
    }
    return false;
}

// Works like findBackBufferFormat, with 16-bit depth tried first. An adapter that refuses D16 and
// D15S1 but accepts D32 ends with D32.
bool CFactory::findDepthStencilFormat(gpu9::Format displayFormat, gpu9::Format& out) {
    for (gpu9::Format candidate : {gpu9::Format::d16, gpu9::Format::d15s1, gpu9::Format::d32, gpu9::Format::d24s8}) {
        const gpu9::Result r = m_pDirect3D->checkDeviceFormat(m_nAdapter, m_eDeviceType, displayFormat,
                                                              gpu9::usage::depthStencil,
                                                              gpu9::ResourceType::surface, candidate);
        if (r == gpu9::notAvailable) continue;
        check(r);
        out = candidate;
        return true;
    }
    return false;
}

gpu9::PresentParams CFactory::fillPresentParameters(WindowHandle window) {
    gpu9::DisplayMode mode;
    // The formats must suit the current desktop mode because the output is windowed, so the mode
    // is read anew for each device or swap chain.
    check(m_pDirect3D->displayMode(m_nAdapter, mode));
    gpu9::Format backBuffer{}, depth{};
    // The depth search runs only when a back buffer format was found; lacking either one ends in
    // the same error.
    if (!findBackBufferFormat(mode.format, backBuffer) || !findDepthStencilFormat(mode.format, depth))
        throw CError(kResultNotAvailable);
    gpu9::PresentParams params;
    params.backBufferFormat = backBuffer;
    params.backBufferCount = 1;
    params.deviceWindow = window;
    params.windowed = true;
    params.autoDepthStencil = true;
    params.autoDepthStencilFormat = depth;
    return params;
}

// Two windows take part: the given one receives the picture, while the focus window from the
// constructor is passed to the device separately.
void CFactory::createDevice(WindowHandle window) {
    chooseAdapter();
    const gpu9::PresentParams params = fillPresentParameters(window);
    std::shared_ptr<gpu9::Device> device;
    const gpu9::Result r =
        m_pDirect3D->createDevice(m_nAdapter, m_eDeviceType, m_hFocusWindow, kBehaviourFlags, params, device);
    // Success without a device object is turned into kResultFail, so the error never carries a
    // success code.
    if (r < 0 || !device) throw CError(r < 0 ? r : kResultFail);
    gpu9::DeviceCaps caps;
    check(device->caps(caps));
    // The members change only after the new device has answered for its capabilities. If that
    // throws, m_pDevice stays empty and the next ensureDevice tries again. The device's own
    // capabilities then replace those read from the adapter.
    m_pDevice = std::move(device);
    m_caps = caps;
}

void CFactory::ensureDevice() {
    // A device made here draws to the focus window. Window contexts created afterwards find it
    // present and therefore get additional swap chains.
    if (!m_pDevice) createDevice(m_hFocusWindow);
}

std::shared_ptr<gpu9::SwapChain> CFactory::createAdditionalSwapChain(WindowHandle window) {
    const gpu9::PresentParams params = fillPresentParameters(window);
    std::shared_ptr<gpu9::SwapChain> chain;
    // Without a device this throws kResultFail instead of following a null pointer; unlike the
    // create methods it does not make one.
    check(m_pDevice ? m_pDevice->createAdditionalSwapChain(params, chain) : kResultFail);
    return chain;
}

peru::P<IRenderDevice> CFactory::createRenderDevice() {
    ensureDevice();
    return peru::makeObject<CRenderDevice>(*this, m_pDirect3D, m_pDevice);
}

peru::P<IWindowDisplayContext> CFactory::createWindowDisplayContext(WindowHandle window) {
    bool ownSwapChain = false;
    // Only the window whose call creates the device gets the device's built-in swap chain. If
    // createSurface ran before, even the first window context is given an additional one.
    if (!m_pDevice) {
        createDevice(window);
        ownSwapChain = true;
    }
    return peru::makeObject<CWindowDisplayContext>(this, ownSwapChain, window);
}

peru::P<IOffscreenDisplayContext> CFactory::createOffscreenDisplayContext() {
    ensureDevice();
    return peru::makeObject<COffscreenDisplayContext>(this);
}

peru::P<ISurface> CFactory::createSurface() {
    ensureDevice();
    return peru::makeObject<CSurface>(m_pDirect3D, m_pDevice, nullptr);
}

peru::P<IShaderDescription> CFactory::createShaderDescription() {
    // Makes sure m_caps has been read before the two profiles are derived from it.
    ensureDevice();
    return peru::makeObject<CShaderDescription>(getVertexShaderProfile(m_caps), getPixelShaderProfile(m_caps),
                                                static_cast<const SDirectXAPI&>(*this));
}

// Tells whether the adapter meets the needs of the back end, without creating a device. Missing
// formats or too small limits give false, but a query that fails throws. Textures of 4096 x 4096
// with an aspect ratio limit of 1024 are not enough, as each limit must reach 2048.
bool CFactory::checkAdapter() {
    chooseAdapter();
    gpu9::DisplayMode mode;
    check(m_pDirect3D->displayMode(m_nAdapter, mode));
    gpu9::Format backBuffer{}, depth{};
    if (!findBackBufferFormat(mode.format, backBuffer)) return false;
    if (!findDepthStencilFormat(mode.format, depth)) return false;
    if (m_caps.textureCaps & gpu9::textureCap::squareOnly) return false;
    return m_caps.maxTextureWidth >= 2048 && m_caps.maxTextureHeight >= 2048 && m_caps.maxTextureAspectRatio >= 2048;
}

// Describes adapter, capabilities and display mode as an XML text. TinyXML's LinkEndChild hands
// each new element to its parent, and the document frees the whole tree at the end, so nothing is
// deleted here.
std::string CFactory::getGraphicsInfo() {
    chooseAdapter();
    TiXmlDocument document;
    auto* root = new TiXmlElement("d3d:device");
    document.LinkEndChild(root);
    root->SetAttribute("xmlns:d3d", kReportNamespaceD3D);

    gpu9::AdapterInfo info;
    check(m_pDirect3D->adapterInfo(m_nAdapter, info));
    auto* adapter = new TiXmlElement("d3d:adapter");
    root->LinkEndChild(adapter);
    auto* deviceName = new TiXmlElement("d3d:os-device-name");
    deviceName->LinkEndChild(new TiXmlText(info.deviceName.c_str()));
    adapter->LinkEndChild(deviceName);
    auto* driver = new TiXmlElement("d3d:driver");
    driver->LinkEndChild(new TiXmlText(info.driver.c_str()));
    char buffer[32];
    // Written in hexadecimal without a prefix; 64 bits need at most 16 digits, which fits the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(info.driverVersion));
    driver->SetAttribute("version", buffer);
    std::snprintf(buffer, sizeof buffer, "%u", info.revision);
    driver->SetAttribute("revision", buffer);
    adapter->LinkEndChild(driver);
    std::snprintf(buffer, sizeof buffer, "%u", info.vendorId);
    adapter->SetAttribute("vendor-id", buffer);
    auto* description = new TiXmlElement("d3d:description");
    description->LinkEndChild(new TiXmlText(info.description.c_str()));
    adapter->LinkEndChild(description);

    auto* caps = new TiXmlElement("d3d:caps");
    root->LinkEndChild(caps);
    auto* texture = new TiXmlElement("d3d:texture");
    texture->SetAttribute("square-only", yesNo(m_caps.textureCaps & gpu9::textureCap::squareOnly));
    texture->SetAttribute("pow2", yesNo(m_caps.textureCaps & gpu9::textureCap::pow2));
    texture->SetAttribute("non-pow2-conditional", yesNo(m_caps.textureCaps & gpu9::textureCap::nonPow2Conditional));
    std::snprintf(buffer, sizeof buffer, "%u", m_caps.maxTextureWidth);
    texture->SetAttribute("max-width", buffer);
    std::snprintf(buffer, sizeof buffer, "%u", m_caps.maxTextureHeight);
    texture->SetAttribute("max-height", buffer);
    std::snprintf(buffer, sizeof buffer, "%u", m_caps.maxTextureAspectRatio);
    texture->SetAttribute("max-aspect-ratio", buffer);
    caps->LinkEndChild(texture);
    auto* vertexShader = new TiXmlElement("d3d:vertexshader");
    vertexShader->SetAttribute("profile", getVertexShaderProfile(m_caps).c_str());
    caps->LinkEndChild(vertexShader);
    auto* pixelShader = new TiXmlElement("d3d:pixelshader");
    pixelShader->SetAttribute("profile", getPixelShaderProfile(m_caps).c_str());
    caps->LinkEndChild(pixelShader);

    gpu9::DisplayMode mode;
    // The display mode is optional: if it cannot be read, its element is left out, whereas a
    // failed adapter query above throws.
    if (m_pDirect3D->displayMode(m_nAdapter, mode) >= 0) {
        auto* display = new TiXmlElement("d3d:display-mode");
        std::snprintf(buffer, sizeof buffer, "%u", mode.width);
        display->SetAttribute("width", buffer);
        std::snprintf(buffer, sizeof buffer, "%u", mode.height);
        display->SetAttribute("height", buffer);
        display->SetAttribute("format", getFormatName(static_cast<uint32_t>(mode.format)));
        root->LinkEndChild(display);
    }

    TiXmlPrinter printer;
    document.Accept(&printer);
    // The text belongs to the printer, so it is copied into the returned string before the printer
    // goes.
    return printer.CStr();
}

// Packs each version as major * 256 + minor: 3.0 gives 768, and 2 with the extended minor 10 gives
// 522. Capabilities are read on demand, without creating a device, and either pointer may be null.
void CFactory::getShaderVersions(uint32_t* vertexVersion, uint32_t* pixelVersion) {
    if (!m_bCapsRead) chooseAdapter();
    uint32_t major = 0, minor = 0;
    getVertexShaderVersion(m_caps, &major, &minor);
    if (vertexVersion) *vertexVersion = major * 256 + minor;
    getPixelShaderVersion(m_caps, &major, &minor);
    if (pixelVersion) *pixelVersion = major * 256 + minor;
}

uint32_t CFactory::getTextureMemory() {
    ensureDevice();
    // The shift divides by 1048576, so 268435456 becomes 256; a remainder is cut off.
    return static_cast<uint32_t>(m_pDevice->availableTextureMemory() >> 20);
}

peru::P<IFactory> createFactory(WindowHandle focusWindow) {
    return makeFactory(gpu9::AdapterKind::hardware, focusWindow);
}

peru::P<IFactory> createSoftwareFactory(WindowHandle focusWindow) {
    return makeFactory(gpu9::AdapterKind::software, focusWindow);
}

// Packs four numbers into two words, as in 4.09.00.0904: high is 4 * 65536 + 9 = 0x40009 and low
// is 904. The %d conversion reads decimal despite leading zeros. With fewer than four numbers it
// returns false and leaves both outputs alone.
bool parseDirectXVersion(const char* text, uint32_t* high, uint32_t* low) {
    if (!text) return false;
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    if (high) *high = uint32_t(a) * 65536u + uint32_t(b);
    if (low) *low = uint32_t(c) * 65536u + uint32_t(d);
    return true;
}

bool isDirect3D9Version(const char* text) {
    uint32_t high = 0, low = 0;
    if (!parseDirectXVersion(text, &high, &low)) return false;
    // The low word counts only when the high word is exactly 4.09: there 902 is refused and 904
    // accepted, while 4.10 passes with any low word.
    return high > 0x40009u || (high == 0x40009u && low > 902u);
}

namespace {
// The runtime counts as installed when the EGL and OpenGL libraries load.
bool runtimeLibrariesPresent() {
    for (const char* name : {"libEGL.so.1", "libOpenGL.so.0"}) {
        // Loading is only a probe, so the handle is closed at once and the first library that
        // fails settles the answer.
        void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        if (!handle) return false;
        dlclose(handle);
    }
    return true;
}
constexpr char kInstalledVersion[] = "4.09.00.0904";
}  // namespace

// Reports the fixed version text when the libraries load. Otherwise it returns false and the
// outputs keep their values.
bool getDirectXVersion(uint32_t* high, uint32_t* low) {
    if (!runtimeLibrariesPresent()) return false;
    return parseDirectXVersion(kInstalledVersion, high, low);
}

bool isDirect3D9Available() {
    return runtimeLibrariesPresent() && isDirect3D9Version(kInstalledVersion);
}

// Reads the major version from the second byte and the minor from the lowest: 0xFFFF0200 gives 2
// and 0. Plain 2.0 is then refined by the optional features, and other versions pass unchanged.
void getPixelShaderVersion(const gpu9::DeviceCaps& caps, uint32_t* major, uint32_t* minor) {
    uint32_t nMajor = (caps.pixelShaderVersion >> 8) & 0xFF;
    uint32_t nMinor = caps.pixelShaderVersion & 0xFF;
    if (nMajor == 2 && nMinor == 0) {
        // The order matters: with all five low bits and 32 temporaries both tests would hold, and
        // the first one wins with minor 10. Bit 0x10 alone needs 32 temporaries and gives 11.
        if ((caps.ps20.caps & 0x1F) == 0x1F && caps.ps20.numTemps >= 22)
            nMinor = 10;
        else if ((caps.ps20.caps & 0x10) && caps.ps20.numTemps >= 32)
            nMinor = 11;
    }
    if (major) *major = nMajor;
    if (minor) *minor = nMinor;
}

void getVertexShaderVersion(const gpu9::DeviceCaps& caps, uint32_t* major, uint32_t* minor) {
    uint32_t nMajor = (caps.vertexShaderVersion >> 8) & 0xFF;
    uint32_t nMinor = caps.vertexShaderVersion & 0xFF;
    // All three conditions must hold for the extended minor 10; with 12 temporaries the version
    // stays 2.0.
    if (nMajor == 2 && nMinor == 0 && (caps.vs20.caps & 1) && caps.vs20.numTemps >= 13 &&
        caps.vs20.dynamicFlowControlDepth > 0)
        nMinor = 10;
    if (major) *major = nMajor;
    if (minor) *minor = nMinor;
}

std::string getPixelShaderProfile(const gpu9::DeviceCaps& caps) {
    uint32_t major = 0, minor = 0;
    getPixelShaderVersion(caps, &major, &minor);
    char buffer[32];
    // Hexadecimal output turns the extended minors into the letters of the profile names: 10 gives
    // ps_2_a and 11 gives ps_2_b, while 3.0 gives ps_3_0.
    std::snprintf(buffer, sizeof buffer, "ps_%x_%x", major, minor);
    return buffer;
}

std::string getVertexShaderProfile(const gpu9::DeviceCaps& caps) {
    uint32_t major = 0, minor = 0;
    getVertexShaderVersion(caps, &major, &minor);
    char buffer[32];
    // As for pixel shaders, minor 10 comes out as a letter, giving vs_2_a.
    std::snprintf(buffer, sizeof buffer, "vs_%x_%x", major, minor);
    return buffer;
}

const char* getFormatName(uint32_t format) {
    for (const SFormatName& entry : kFormatNames)
        if (entry.nCode == format) return entry.szName;
    // An unknown code gives an empty text, not null, so the report can use the result directly as
    // an attribute.
    return "";
}

int getFormatNameCount() { return static_cast<int>(std::size(kFormatNames)); }

}  // namespace m3d::dx9
