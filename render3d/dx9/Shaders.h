// Shaders of the Direct3D 9 back end: variable tables that feed constant registers from scene
// variables, the shader compiler and its descriptions, shaders and shader programs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu9.h"
#include "render3d/Shaders.h"
#include "render3d/Variables.h"
#include "render3d/dx9/Factory.h"
#include "render3d/dx9/RenderDevice.h"

namespace m3d::dx9 {

// Which scene variable feeds which constant register, and which texture slot each sampler reads.
class CVariableTable : public peru::CObject {
public:
    static constexpr int32_t kKindBool = 0;
    static constexpr int32_t kKindInt4 = 1;
    static constexpr int32_t kKindFloat4 = 2;
    static constexpr int32_t kKindSampler = 3;

    struct SEntry {
        int32_t nKind = 0;
        int32_t nRegister = 0;
        std::string sDefault;  // bytes, possibly empty
        std::vector<uint32_t> padded;  // the default in whole 16-byte registers
    };

    CVariableTable() = default;
    // From the constants the compiler reports; members are walked depth first.
    explicit CVariableTable(const std::vector<gpu9::ShaderConstant>& constants);
    // From the text of a "variable-table" element; malformed text raises std::runtime_error.
    explicit CVariableTable(const std::string& xml);

    // Sends every non-sampler entry's value; raises CError and stops at the first failure.
    void applyConstants(gpu9::Device& device, IVariables* variables, bool vertexShader) const;
    // The texture slot the sampler reads, or -1.
    int32_t getSamplerIndex(IVariables* variables, int32_t sampler) const;

    const std::map<std::string, SEntry>& getEntries() const noexcept { return m_entries; }
    const std::map<int32_t, std::string>& getSamplerNames() const noexcept { return m_samplers; }

private:
    // Rebuilds the sampler index and the padded defaults.
    void finish();

    std::map<int32_t, std::string> m_samplers;
    std::map<std::string, SEntry> m_entries;
};

// Holds a shader's code (GLSL text packed in 32-bit tokens) and its variable table.
class CShaderCompiler : public SDirectXAPI, public peru::CObject {
public:
    CShaderCompiler(const SDirectXAPI& api, bool debug);

    // Null when there is no code.
    const uint32_t* getCode() const noexcept { return m_code.empty() ? nullptr : m_code.data(); }
    size_t getTokenCount() const noexcept { return m_code.size(); }
    peru::P<CVariableTable> getVariableTable() const { return m_pVariableTable; }
    // Compiles a GLSL file (UTF-8 path) for the profile; raises CError with the compiler's log.
    void compileFromFile(const std::string& fileName, const std::string& profile);

protected:
    bool m_bDebug;
    std::vector<uint32_t> m_code;
    peru::P<CVariableTable> m_pVariableTable;
};

class CShaderDescription : public IShaderDescription, public CShaderCompiler {
public:
    static constexpr int32_t kPixelShader = 0;
    static constexpr int32_t kVertexShader = 1;

    CShaderDescription(const std::string& vertexProfile, const std::string& pixelProfile, const SDirectXAPI& api);

    void load(const peru::String& fileName) override;
    peru::String getFileName() const override { return m_sFileName; }
    peru::String getProfile() const override { return peru::String::fromUTF8(m_sProfile); }
    int32_t getShaderKind() const override { return m_nKind; }

private:
    void loadPrecompiled(const std::string& path);

    std::string m_sPixelProfile;
    std::string m_sVertexProfile;
    std::string m_sProfile;
    peru::String m_sFileName;
    int32_t m_nKind = kPixelShader;
};

class CPixelShader : public peru::CObject, public IPixelShader {
public:
    explicit CPixelShader(std::shared_ptr<gpu9::Device> device);
    void load(IShaderDescription* description) override;

    const std::shared_ptr<gpu9::PixelProgram>& getD3DShader() const noexcept { return m_pShader; }
    peru::P<CVariableTable> getVariableTable() const { return m_pVariableTable; }
    // The file the shader was loaded from, for errors.
    const std::string& getName() const noexcept { return m_sName; }

private:
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::PixelProgram> m_pShader;
    peru::P<CVariableTable> m_pVariableTable;
    std::string m_sName;
};

class CVertexShader : public peru::CObject, public IVertexShader {
public:
    explicit CVertexShader(std::shared_ptr<gpu9::Device> device);
    void load(IShaderDescription* description) override;

    const std::shared_ptr<gpu9::VertexProgram>& getD3DShader() const noexcept { return m_pShader; }
    // Null until loaded.
    peru::P<CVariableTable> getVariableTable() const { return m_pVariableTable; }
    const std::string& getName() const noexcept { return m_sName; }

private:
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::VertexProgram> m_pShader;
    peru::P<CVariableTable> m_pVariableTable;
    std::string m_sName;
};

class CShaderProgram : public peru::CObject, public IShaderProgram, public IDrawProgram {
public:
    CShaderProgram() = default;

    void noopFirst() override {}
    void setVertexShader(IVertexShader* shader) override;
    peru::P<IVertexShader> getVertexShader() override { return m_pVertexShader.get(); }
    peru::P<IVertexShader> getVertexShader() const override { return m_pVertexShader.get(); }
    void setPixelShader(IPixelShader* shader) override;
    peru::P<IPixelShader> getPixelShader() override { return m_pPixelShader.get(); }
    peru::P<IPixelShader> getPixelShader() const override { return m_pPixelShader.get(); }
    void noopLast() override {}

    void applyConstants(gpu9::Device& device, CVariables* variables) override;
    std::shared_ptr<gpu9::PixelProgram> getD3DPixelShader() const override;
    std::shared_ptr<gpu9::VertexProgram> getD3DVertexShader() const override;
    int32_t getSamplerIndex(CVariables* variables, int32_t sampler) override;

private:
    peru::P<CVertexShader> m_pVertexShader;
    peru::P<CPixelShader> m_pPixelShader;
};

// Packs text into NUL-padded 32-bit tokens, the form the device takes shader code in.
std::vector<uint32_t> packShaderText(const std::string& text);

}  // namespace m3d::dx9
