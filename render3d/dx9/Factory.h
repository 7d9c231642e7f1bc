// Entry into the Direct3D 9 back end: the factory with its one device, the capability check
// and report, and the helpers that name shader profiles and formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gpu9.h"
#include "render3d/RenderDevice.h"
#include "render3d/dx9/Error.h"

namespace m3d::dx9 {

// The runtime's entry points, copied into every render device and shader description.
struct SDirectXAPI {
    gpu9::Result (*pfnCreateRuntime)(gpu9::AdapterKind, std::shared_ptr<gpu9::Runtime>&) = nullptr;
    gpu9::Result (*pfnCompileShaderText)(const std::string&, const std::string&, gpu9::CompiledShader&) = nullptr;
    gpu9::Result (*pfnCompileShaderFile)(const std::string&, const std::string&, const std::string&,
                                         std::uint32_t, gpu9::CompiledShader&) = nullptr;
};

class IFactory : public virtual m3d::IFactory {
public:
    // Each major * 256 + minor, so 2_a reads 0x20A.
    virtual void getShaderVersions(uint32_t* vertexVersion, uint32_t* pixelVersion) = 0;
    // Available texture memory in whole megabytes.
    virtual uint32_t getTextureMemory() = 0;
};

class CFactory : public IFactory, public peru::CObject, public SDirectXAPI {
public:
    CFactory(const SDirectXAPI& api, gpu9::AdapterKind kind, WindowHandle focusWindow);
    ~CFactory() override;

    peru::P<IRenderDevice> createRenderDevice() override;
    peru::P<IWindowDisplayContext> createWindowDisplayContext(WindowHandle window) override;
    peru::P<IOffscreenDisplayContext> createOffscreenDisplayContext() override;
    peru::P<ISurface> createSurface() override;
    peru::P<IShaderDescription> createShaderDescription() override;
    bool checkAdapter() override;
    std::string getGraphicsInfo() override;
    void getShaderVersions(uint32_t* vertexVersion, uint32_t* pixelVersion) override;
    uint32_t getTextureMemory() override;

    void chooseAdapter();
    // False when no candidate is available.
    bool findBackBufferFormat(gpu9::Format displayFormat, gpu9::Format& out);
    bool findDepthStencilFormat(gpu9::Format displayFormat, gpu9::Format& out);
    gpu9::PresentParams fillPresentParameters(WindowHandle window);
    void createDevice(WindowHandle window);
    std::shared_ptr<gpu9::SwapChain> createAdditionalSwapChain(WindowHandle window);
    std::shared_ptr<gpu9::Runtime> getDirect3D() const { return m_pDirect3D; }
    std::shared_ptr<gpu9::Device> getDevice() const { return m_pDevice; }
    const gpu9::DeviceCaps& getCaps() const noexcept { return m_caps; }

private:
    // Makes the device with the focus window when there is none yet.
    void ensureDevice();

    WindowHandle m_hFocusWindow;
    std::shared_ptr<gpu9::Runtime> m_pDirect3D;
    uint32_t m_nAdapter = 0;
    gpu9::DeviceType m_eDeviceType = gpu9::DeviceType::hal;
    int32_t m_nWindowed = 1;
    std::shared_ptr<gpu9::Device> m_pDevice;
    gpu9::DeviceCaps m_caps;
    bool m_bCapsRead = false;
};

// The hardware adapter, and the software renderer (llvmpipe); neither falls back to the other.
// An adapter that cannot start raises CError with kResultNotAvailable.
peru::P<IFactory> createFactory(WindowHandle focusWindow);
peru::P<IFactory> createSoftwareFactory(WindowHandle focusWindow);

// The runtime's version as "a.b.c.d"; false when no runtime libraries are there.
bool getDirectXVersion(uint32_t* high, uint32_t* low);
bool isDirect3D9Available();
// Parses "%d.%d.%d.%d" into high = a << 16 | b, low = c << 16 | d; exactly four numbers.
bool parseDirectXVersion(const char* text, uint32_t* high, uint32_t* low);
// Above 4.9.0.902.
bool isDirect3D9Version(const char* text);

void getPixelShaderVersion(const gpu9::DeviceCaps& caps, uint32_t* major, uint32_t* minor);
void getVertexShaderVersion(const gpu9::DeviceCaps& caps, uint32_t* major, uint32_t* minor);
std::string getPixelShaderProfile(const gpu9::DeviceCaps& caps);
std::string getVertexShaderProfile(const gpu9::DeviceCaps& caps);
// The format's enumerator name; "" for a code outside the table.
const char* getFormatName(uint32_t format);
// Number of named formats.
int getFormatNameCount();

// Namespace of the report's elements.
extern const char kReportNamespaceD3D[];

}  // namespace m3d::dx9
