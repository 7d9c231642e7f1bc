/*
 * Compiles a single GLSL stage into a separable GL program, reads its active uniforms back as
 * constant registers, and inspects shader text without a compiler. compileShaderText ties the GL
 * side together: it makes a shared context current, builds through buildProgram, turns what
 * uniformsOf finds into the constant table, then deletes the program and keeps the source text
 * itself as the shader's code. textOfCode undoes that packing. The shared context is made on first
 * use, guarded by its mutex and ended at exit. buildProgram and uniformsOf need a current context
 * from their caller; the text functions need none.
 */
#include "Programs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace gpu9::detail {

Result buildProgram(GLenum stage, const std::string& text, GLuint& program, std::string& log) {
    program = 0;
    log.clear();
    const char* source = text.c_str();
    // This one call both compiles and links, and a compile error ends up in the program's info log
    // too, so checking the link status covers both steps.
    const GLuint p = glCreateShaderProgramv(stage, 1, &source);
    if (!p) {
        log = "the GL program could not be made";
        return failed;
    }
    GLint linked = GL_FALSE, length = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
    if (linked != GL_TRUE) {
        if (length > 0) {
            // The length GL reports counts the closing NUL, while the call writes back the length
            // without it. The second resize cuts the NUL off: a reported 20 leaves a log of 19
            // characters.
            log.resize(std::size_t(length));
            glGetProgramInfoLog(p, length, &length, log.data());
            log.resize(std::size_t(length));
        }
        if (log.empty()) log = "the GLSL program did not link";
        glDeleteProgram(p);
        return failed;
    }
    program = p;
    return ok;
}

namespace {

// Registers a uniform of this type takes per array element, and which register file feeds it.
bool classify(GLenum type, RegisterSet& set, std::uint32_t& registers) {
    registers = 1;
    switch (type) {
    case GL_BOOL: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4:
        set = RegisterSet::boolean; return true;
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
        set = RegisterSet::int4; return true;
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
        set = RegisterSet::float4; return true;
    // A matrix takes one register per column, and GLSL names the columns first: a mat2x4 takes two
    // registers, a mat4x2 four.
    case GL_FLOAT_MAT2: case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT2x4:
        set = RegisterSet::float4; registers = 2; return true;
    case GL_FLOAT_MAT3: case GL_FLOAT_MAT3x2: case GL_FLOAT_MAT3x4:
        set = RegisterSet::float4; registers = 3; return true;
    case GL_FLOAT_MAT4: case GL_FLOAT_MAT4x2: case GL_FLOAT_MAT4x3:
        set = RegisterSet::float4; registers = 4; return true;
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
        set = RegisterSet::sampler; return true;
    default:
        // For types outside the list, such as unsigned integers, uniformsOf leaves the uniform
        // out.
        return false;
    }
}

}  // namespace

std::vector<Uniform> uniformsOf(GLuint program) {
    std::vector<Uniform> out;
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    const GLenum props[] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX, GL_NAME_LENGTH};
    for (GLint i = 0; i < count; ++i) {
        GLint values[5] = {};
        // The values arrive in the order of props, so the indices used below must change together
        // with that array.
        glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 5, props, 5, nullptr, values);
        if (values[3] != -1 || values[1] < 0) continue;  // block members and built-ins
        Uniform u;
        u.type = GLenum(values[0]);
        u.location = values[1];
        u.arraySize = values[2] > 0 ? values[2] : 1;
        if (!classify(u.type, u.set, u.registersPerElement)) continue;
        std::string name(std::size_t(values[4] > 0 ? values[4] : 1), '\0');
        GLsizei length = 0;
        glGetProgramResourceName(program, GL_UNIFORM, GLuint(i), GLsizei(name.size()), &length, name.data());
        name.resize(std::size_t(length));
        // GL names an array by its first element, so "lights[0]" is stored as "lights".
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
        u.name = std::move(name);
        // A sampler's value is its texture unit. For a sampler array this reads the first
        // element's.
        if (u.set == RegisterSet::sampler) glGetUniformiv(program, u.location, &u.binding);
        out.push_back(std::move(u));
    }
    return out;
}

namespace {

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text without comments, which may name the output without using it.
std::string withoutComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            // The scan stops on the newline, which is then copied as ordinary text. A comment that
            // runs to the end of the text ends the scan.
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) break;
            out += ' ';
            i = end + 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Positions where the word stands on its own.
std::vector<std::size_t> wordsAt(const std::string& text, const std::string& word) {
    std::vector<std::size_t> at;
    for (std::size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1)) {
        const bool before = i > 0 && isWordCharacter(text[i - 1]);
        const bool after = i + word.size() < text.size() && isWordCharacter(text[i + word.size()]);
        // Both neighbours must be non-word characters, so a search for "out" passes over "layout"
        // and "outColour".
        if (!before && !after) at.push_back(i);
    }
    return at;
}

std::size_t skipSpace(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = skipSpace(text, 0);
    std::size_t last = text.size();
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// From just after a vec4's "(": whether its last argument is the constant one and the
// statement ends at its ")".
bool endsWithOpaqueAlpha(const std::string& text, std::size_t open) {
    // Depth counts parentheses opened inside the argument list, so that only the vec4's own commas
    // are noted. In "vec4(mix(a, b, t), 1.0);" the commas within mix sit at depth 1 and are passed
    // over; the alpha is the text after the last comma at depth 0.
    int depth = 0;
    std::size_t lastComma = std::string::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth-- > 0) continue;
            // With a single argument, as in "vec4(x)", there is no separate alpha to judge.
            if (lastComma == std::string::npos) return false;
            const std::string alpha = trimmed(text.substr(lastComma + 1, i - lastComma - 1));
            // The spelling is compared, not the value: "1.00" or a named constant gives false,
            // which is the cautious answer.
            if (alpha != "1.0" && alpha != "1" && alpha != "1." && alpha != "1.0f") return false;
            const std::size_t next = skipSpace(text, i + 1);
            // Anything between the ")" and the ";", such as "* fade", could change the alpha.
            return next < text.size() && text[next] == ';';
        } else if (c == ',' && depth == 0) {
            lastComma = i;
        } else if (c == ';' || c == '{' || c == '}') {
            return false;
        }
    }
    return false;
}

}  // namespace

bool writesOpaqueColour(const std::string& source) {
    const std::string text = withoutComments(source);
    // Exactly one output, a vec4 at location 0 or without a location.
    const std::vector<std::size_t> outs = wordsAt(text, "out");
    // The text is searched, not parsed, so an out parameter of a function counts as well and gives
    // false.
    if (outs.size() != 1) return false;
    std::size_t i = skipSpace(text, outs[0] + 3);
    if (text.compare(i, 4, "vec4") != 0) return false;
    i = skipSpace(text, i + 4);
    const std::size_t nameStart = i;
    while (i < text.size() && isWordCharacter(text[i])) ++i;
    const std::string name = text.substr(nameStart, i - nameStart);
    // A declaration of several outputs, "out vec4 a, b;", fails here because a comma follows the
    // first name.
    if (name.empty() || text[skipSpace(text, i)] != ';') return false;
    bool written = false;
    for (std::size_t at : wordsAt(text, name)) {
        if (at == nameStart) continue;
        // Every other use is a whole assignment of a vec4 with alpha one.
        std::size_t j = skipSpace(text, at + name.size());
        // The name must be followed by a lone "=". Reads, comparisons, compound assignments such
        // as "*=" and partial writes such as ".rgb =" all end here.
        if (j >= text.size() || text[j] != '=' || (j + 1 < text.size() && text[j + 1] == '=')) return false;
        j = skipSpace(text, j + 1);
        if (text.compare(j, 4, "vec4") != 0) return false;
        j = skipSpace(text, j + 4);
        if (j >= text.size() || text[j] != '(') return false;
        if (!endsWithOpaqueAlpha(text, j + 1)) return false;
        written = true;
    }
    return written;
}

std::string textOfCode(const std::uint32_t* code, std::size_t tokens) {
    if (!code) return {};
    const char* bytes = reinterpret_cast<const char*>(code);
    // The bound keeps the scan inside the array when it holds no NUL.
    const std::size_t max = tokens * 4;
    std::size_t n = 0;
    while (n < max && bytes[n] != '\0') ++n;
    return std::string(bytes, n);
}

}  // namespace gpu9::detail

namespace gpu9 {
namespace {

// Compiling needs a GL context but no device: one process-wide context on the surfaceless
// display serves it.
struct CompilerContext {
    std::mutex mutex;
    // Set at the first attempt whatever its outcome, so a failed start is not repeated.
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};
CompilerContext& compiler() {
    static CompilerContext* c = new CompilerContext;  // lives as long as the process
    return *c;
}

// The context's display keeps the driver's worker threads running; they are ended at exit,
// before the driver's own exit handlers (registered while the display opened), rather than
// left running while the process and its leak checker tear down.
void endCompiler() {
    CompilerContext& c = compiler();
    std::lock_guard lock(c.mutex);
    if (c.display == EGL_NO_DISPLAY) return;
    if (c.context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.context);
    // As tried stays set, a compile after this point finds no context and returns notAvailable
    // instead of opening the display again.
    c.context = EGL_NO_CONTEXT;
    c.display = EGL_NO_DISPLAY;
    egl::releaseDisplay(AdapterKind::hardware);
}

}  // namespace

Result compileShaderText(const std::string& text, const std::string& profile, CompiledShader& out) {
    out = {};
    GLenum stage = 0;
    // Only the prefix picks the stage; whatever follows "vs_" or "ps_" is ignored.
    if (profile.rfind("vs_", 0) == 0) stage = GL_VERTEX_SHADER;
    else if (profile.rfind("ps_", 0) == 0) stage = GL_FRAGMENT_SHADER;
    else {
        out.log = "unknown profile " + profile;
        return failed;
    }
    CompilerContext& c = compiler();
    // Held to the end of the function, because an EGL context can be current on only one thread at
    // a time.
    std::lock_guard lock(c.mutex);
    if (!c.tried) {
        c.tried = true;
        std::string name;
        if (egl::acquireDisplay(AdapterKind::hardware, c.display, name) == ok) {
            // Registered before the context is tried, so the display is released at exit even if
            // no context could be made.
            std::atexit(endCompiler);
            if (egl::createContext(c.display, c.context) != ok) c.context = EGL_NO_CONTEXT;
        } else {
            c.display = EGL_NO_DISPLAY;
        }
    }
    if (c.context == EGL_NO_CONTEXT) return notAvailable;
    egl::Current current(c.display, c.context);
    if (!current.ok()) return notAvailable;

    GLuint program = 0;
    const Result r = detail::buildProgram(stage, text, program, out.log);
    if (r != ok) {
        // The context is shared, so errors left by this build are cleared before the next compile
        // uses it.
        while (glGetError() != GL_NO_ERROR) {}
        return r;
    }
    for (const detail::Uniform& u : detail::uniformsOf(program)) {
        ShaderConstant k;
        k.name = u.name;
        k.set = u.set;
        k.registerIndex = std::uint32_t(u.set == RegisterSet::sampler ? u.binding : u.location);
        // A mat4 array of 3 elements gives 4 * 3 = 12 registers.
        k.registerCount = u.registersPerElement * std::uint32_t(u.arraySize);
        out.constants.push_back(std::move(k));
    }
    glDeleteProgram(program);
    while (glGetError() != GL_NO_ERROR) {}
    std::sort(out.constants.begin(), out.constants.end(),
              [](const ShaderConstant& a, const ShaderConstant& b) { return a.name < b.name; });
    // The extra word guarantees at least one zero byte after the text, where textOfCode stops: 8
    // bytes take 3 words and leave four zeros, 11 bytes also take 3 and leave one.
    out.code.assign(text.size() / 4 + 1, 0);
    std::memcpy(out.code.data(), text.data(), text.size());
    return ok;
}

Result compileShaderFile(const std::string& path, const std::string& entry, const std::string& profile,
                         std::uint32_t /*flags*/, CompiledShader& out) {
    out = {};
    if (entry != "main") {
        out.log = "the entry point of a GLSL stage is main";
        return failed;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.log = "cannot open " + path;
        return failed;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return compileShaderText(text.str(), profile, out);
}

}  // namespace gpu9
