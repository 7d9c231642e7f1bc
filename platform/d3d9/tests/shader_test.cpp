/*
 * Exercises the shader path from GLSL text to finished pixels. Text is compiled into 32-bit code
 * words and a table of constants, the device builds vertex and pixel programs from the words,
 * constants go into numbered registers, and the quads drawn are read back and compared byte by
 * byte. Two GLSL sources are shared by several tests, so a changed location there must be matched
 * in the expected table and in the register numbers given to the constant setters. Drawing tests
 * set programs and constants before they clear and draw, because the picture depends on whatever
 * state the device then holds.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Programs.h"
#include "TestSupport.h"

namespace gpu9 {
namespace {

using test::drawQuad;
using test::makeRig;
using test::pixelAt;
using test::readBack;

// The locations double as register numbers, so they are spaced by register use: the matrix takes 0
// to 3, which puts tint at 4, and spare takes 7 to 14. The mode 7 branch gives spare a use, and no
// test here selects it.
const char* const vertexSource = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 colour;
layout(location = 0) uniform mat4 worldViewProjection;
layout(location = 4) uniform vec4 tint;
layout(location = 5) uniform int mode;
layout(location = 6) uniform bool flip;
layout(location = 7) uniform mat4 spare[2];
layout(location = 0) out vec4 diffuse;
void main() {
    gl_Position = worldViewProjection * vec4(position, 1.0);
    diffuse = mode == 1 ? tint : colour;
    if (flip) diffuse = diffuse.bgra;
    if (mode == 7) diffuse = spare[1][0];
}
)";

// The sampler's binding and the location of scale are what the table reports as registers 1 and 3.
// Drawing tests that use this source keep scale.w at 1, below the 1.5 threshold, so the picture is
// not sampled and no texture has to be set.
const char* const pixelSource = R"(#version 450 core
layout(location = 0) in vec4 diffuse;
layout(binding = 1) uniform sampler2D picture;
layout(location = 3) uniform vec4 scale;
layout(location = 0) out vec4 result;
void main() {
    result = diffuse * scale;
    if (scale.w > 1.5) result = texture(picture, vec2(0.5));
}
)";

// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files. The unnamed stream is destroyed at the end of its statement, which flushes and
// closes the file before the path is handed out. The caller removes the file.
std::string writeTemporary(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("gpu9-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << text;
    return path.string();
}

TEST(gpu9Shaders, CompilingAFileAnswersCodeAndConstantTable) {
    const std::string path = writeTemporary("table.vsh", vertexSource);
    CompiledShader shader;
    ASSERT_EQ(compileShaderFile(path, "main", "vs_2_0", 1, shader), ok) << shader.log;
    std::filesystem::remove(path);
    // The code words hold the source text itself, unchanged and ended by a null, so they can be
    // read back as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shader.code.data())), vertexSource);

    // Rows are in order of name, not of declaration, and are compared by position. Counts are in
    // registers of four components: a mat4 takes 4, so spare, an array of two, takes 2 * 4 = 8,
    // while a lone int or bool takes 1.
    struct Want { const char* name; RegisterSet set; std::uint32_t reg, count; } wants[] = {
        {"flip", RegisterSet::boolean, 6, 1},
        {"mode", RegisterSet::int4, 5, 1},
        {"spare", RegisterSet::float4, 7, 8},
        {"tint", RegisterSet::float4, 4, 1},
        {"worldViewProjection", RegisterSet::float4, 0, 4},
    };
    // Stops the test on a size mismatch, since the loop below indexes the constants by the length
    // of the expected list.
    ASSERT_EQ(shader.constants.size(), std::size(wants));
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        const ShaderConstant& c = shader.constants[i];
        EXPECT_EQ(c.name, wants[i].name);
        EXPECT_EQ(c.set, wants[i].set) << c.name;
        EXPECT_EQ(c.registerIndex, wants[i].reg) << c.name;
        EXPECT_EQ(c.registerCount, wants[i].count) << c.name;
        EXPECT_TRUE(c.defaultValue.empty());
        EXPECT_TRUE(c.members.empty());
    }

    // Compiles into the shader object that still holds the vertex results. Finding exactly two
    // constants shows that the table is replaced rather than added to.
    ASSERT_EQ(compileShaderText(pixelSource, "ps_2_0", shader), ok) << shader.log;
    ASSERT_EQ(shader.constants.size(), 2u);
    EXPECT_EQ(shader.constants[0].name, "picture");
    EXPECT_EQ(shader.constants[0].set, RegisterSet::sampler);
    EXPECT_EQ(shader.constants[0].registerIndex, 1u);
    EXPECT_EQ(shader.constants[1].name, "scale");
    EXPECT_EQ(shader.constants[1].registerIndex, 3u);
}

TEST(gpu9Shaders, CompileFailuresCarryText) {
    // The second case pairs source that compiles under ps_2_0 with another profile name, so the
    // profile alone can cause the failure.
    struct Case { const char* what; const char* text; const char* profile; } cases[] = {
        {"broken GLSL", "#version 450 core\nvoid main() { undefinedThing = 1; }\n", "ps_2_0"},
        {"unknown profile", pixelSource, "fx_2_0"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so empty code cannot be confused with leftovers of an
        // earlier compile.
        CompiledShader shader;
        EXPECT_EQ(compileShaderText(c.text, c.profile, shader), failed) << c.what;
        EXPECT_FALSE(shader.log.empty()) << c.what;
        EXPECT_TRUE(shader.code.empty()) << c.what;
    }
    CompiledShader shader;
    EXPECT_EQ(compileShaderText("#version 450 core\nvoid main() { undefinedThing = 1; }\n", "vs_2_0", shader), failed);
    // The log has to name the offending identifier, not merely be non-empty.
    EXPECT_NE(shader.log.find("undefinedThing"), std::string::npos) << shader.log;
    EXPECT_EQ(compileShaderFile("/nonexistent/gpu9.psh", "main", "ps_2_0", 0, shader), failed);
    // A success straight after two failures on the same object shows that a failed compile does
    // not spoil it for later use.
    EXPECT_EQ(compileShaderText(pixelSource, "ps_2_0", shader), ok);
    const std::string path = writeTemporary("entry.psh", pixelSource);
    // The same text and profile have just compiled, and the source defines main, so what is
    // refused here is the entry point name shade.
    EXPECT_EQ(compileShaderFile(path, "shade", "ps_2_0", 0, shader), failed);
    std::filesystem::remove(path);

    // The device answers the same for broken code, with GL's info log.
    auto rig = makeRig(2, 2);
    const std::string broken = "#version 450 core\nout vec4 c; void main() { c = nothing; }\n";
    // Dividing by 4 and adding one leaves at least one zero byte after the text whatever its
    // length. A text of 8 bytes gets 3 words, 12 bytes in all; without the extra word it would
    // fill its 2 words and have no terminator.
    std::vector<std::uint32_t> code(broken.size() / 4 + 1, 0);
    std::memcpy(code.data(), broken.data(), broken.size());
    std::shared_ptr<PixelProgram> program;
    std::string log;
    EXPECT_EQ(rig.device->createPixelProgram(code.data(), code.size(), program, &log), failed);
    EXPECT_NE(log.find("nothing"), std::string::npos) << log;
    EXPECT_FALSE(program);
    // A rejected shader shows in its compile status and log, so it must not also raise a GL error.
    EXPECT_EQ(rig.device->counters().glErrors, 0u);
}

struct Programs {
    std::shared_ptr<VertexProgram> vertex;
    std::shared_ptr<PixelProgram> pixel;
};

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. A failure is recorded, but the caller still gets a result and may need to
// check the pointers.
Programs makePrograms(Device& device) {
    Programs p;
    CompiledShader vs, ps;
    EXPECT_EQ(compileShaderText(vertexSource, "vs_2_0", vs), ok) << vs.log;
    EXPECT_EQ(compileShaderText(pixelSource, "ps_2_0", ps), ok) << ps.log;
    std::string log;
    EXPECT_EQ(device.createVertexProgram(vs.code.data(), vs.code.size(), p.vertex, &log), ok) << log;
    EXPECT_EQ(device.createPixelProgram(ps.code.data(), ps.code.size(), p.pixel, &log), ok) << log;
    return p;
}

// Draws two overlapping quads, the second nearer at depth 0.25 against 0.5, over a cleared target
// so that nothing of an earlier picture remains. A failed ASSERT leaves only this function; the
// calling test carries on.
void drawScene(Device& device) {
    ASSERT_EQ(device.clear(clearFlag::target | clearFlag::depth, 0xFF000000, 1.0f, 0), ok);
    ASSERT_EQ(device.beginScene(), ok);
    ASSERT_EQ(drawQuad(device, 1, 1, 7, 5, 0.5f, 0xFF2080C0), ok);
    ASSERT_EQ(drawQuad(device, 0, 3, 3, 6, 0.25f, 0x80FF4010), ok);
    ASSERT_EQ(device.endScene(), ok);
}

// The matrix goes to the program as four registers exactly as stored, and the picture matches
// what fixed function draws with the same matrix as its projection.
TEST(gpu9Shaders, ProgramWithMatrixRegistersMatchesFixedFunction) {
    auto rig = makeRig(8, 6);
    // Stage 0 passes the diffuse colour and alpha through untouched, which is what the pixel
    // program yields when its scale is all ones.
    ASSERT_EQ(rig.device->setStageState(0, StageState::colourOp, std::uint32_t(StageOp::selectArg1)), ok);
    ASSERT_EQ(rig.device->setStageState(0, StageState::colourArg1, std::uint32_t(StageArg::diffuse)), ok);
    ASSERT_EQ(rig.device->setStageState(0, StageState::alphaOp, std::uint32_t(StageOp::selectArg1)), ok);
    ASSERT_EQ(rig.device->setStageState(0, StageState::alphaArg1, std::uint32_t(StageArg::diffuse)), ok);
    drawScene(*rig.device);
    // The reference has to be read before the programs are set, because the second scene is drawn
    // into the same target.
    const auto fixed = readBack(*rig.device, rig.target);

    const Programs programs = makePrograms(*rig.device);
    // Stops before a null program could be set, since makePrograms only records its failures.
    ASSERT_TRUE(programs.vertex && programs.pixel);
    ASSERT_EQ(rig.device->setVertexProgram(programs.vertex), ok);
    ASSERT_EQ(rig.device->setPixelProgram(programs.pixel), ok);
    const auto projection = test::screenProjection(8, 6);
    // Four registers from 0 fill the whole matrix. Registers for mode and flip are not written in
    // this test, so the match also relies on mode being neither 1 nor 7 and flip being false.
    ASSERT_EQ(rig.device->setVertexConstantF(0, projection.data(), 4), ok);
    const float one[4] = {1, 1, 1, 1};
    ASSERT_EQ(rig.device->setPixelConstantF(3, one, 1), ok);
    drawScene(*rig.device);
    // The comparison is exact over the whole picture, with no rounding allowance.
    EXPECT_EQ(readBack(*rig.device, rig.target), fixed);
    EXPECT_EQ(rig.device->counters().glErrors, 0u);
}

// Each register file feeds only uniforms of its own kind; registers without a uniform are
// ignored.
TEST(gpu9Shaders, ConstantsReachUniformsByKind) {
    auto rig = makeRig(2, 2);
    const Programs programs = makePrograms(*rig.device);
    ASSERT_EQ(rig.device->setVertexProgram(programs.vertex), ok);
    ASSERT_EQ(rig.device->setPixelProgram(programs.pixel), ok);
    const auto projection = test::screenProjection(2, 2);
    ASSERT_EQ(rig.device->setVertexConstantF(0, projection.data(), 4), ok);
    // Float register 5 has the same number as the int uniform mode. If the 9s crossed over, mode
    // would no longer be 1 and the tint would not be chosen.
    const float tint[8] = {0.0f, 1.0f, 0.0f, 1.0f, /* register 5 holds no float uniform */ 9, 9, 9, 9};
    ASSERT_EQ(rig.device->setVertexConstantF(4, tint, 2), ok);
    // Alpha stays 1, so colours are halved while the alpha byte is still 0xFF.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_EQ(rig.device->setPixelConstantF(3, half, 1), ok);

    // The wanted bytes are in the order blue, green, red, alpha. For the first row, 0x80 is 128,
    // and half of that is 64, or 0x40.
    struct Case { std::int32_t mode, flip; std::array<std::uint8_t, 4> want; } cases[] = {
        {0, 0, {0x40, 0x40, 0x40, 0xFF}},  // vertex colour 0xFF808080 halved
        {1, 0, {0x00, 0x80, 0x00, 0xFF}},  // the tint from float register 4, halved
        {1, 1, {0x00, 0x80, 0x00, 0xFF}},  // flip swaps red and blue: both 0
    };
    for (const Case& c : cases) {
        // An int register is four values wide, and the scalar uniform takes the first. A bool
        // register, set below, is a single value.
        const std::int32_t mode[4] = {c.mode, 0, 0, 0};
        ASSERT_EQ(rig.device->setVertexConstantI(5, mode, 1), ok);
        ASSERT_EQ(rig.device->setVertexConstantB(6, &c.flip, 1), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, 0xFF000000, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 2, 2, 0.5f, 0xFF808080), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto p = pixelAt(readBack(*rig.device, rig.target), 2, 1, 1);
        // Full green halved is 127.5, which may round to 0x7F or 0x80, hence the allowance of one.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.want[i], 1) << "mode " << c.mode << " byte " << i;
    }
}

// Only a stage that writes its one output whole with alpha one anywhere it writes it
// counts as opaque; anything the check cannot follow counts as not.
TEST(gpu9Shaders, OpaqueColourIsRecognisedOnlyWhenEveryWriteHasAlphaOne) {
    const std::string head = "#version 450 core\nlayout(binding = 0) uniform sampler2D t0;\n"
                             "layout(location = 0) uniform float k;\nlayout(location = 2) in vec2 uv;\n"
                             "layout(location = 0) out vec4 result;\n";
    // The accepted bodies end a vec4 with a literal 1 or 1.0 as its alpha, even with nested commas
    // before it or the output's name in a comment. A refusal does not mean that alpha differs from
    // one: vec4(1.0) and 0.5 + 0.5 both give one and are still refused, as are a later write to
    // the output, passing it to a function, and no write at all.
    struct Case { const char* body; bool opaque; } cases[] = {
        {"void main() { result = vec4(mix(texture(t0, uv).rgb, vec3(0.5), clamp(k, 0.0, 1.0)), 1.0); }", true},
        {"void main() {\n  // result gets alpha 0.5 nowhere\n  result = vec4(texture(t0, uv).rgb, 1);\n}", true},
        {"void main() { if (k > 0.5) result = vec4(1.0, 0.0, 0.0, 1.0); else result = vec4(uv, 0.0, 1.0); }", true},
        {"void main() { result = texture(t0, uv); }", false},
        {"void main() { result = vec4(texture(t0, uv).rgb, k); }", false},
        {"void main() { result = vec4(texture(t0, uv).rgb, 1.0) * k; }", false},
        {"void main() { result = vec4(uv, 0.0, 1.0); result.a = k; }", false},
        {"void main() { result = vec4(uv, 0.0, 1.0); result *= k; }", false},
        {"void main() { result = vec4(1.0); }", false},
        {"void main() { result = vec4(uv, 0.0, 0.5 + 0.5); }", false},
        {"void paint(out vec4 c) { c = vec4(0.0); }\nvoid main() { paint(result); }", false},
        {"void main() { }", false},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::writesOpaqueColour(head + c.body), c.opaque) << c.body;
    // Both outputs get alpha one here, so it is the second output that makes the answer false.
    EXPECT_FALSE(detail::writesOpaqueColour("#version 450 core\nlayout(location = 0) out vec4 a;\n"
                                            "layout(location = 1) out vec4 b;\n"
                                            "void main() { a = vec4(1.0, 1.0, 1.0, 1.0); b = a; }"));
}

// Blending by the source's alpha, a program that writes alpha one gives its own colour
// exactly, as unblended; one that writes alpha one half is still blended.
TEST(gpu9Shaders, AlphaOneProgramsDrawTheSameBlendedOrNot) {
    const char* const opaqueSource = R"(#version 450 core
layout(location = 0) in vec4 diffuse;
layout(location = 0) out vec4 result;
void main() { result = vec4(diffuse.rgb, 1.0); }
)";
    const char* const halfSource = R"(#version 450 core
layout(location = 0) in vec4 diffuse;
layout(location = 0) out vec4 result;
void main() { result = vec4(diffuse.rgb, 0.5); }
)";
    auto rig = makeRig(4, 4);
    const Programs programs = makePrograms(*rig.device);
    ASSERT_EQ(rig.device->setVertexProgram(programs.vertex), ok);
    const auto projection = test::screenProjection(4, 4);
    ASSERT_EQ(rig.device->setVertexConstantF(0, projection.data(), 4), ok);
    // Bytes are blue, green, red, alpha, over a background of opaque blue. In the last row blue is
    // 64 * 0.5 + 255 * 0.5 = 159.5, or 0xA0, and alpha is 0.5 * 0.5 + 1 * 0.5 = 0.75, or 0xBF. In
    // the additive row blue is 64 + 255, which saturates at 0xFF.
    struct Case { const char* source; bool blend; Blend from, to; std::array<std::uint8_t, 4> want; } cases[] = {
        {opaqueSource, false, Blend::one, Blend::zero, {0x40, 0x80, 0xC0, 0xFF}},
        {opaqueSource, true, Blend::sourceAlpha, Blend::invSourceAlpha, {0x40, 0x80, 0xC0, 0xFF}},
        {opaqueSource, true, Blend::one, Blend::invSourceAlpha, {0x40, 0x80, 0xC0, 0xFF}},
        // Adding onto blue is no plain replacement, alpha one or not.
        {opaqueSource, true, Blend::one, Blend::one, {0xFF, 0x80, 0xC0, 0xFF}},
        {halfSource, true, Blend::sourceAlpha, Blend::invSourceAlpha, {0xA0, 0x40, 0x60, 0xBF}},
    };
    for (const Case& c : cases) {
        CompiledShader ps;
        ASSERT_EQ(compileShaderText(c.source, "ps_2_0", ps), ok) << ps.log;
        std::shared_ptr<PixelProgram> pixel;
        std::string log;
        ASSERT_EQ(rig.device->createPixelProgram(ps.code.data(), ps.code.size(), pixel, &log), ok) << log;
        ASSERT_EQ(rig.device->setPixelProgram(pixel), ok);
        const std::int32_t mode[4] = {0, 0, 0, 0};
        ASSERT_EQ(rig.device->setVertexConstantI(5, mode, 1), ok);
        ASSERT_EQ(rig.device->setRenderState(RenderState::blendEnable, c.blend ? 1 : 0), ok);
        ASSERT_EQ(rig.device->setRenderState(RenderState::sourceBlend, std::uint32_t(c.from)), ok);
        ASSERT_EQ(rig.device->setRenderState(RenderState::destinationBlend, std::uint32_t(c.to)), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, 0xFF0000FF, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        // The vertex alpha is 0x20, far from one, so the results hold only if blending uses the
        // alpha written by the pixel program.
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.5f, 0x20C08040), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto p = pixelAt(readBack(*rig.device, rig.target), 4, 1, 1);
        // Opaque programs must match to the bit, blended or not. The half-alpha program may be off
        // by one, as its blue falls midway between two byte values. Comparing the pointers is
        // enough, since the cases store these same two constants.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p[i], c.want[i], c.source == halfSource ? 1 : 0) << c.source << unsigned(c.to) << " byte " << i;
    }
    EXPECT_EQ(rig.device->counters().glErrors, 0u);
}

}  // namespace
}  // namespace gpu9
