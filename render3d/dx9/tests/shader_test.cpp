/*
 * Follows shader constants from their description to the device. A variable table is built from
 * XML text or from a compiled shader's constant list; when applied, it walks its entries in name
 * order, looks each one up among the variables and sends it, falling back to the entry's default
 * bytes. A recording device captures those calls word for word. Shader descriptions choose what to
 * do with a file by its extension and bring a table with them, and the last test runs such a
 * shader in a real draw and checks the pixel.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Dx9TestSupport.h"
#include "render3d/ImageReader.h"
#include "render3d/ResourceStore.h"
#include "render3d/dx9/Shaders.h"

namespace m3d::dx9 {
namespace {

namespace fs = std::filesystem;

// A device that only records the constants sent to it; every other call is refused.
class CConstantRecorder : public gpu9::Device {
public:
    // One constant upload. The values are kept as raw 32-bit words, so that floats, integers and
    // booleans share one form and compare bit for bit.
    struct SCall {
        char stage;  // 'v' or 'p'
        char type;   // 'F', 'I' or 'B'
        uint32_t first;
        uint32_t count;
        std::vector<uint32_t> words;
    };
    // In the order the calls were made. Nothing here empties it, so a test that applies a table
    // twice clears it in between.
    std::vector<SCall> calls;

    gpu9::Result caps(gpu9::DeviceCaps&) const override { return gpu9::failed; }
    std::uint64_t availableTextureMemory() const override { return 0; }
    gpu9::Result creationParams(gpu9::CreationParams&) const override { return gpu9::failed; }
    gpu9::Result swapChain(std::uint32_t, std::shared_ptr<gpu9::SwapChain>&) override { return gpu9::failed; }
    gpu9::Result createAdditionalSwapChain(const gpu9::PresentParams&, std::shared_ptr<gpu9::SwapChain>&) override {
        return gpu9::failed;
    }
    gpu9::Result createRenderTarget(std::uint32_t, std::uint32_t, gpu9::Format, std::shared_ptr<gpu9::Surface>&) override {
        return gpu9::failed;
    }
    gpu9::Result createDepthStencil(std::uint32_t, std::uint32_t, gpu9::Format, std::shared_ptr<gpu9::Surface>&) override {
        return gpu9::failed;
    }
    gpu9::Result createOffscreenPlain(std::uint32_t, std::uint32_t, gpu9::Format, gpu9::Pool,
                                      std::shared_ptr<gpu9::Surface>&) override {
        return gpu9::failed;
    }
    gpu9::Result createTexture(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, gpu9::Format, gpu9::Pool,
                               std::shared_ptr<gpu9::Texture>&) override {
        return gpu9::failed;
    }
    gpu9::Result createCubeTexture(std::uint32_t, std::uint32_t, std::uint32_t, gpu9::Format, gpu9::Pool,
                                   std::shared_ptr<gpu9::CubeTexture>&) override {
        return gpu9::failed;
    }
    gpu9::Result createVertexBuffer(std::uint32_t, std::uint32_t, gpu9::Pool, std::shared_ptr<gpu9::VertexBuffer>&) override {
        return gpu9::failed;
    }
    gpu9::Result createIndexBuffer(std::uint32_t, std::uint32_t, gpu9::Format, gpu9::Pool,
                                   std::shared_ptr<gpu9::IndexBuffer>&) override {
        return gpu9::failed;
    }
    gpu9::Result createVertexLayout(const gpu9::VertexElement*, std::shared_ptr<gpu9::VertexLayout>&) override {
        return gpu9::failed;
    }
    gpu9::Result createVertexProgram(const std::uint32_t*, std::size_t, std::shared_ptr<gpu9::VertexProgram>&,
                                     std::string*) override {
        return gpu9::failed;
    }
    gpu9::Result createPixelProgram(const std::uint32_t*, std::size_t, std::shared_ptr<gpu9::PixelProgram>&,
                                    std::string*) override {
        return gpu9::failed;
    }
    gpu9::Result updateTexture(gpu9::Texture&, gpu9::Texture&) override { return gpu9::failed; }
    gpu9::Result updateTexture(gpu9::CubeTexture&, gpu9::CubeTexture&) override { return gpu9::failed; }
    gpu9::Result readRenderTarget(gpu9::Surface&, gpu9::Surface&) override { return gpu9::failed; }
    gpu9::Result setRenderTarget(std::uint32_t, const std::shared_ptr<gpu9::Surface>&) override { return gpu9::failed; }
    gpu9::Result setDepthStencil(const std::shared_ptr<gpu9::Surface>&) override { return gpu9::failed; }
    gpu9::Result setViewport(const gpu9::Viewport&) override { return gpu9::failed; }
    gpu9::Result clear(std::uint32_t, std::uint32_t, float, std::uint32_t) override { return gpu9::failed; }
    gpu9::Result beginScene() override { return gpu9::failed; }
    gpu9::Result endScene() override { return gpu9::failed; }
    gpu9::Result setRenderState(gpu9::RenderState, std::uint32_t) override { return gpu9::failed; }
    gpu9::Result setSamplerState(std::uint32_t, gpu9::SamplerState, std::uint32_t) override { return gpu9::failed; }
    gpu9::Result setStageState(std::uint32_t, gpu9::StageState, std::uint32_t) override { return gpu9::failed; }
    gpu9::Result setMaterial(const gpu9::Material&) override { return gpu9::failed; }
    gpu9::Result setTransform(gpu9::TransformKind, const float[16]) override { return gpu9::failed; }
    gpu9::Result setTexture(std::uint32_t, const std::shared_ptr<gpu9::Texture>&) override { return gpu9::failed; }
    gpu9::Result setTexture(std::uint32_t, const std::shared_ptr<gpu9::CubeTexture>&) override { return gpu9::failed; }
    gpu9::Result setVertexProgram(const std::shared_ptr<gpu9::VertexProgram>&) override { return gpu9::failed; }
    gpu9::Result setPixelProgram(const std::shared_ptr<gpu9::PixelProgram>&) override { return gpu9::failed; }
    // The six constant setters share one recorder and differ only in the stage and type letters
    // they pass.
    gpu9::Result setVertexConstantF(std::uint32_t r, const float* v, std::uint32_t n) override { return record('v', 'F', r, v, n); }
    gpu9::Result setVertexConstantI(std::uint32_t r, const std::int32_t* v, std::uint32_t n) override { return record('v', 'I', r, v, n); }
    gpu9::Result setVertexConstantB(std::uint32_t r, const std::int32_t* v, std::uint32_t n) override { return record('v', 'B', r, v, n); }
    gpu9::Result setPixelConstantF(std::uint32_t r, const float* v, std::uint32_t n) override { return record('p', 'F', r, v, n); }
    gpu9::Result setPixelConstantI(std::uint32_t r, const std::int32_t* v, std::uint32_t n) override { return record('p', 'I', r, v, n); }
    gpu9::Result setPixelConstantB(std::uint32_t r, const std::int32_t* v, std::uint32_t n) override { return record('p', 'B', r, v, n); }
    gpu9::Result setStreamSource(std::uint32_t, const std::shared_ptr<gpu9::VertexBuffer>&, std::uint32_t, std::uint32_t) override {
        return gpu9::failed;
    }
    gpu9::Result setIndices(const std::shared_ptr<gpu9::IndexBuffer>&) override { return gpu9::failed; }
    gpu9::Result setVertexLayout(const std::shared_ptr<gpu9::VertexLayout>&) override { return gpu9::failed; }
    gpu9::Result draw(gpu9::Primitive, std::uint32_t, std::uint32_t) override { return gpu9::failed; }
    gpu9::Result drawIndexed(gpu9::Primitive, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return gpu9::failed;
    }
    // Always empty; tests that use this device look at the recorded calls instead.
    gpu9::CallCounters counters() const override { return {}; }
    void resetCounters() override {}

private:
    // Booleans are one word a register, the others four.
    gpu9::Result record(char stage, char type, uint32_t first, const void* values, uint32_t count) {
        SCall call{stage, type, first, count, {}};
        // A matrix sent as four float registers takes 4 * 4 = 16 words, while four booleans take
        // 4.
        call.words.resize(type == 'B' ? count : 4 * count);
        std::memcpy(call.words.data(), values, call.words.size() * 4);
        calls.push_back(std::move(call));
        return gpu9::ok;
    }
};

// The bit pattern of a float, for comparing with recorded words: 1.0f gives 0x3F800000. Copying
// the bytes avoids an invalid pointer cast.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Wraps the entries in the root element that the parser demands; an empty argument makes a valid
// table without entries.
std::string varTable(const std::string& vars) { return "<variable-table>" + vars + "</variable-table>"; }

TEST(m3dDx9VariableTable, MalformedTextIsRefused) {
    // Each text has one fault: a missing attribute, a type in the wrong case (type names are
    // case-sensitive), XML that breaks off, or the wrong root element.
    struct Case {
        std::string xml, message;
    } cases[] = {
        {varTable("<var index='1' type='float4'/>"), "Expected attribute 'name'"},
        {varTable("<var name='a' type='float4'/>"), "Expected attribute 'index'"},
        {varTable("<var name='a' index='1'/>"), "Expected attribute 'type'"},
        {varTable("<var name='a' index='1' type='Float4'/>"), "Invalid attribute value for 'type'"},
        {"<variable-table><var", "XML Error"},
        {"<variables/>", "Unexpected element"},
    };
    for (const Case& c : cases) {
        try {
            peru::makeObject<CVariableTable>(c.xml);
            FAIL() << c.xml;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message) << c.xml;
        }
    }
}

TEST(m3dDx9VariableTable, EntriesFromText) {
    // Defaults are lists of hexadecimal numbers, one byte each. A number too large for a byte
    // keeps its low eight bits, so 102 becomes 02. The unknown element between the entries is
    // skipped.
    auto table = peru::makeObject<CVariableTable>(varTable(
        "<var name='b' index='2' type='int4' default='1 0 0 0'/><other/>"
        "<var name='b' index='3' type='bool' default='ff 102'/>"
        "<var name='tex' index='0' type='sample'/><var name='atex' index='0' type='sample'/>"));
    const auto& entries = table->getEntries();
    // Three names, b, tex and atex: the second b merges into the first.
    ASSERT_EQ(entries.size(), 3u);
    // A repeated name takes the later kind and register and adds its bytes.
    EXPECT_EQ(entries.at("b").nKind, CVariableTable::kKindBool);
    EXPECT_EQ(entries.at("b").nRegister, 3);
    // The first entry gives 01 00 00 00 and the second adds ff 02. The length is spelled out
    // because the string contains zero bytes and would otherwise end after the first byte.
    EXPECT_EQ(entries.at("b").sDefault, std::string("\x01\x00\x00\x00\xff\x02", 6));
    // Two samplers on one register: the later name in byte order wins.
    ASSERT_EQ(table->getSamplerNames().size(), 1u);
    EXPECT_EQ(table->getSamplerNames().at(0), "tex");
}

// All five entries are declared as float4, yet the call that is made depends on the variable
// found: an integer goes out through the integer setter.
TEST(m3dDx9VariableTable, ConstantsFollowTheVariablesType) {
    auto table = peru::makeObject<CVariableTable>(varTable(
        "<var name='scale' index='4' type='float4'/>"
        "<var name='count' index='5' type='float4'/>"
        "<var name='tint' index='6' type='float4'/>"
        "<var name='world' index='8' type='float4'/>"
        "<var name='zdefault' index='12' type='float4' default='3f 80 0 0'/>"));
    auto variables = peru::makeObject<CVariables>();
    variables->createFloat("scale")->setValue(2.5f);
    variables->createInt("count")->setValue(7);
    variables->createVector("tint")->setValue(ttm::makeVector(1, 2, 3, 4));
    ttm::TMatrix44f world;
    // Each element holds its own index, so a transposed or shifted matrix would be noticed.
    for (int i = 0; i < 16; ++i) world[i] = float(i);
    variables->createMatrix("world")->setValue(world);

    CConstantRecorder device;
    // The last argument picks the stage: false sends to the pixel shader, true to the vertex
    // shader.
    table->applyConstants(device, variables.get(), false);
    ASSERT_EQ(device.calls.size(), 5u);
    // In name order: count, scale, tint, world, zdefault.
    const auto& count = device.calls[0];
    EXPECT_EQ(count.type, 'I');
    EXPECT_EQ(count.first, 5u);
    // A single number fills the first component and the other three are sent as zero.
    EXPECT_EQ(count.words, (std::vector<uint32_t>{7, 0, 0, 0}));
    const auto& scale = device.calls[1];
    EXPECT_EQ(scale.stage, 'p');
    EXPECT_EQ(scale.type, 'F');
    EXPECT_EQ(scale.first, 4u);
    EXPECT_EQ(scale.words, (std::vector<uint32_t>{bitsOf(2.5f), 0, 0, 0}));
    EXPECT_EQ(device.calls[2].words, (std::vector<uint32_t>{bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)}));
    // A matrix takes four registers starting at its own, here 8 to 11. Word 13 holds element 13,
    // so the elements go out in their stored order.
    EXPECT_EQ(device.calls[3].count, 4u);
    EXPECT_EQ(device.calls[3].words[13], bitsOf(13));
    const auto& fallback = device.calls[4];
    EXPECT_EQ(fallback.type, 'F');
    EXPECT_EQ(fallback.first, 12u);
    EXPECT_EQ(fallback.count, 1u);
    // The default bytes 3f 80 00 00 are copied as they stand, so on a little-endian machine the
    // first byte becomes the lowest and the word reads 0x0000803f. The rest of the register is
    // filled with zeros.
    EXPECT_EQ(fallback.words, (std::vector<uint32_t>{0x0000803f, 0, 0, 0}));

    // Starts a fresh record for the second pass, which repeats the same five calls for the vertex
    // stage.
    device.calls.clear();
    table->applyConstants(device, variables.get(), true);
    ASSERT_EQ(device.calls.size(), 5u);
    EXPECT_EQ(device.calls[1].stage, 'v');

    // Neither a variable nor a default: the draw cannot go on.
    auto missing = peru::makeObject<CVariableTable>(varTable("<var name='nothing' index='0' type='float4'/>"));
    try {
        missing->applyConstants(device, variables.get(), false);
        FAIL();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), kResultFail);
        // The message names the variable, so a failed draw can be traced to the value that was not
        // set.
        EXPECT_EQ(e.getText(), "variable \"nothing\" is not set");
    }
}

TEST(m3dDx9VariableTable, SamplersReadTheirSlotFromVariables) {
    auto table = peru::makeObject<CVariableTable>(
        varTable("<var name='picture' index='1' type='sample'/><var name='mask' index='2' type='sample'/>"
                 "<var name='other' index='3' type='sample'/>"));
    auto variables = peru::makeObject<CVariables>();
    // A float slot number is cut to a whole number and not rounded: 1.9 gives slot 1.
    variables->createFloat("picture")->setValue(1.9f);
    variables->createInt("mask")->setValue(3);
    // A matrix cannot name a slot, so sampler 3 answers -1, the same answer as for a register
    // without a sampler or a variable that does not exist.
    variables->createMatrix("other");
    EXPECT_EQ(table->getSamplerIndex(variables.get(), 1), 1);
    EXPECT_EQ(table->getSamplerIndex(variables.get(), 2), 3);
    EXPECT_EQ(table->getSamplerIndex(variables.get(), 3), -1);
    EXPECT_EQ(table->getSamplerIndex(variables.get(), 0), -1);
    auto empty = peru::makeObject<CVariables>();
    EXPECT_EQ(table->getSamplerIndex(empty.get(), 1), -1);
}

// A structure gives an entry for itself and one for each member, so light, light.colour and
// picture make three. The sampler's register leads to its name.
TEST(m3dDx9VariableTable, ConstantTablesAreWalkedDepthFirst) {
    gpu9::ShaderConstant light;
    light.name = "light";
    light.registerIndex = 2;
    gpu9::ShaderConstant member;
    member.name = "light.colour";
    member.registerIndex = 3;
    member.set = gpu9::RegisterSet::int4;
    member.defaultValue = {1, 2};
    // The member is copied here, so it has to be filled in first, just as the structure must be
    // complete before the table's list copies it.
    light.members.push_back(member);
    gpu9::ShaderConstant sampler;
    sampler.name = "picture";
    sampler.set = gpu9::RegisterSet::sampler;
    sampler.registerIndex = 5;
    auto table = peru::makeObject<CVariableTable>(std::vector<gpu9::ShaderConstant>{light, sampler});
    ASSERT_EQ(table->getEntries().size(), 3u);
    EXPECT_EQ(table->getEntries().at("light.colour").nKind, CVariableTable::kKindInt4);
    EXPECT_EQ(table->getEntries().at("light.colour").sDefault, std::string("\x01\x02", 2));
    EXPECT_EQ(table->getSamplerNames().at(5), "picture");
}

// ---- descriptions, shaders and programs on a device ----

class CScratch {
public:
    CScratch() {
        m_path = fs::temp_directory_path() / ("m3d_shader_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so files left by an earlier run that ended abruptly may be lying
        // here.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~CScratch() { fs::remove_all(m_path); }
    // Ends in a slash, so that a file name can be appended directly.
    std::string folder() const { return m_path.string() + "/"; }
    std::string write(const std::string& name, const std::string& text) const {
        // Binary mode keeps line ends as given. The stream is a temporary that closes at the end
        // of the statement, so the file is complete on disk before its path is returned.
        std::ofstream(m_path / name, std::ios::binary) << text;
        return (m_path / name).string();
    }

private:
    fs::path m_path;
};

const char* const kPixelSource = R"(#version 450 core
layout(location = 0) in vec4 diffuse;
layout(location = 4) uniform vec4 scale;
layout(location = 0) out vec4 result;
void main() { result = vec4(scale.x / 4.0, scale.y, 0.0, 1.0); }
)";

// Puts the code elements first and the table after them. An empty table argument leaves the table
// element out, which one of the refused cases needs.
std::string precompiled(const std::string& root, const std::string& codes, const std::string& table = varTable("")) {
    return "<" + root + ">" + codes + table + "</" + root + ">";
}

class m3dDx9Shaders : public ::testing::Test {
protected:
    CScratch scratch;
    test::Rig rig{4, 4};
    // Makes an unloaded description. The two profiles decide which code element of a precompiled
    // file is taken.
    peru::P<CShaderDescription> description(const std::string& vertexProfile = "vs_2_0",
                                            const std::string& pixelProfile = "ps_2_0") {
        return peru::makeObject<CShaderDescription>(vertexProfile, pixelProfile,
                                                    static_cast<const SDirectXAPI&>(*rig.renderDevice));
    }
};

TEST_F(m3dDx9Shaders, PrecompiledDescriptions) {
    const std::string cdata = "<code profile='vs_2_0'><![CDATA[" + std::string(kPixelSource) + "]]></code>";
    auto vertex = description();
    vertex->load(peru::String::fromUTF8(scratch.write("v.cpsh", precompiled("vertexshader", cdata))));
    EXPECT_EQ(vertex->getShaderKind(), 1);
    ASSERT_TRUE(vertex->getCode());
    // For source carried in CDATA the code pointer leads to the text itself, unchanged and ended
    // by a zero. It is a pixel source under a vertex profile, and loading does not object.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vertex->getCode())), kPixelSource);

    auto hex = description();
    // Plain text is read as hexadecimal words parted by white space: 1f, 2 and ffff give 31, 2 and
    // 65535. Reading stops at zz, so the 7 after it is not taken.
    hex->load(peru::String::fromUTF8(scratch.write(
        "h.cpsh", precompiled("pixelshader", "<code profile='ps_2_0'>1f 2\n ffff zz 7</code>",
                              varTable("<var name='a' index='1' type='float4'/>")))));
    EXPECT_EQ(hex->getShaderKind(), 0);
    EXPECT_EQ(std::vector<uint32_t>(hex->getCode(), hex->getCode() + hex->getTokenCount()),
              (std::vector<uint32_t>{31, 2, 65535}));
    EXPECT_EQ(hex->getVariableTable()->getEntries().size(), 1u);
    EXPECT_EQ(peru::toStdString(hex->getProfile()), "");

    // The profile asked for can be set per case; the first case needs one that the file does not
    // offer.
    struct Case {
        std::string text, message;
        std::string pixelProfile = "ps_2_0";
    } cases[] = {
        {precompiled("pixelshader", "<code profile='ps_2_0'>1</code><code profile='ps_3_0'>2</code>"),
         "No code for profile found.", "ps_2_a"},
        {precompiled("pixelshader", "<code>1</code><code profile='ps_2_0'>1</code>"), "Expected attribute profile"},
        {precompiled("pixelshader", "<code profile='ps_2_0'><x/></code>"), "Expected text"},
        {precompiled("pixelshader", "<code profile='ps_2_0'></code>"), "Expected text"},
        {precompiled("shader", ""), "Expected element pixelshader/vertexshader"},
        {"<pixelshader><code", "invalid xml"},
        {precompiled("pixelshader", "<code profile='ps_2_0'>1</code>", ""), "Expected element variable-table"},
    };
    for (const Case& c : cases) {
        // A new description for every case, so that a failed load cannot influence the next. The
        // file, on the other hand, is the same one written over each time.
        auto d = description("vs_2_0", c.pixelProfile);
        try {
            d->load(peru::String::fromUTF8(scratch.write("case.cpsh", c.text)));
            FAIL() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message) << c.text;
        }
    }

    // A "code" without profile after the match is never looked at.
    auto after = description();
    after->load(peru::String::fromUTF8(
        scratch.write("after.cpsh", precompiled("pixelshader", "<code profile='ps_2_0'>5</code><code>1</code>"))));
    // Elements are searched in order and the search ends at the match. The same fault placed
    // before the match is an error, as one of the cases above shows.
    EXPECT_EQ(after->getTokenCount(), 1u);

    // Unknown extensions, upper case among them, load nothing and raise nothing.
    auto upper = description();
    upper->load(peru::String::fromUTF8(scratch.write("x.PSH", "garbage")));
    EXPECT_FALSE(upper->getCode());
    // This file does not exist, yet nothing is thrown: the extension is judged before the file is
    // opened. A missing file with a known extension does throw, as the last check shows.
    upper->load(peru::String::fromUTF8(scratch.folder() + "noextension"));
    EXPECT_FALSE(upper->getCode());
    EXPECT_THROW(upper->load(peru::String::fromUTF8(scratch.folder() + "missing.cpsh")), CFileError);
}

TEST_F(m3dDx9Shaders, SourceFilesCompileWithTheirTable) {
    auto good = description();
    good->load(peru::String::fromUTF8(scratch.write("p.psh", kPixelSource)));
    EXPECT_EQ(good->getShaderKind(), 0);
    ASSERT_TRUE(good->getCode());
    // The source has no table of its own; the entry comes from the uniform that the compiler
    // reports.
    ASSERT_EQ(good->getVariableTable()->getEntries().count("scale"), 1u);
    EXPECT_EQ(good->getVariableTable()->getEntries().at("scale").nRegister, 4);
    EXPECT_EQ(good->getVariableTable()->getEntries().at("scale").nKind, CVariableTable::kKindFloat4);

    auto bad = description();
    try {
        bad->load(peru::String::fromUTF8(scratch.write("bad.vsh", "#version 450 core\nvoid main() { nothing = 1; }\n")));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Couldn't compile shader. Maybe Direct3D SDK not installed?");
    }
    // The kind follows from the extension and is set before the compile, so it holds even after a
    // failed load.
    EXPECT_EQ(bad->getShaderKind(), 1);
}

TEST_F(m3dDx9Shaders, ProgramsFeedTheirConstantsWhenDrawing) {
    // The store is given the folder and asked for the bare name tint; it finds the file with its
    // extension.
    scratch.write("tint.psh", kPixelSource);
    auto store = peru::makeObject<CResourceStore>(scratch.folder());
    store->setRenderDevice(rig.device.get());
    peru::P<IPixelShader> pixel = store->getPixelShader("tint", false);
    peru::P<IShaderProgram> program = rig.device->createShaderProgram();
    program->setPixelShader(pixel.get());
    // A vertex shader that was never loaded: nothing to send for it, and no crash.
    peru::P<IVertexShader> unloaded = rig.device->createVertexShader();
    program->setVertexShader(unloaded.get());
    EXPECT_EQ(program->getPixelShader().get(), pixel.get());
    EXPECT_EQ(program->getVertexShader().get(), unloaded.get());

    peru::P<IRenderContext> context = rig.device->createRenderContext(nullptr);
    test::setMatrices(*context, test::screenProjection(4, 4));
    context->setPrimitiveType(kTriangleStrip);
    context->getVariables()->createVector("scale")->setValue(ttm::makeVector(2.0f, 1.0f, 0, 0));
    // Covers the 4 x 4 target from -0.5 to 3.5, half a pixel out on each side. There is no colour
    // stream, which does no harm because the shader never reads its diffuse input.
    peru::P<IVertexBuffer> quad = test::makeStream<float>(
        *rig.device, {-0.5f, -0.5f, 0.5f, 3.5f, -0.5f, 0.5f, -0.5f, 3.5f, 0.5f, 3.5f, 3.5f, 0.5f}, 12);
    context->getResources()->setVertexStream(0, quad.get());
    context->getResources()->setStreamName(0, kStreamXYZ);
    context->setShaderProgram(program.get());

    rig.device->setDisplayContext(rig.offscreen.get());
    rig.device->clear(CClearInstructions(CClearInstructions::kClearColour | CClearInstructions::kClearDepth));
    // Comes after the clear, so the counts below belong to the draw and the end of the scene.
    rig.d3d->resetCounters();
    rig.device->draw(context.get(), 0, 2, 0);
    rig.device->endScene();
    // The table has a single entry, so the pixel stage gets one upload, while the unloaded vertex
    // shader contributes none.
    EXPECT_EQ(rig.counters().of(gpu9::Call::setPixelConstantF), 1u);
    EXPECT_EQ(rig.counters().of(gpu9::Call::setVertexConstantF), 0u);
    peru::P<ISurface> surface = rig.offscreen->getSurface();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    surface->lockPixels(&pixels, &pitch);
    // (0.5, 1, 0, 1) as the bytes B, G, R, A.
    EXPECT_EQ(pixels[0], 0) << int(pixels[0]) << ' ' << int(pixels[1]) << ' ' << int(pixels[2]) << ' ' << int(pixels[3]);
    EXPECT_EQ(pixels[1], 255);
    // Red is 0.5 * 255 = 127.5, which may be rounded either way, hence the tolerance of one.
    EXPECT_NEAR(pixels[2], 128, 1);
    surface->unlockPixels();
    EXPECT_EQ(rig.counters().glErrors, 0u);
}

}  // namespace
}  // namespace m3d::dx9
