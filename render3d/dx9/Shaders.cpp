/*
 * Turns shader files into device shaders and feeds them their constants. A description loads a
 * file, either compiling source or picking the code for its profile out of XML, and keeps the code
 * with a table of variables. A pixel or vertex shader then creates its device object from the
 * description and takes over the table. At draw time the program walks the tables of its two
 * shaders, looks up each constant by name among the variables and sends its value or default to
 * the register. Sampler entries are not sent; they tell which texture slot a sampler reads.
 */
#include "render3d/dx9/Shaders.h"

#include <tinyxml.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/io/XmlNesting.h"
#include "base/object/Cast.h"
#include "render3d/ImageReader.h"
#include "render3d/ResourceStore.h"

namespace m3d::dx9 {

namespace {

constexpr const char* kCompileFailed = "Couldn't compile shader. Maybe Direct3D SDK not installed?";
constexpr uint32_t kCompileDebug = 0x1;
// Shader descriptions nest a few levels; deeper text is refused before the recursive parser.
constexpr size_t kMaxXmlNesting = 256;
constexpr uint32_t kCompileLegacy = 0x10000;

std::string utf8Of(const peru::String& text) { return peru::toStdString(peru::toUTF8String(text)); }

// Whitespace-separated hexadecimal numbers; the low byte of each, in order.
std::string parseDefaultBytes(const char* text) {
    // The text "0 0 80 3f" gives the four bytes of the float 1.0 in little-endian order, and "1ff"
    // gives the single byte FF. Reading stops at the first word that is not hexadecimal and keeps
    // the bytes so far.
    std::string bytes;
    std::istringstream in(text);
    in >> std::hex;
    unsigned long value = 0;
    while (in >> value) bytes.push_back(char(value & 0xFF));
    return bytes;
}

}  // namespace

// Copies source text into 32-bit tokens with at least one zero byte after it, so it can be read as
// a C string. Four characters need 4 / 4 + 1 = 2 tokens, the second all zero; three characters fit
// in one token with one zero byte left.
std::vector<uint32_t> packShaderText(const std::string& text) {
    std::vector<uint32_t> tokens(text.size() / 4 + 1, 0);
    std::memcpy(tokens.data(), text.data(), text.size());
    return tokens;
}

// ---- CVariableTable ----

CVariableTable::CVariableTable(const std::vector<gpu9::ShaderConstant>& constants) {
    // One list of constants and the position in it. An explicit stack replaces recursion, so
    // deeply nested structures do not use up the call stack.
    struct SLevel {
        const std::vector<gpu9::ShaderConstant>* members;
        size_t next;
    };
    std::vector<SLevel> stack{{&constants, 0}};
    while (!stack.empty()) {
        SLevel& top = stack.back();
        if (top.next >= top.members->size()) {
            stack.pop_back();
            continue;
        }
        // The position moves on before any descent, so when the members are done the walk
        // continues with the next sibling.
        const gpu9::ShaderConstant& constant = (*top.members)[top.next++];
        if (!constant.name.empty()) {
            // Members are entered under their own name, without that of their parent. If a name
            // comes twice, the later register and kind win, and the earlier default stays unless
            // the later one has its own.
            SEntry& entry = m_entries[constant.name];
            entry.nRegister = int32_t(constant.registerIndex);
            // The register set's number is used directly as the kind, so the two enumerations must
            // keep equal values.
            entry.nKind = int32_t(constant.set);
            if (!constant.defaultValue.empty())
                entry.sDefault.assign(constant.defaultValue.begin(), constant.defaultValue.end());
        }
        // top may move when the stack grows; it is not used after this.
        if (!constant.members.empty()) stack.push_back({&constant.members, 0});
    }
    finish();
}

CVariableTable::CVariableTable(const std::string& xml) {
    TiXmlDocument document;
    if (peru::xmlNestingExceeds(xml, kMaxXmlNesting)) throw std::runtime_error("XML Error");
    // Zero bytes after the end keep TinyXML from stepping past it inside a cut-off UTF-8 sequence.
    document.Parse((xml + std::string(4, '\0')).c_str());
    if (document.Error()) throw std::runtime_error("XML Error");
    TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "variable-table") != 0) throw std::runtime_error("Unexpected element");
    // Only direct children named var are read; other elements are passed over.
    for (TiXmlElement* var = root->FirstChildElement("var"); var; var = var->NextSiblingElement("var")) {
        const char* name = var->Attribute("name");
        if (!name) throw std::runtime_error("Expected attribute 'name'");
        int index = 0;
        if (var->QueryIntAttribute("index", &index) == TIXML_NO_ATTRIBUTE)
            throw std::runtime_error("Expected attribute 'index'");
        const char* type = var->Attribute("type");
        if (!type) throw std::runtime_error("Expected attribute 'type'");
        // Selects the device call for the default value later on, or marks the entry as a sampler,
        // which is never sent.
        int32_t kind = 0;
        if (std::strcmp(type, "bool") == 0)
            kind = kKindBool;
        else if (std::strcmp(type, "int4") == 0)
            kind = kKindInt4;
        else if (std::strcmp(type, "float4") == 0)
            kind = kKindFloat4;
        else if (std::strcmp(type, "sample") == 0)
            kind = kKindSampler;
        else
            throw std::runtime_error("Invalid attribute value for 'type'");
        SEntry& entry = m_entries[name];
        if (const char* defaults = var->Attribute("default")) entry.sDefault += parseDefaultBytes(defaults);
        entry.nRegister = index;
        entry.nKind = kind;
    }
    finish();
}

// Derives the lookup by sampler register and the padded defaults from the entries. Both
// constructors must end with it, because applyConstants and getSamplerIndex read only these
// derived forms of samplers and defaults.
void CVariableTable::finish() {
    m_samplers.clear();
    for (auto& [name, entry] : m_entries) {
        // Should two samplers name the same register, the one later in the map's order is kept.
        if (entry.nKind == kKindSampler) m_samplers[entry.nRegister] = name;
        // Whole registers of 16 bytes, the rest zero.
        entry.padded.assign((entry.sDefault.size() + 15) / 16 * 4, 0);
        // Skipped when empty, because the data pointers may then be null and memcpy must not be
        // given null even for zero bytes.
        if (!entry.sDefault.empty()) std::memcpy(entry.padded.data(), entry.sDefault.data(), entry.sDefault.size());
    }
}

// Sends each entry that is not a sampler to the vertex or pixel registers. A variable found by
// name takes precedence over the default, and an entry with neither is an error. The first failure
// throws, leaving the constants before it already on the device.
void CVariableTable::applyConstants(gpu9::Device& device, IVariables* variables, bool vertexShader) const {
    auto sendF = [&](uint32_t reg, const float* values, uint32_t count) {
        return vertexShader ? device.setVertexConstantF(reg, values, count) : device.setPixelConstantF(reg, values, count);
    };
    auto sendI = [&](uint32_t reg, const int32_t* values, uint32_t count) {
        return vertexShader ? device.setVertexConstantI(reg, values, count) : device.setPixelConstantI(reg, values, count);
    };
    auto sendB = [&](uint32_t reg, const int32_t* values, uint32_t count) {
        return vertexShader ? device.setVertexConstantB(reg, values, count) : device.setPixelConstantB(reg, values, count);
    };
    for (const auto& [name, entry] : m_entries) {
        if (entry.nKind == kKindSampler) continue;
        const uint32_t reg = uint32_t(entry.nRegister);
        // Starts as failed, so an entry for which no branch below sends anything ends in the error
        // at the bottom.
        gpu9::Result result = gpu9::failed;
        // Without variables the defaults alone must serve.
        peru::P<IVariable> variable = variables ? variables->getVariable(name.c_str()) : nullptr;
        if (variable) {
            // The variable's own type picks the device call here; the kind in the table matters
            // only for defaults.
            if (auto* f = peru::tryCast<IFloatVariable>(variable.get())) {
                // A register holds four components, so a single number goes first and zeros fill
                // the rest.
                const float values[4] = {*f->getValue(), 0.0f, 0.0f, 0.0f};
                result = sendF(reg, values, 1);
            } else if (auto* i = peru::tryCast<IIntVariable>(variable.get())) {
                const int32_t values[4] = {*i->getValue(), 0, 0, 0};
                result = sendI(reg, values, 1);
            } else if (auto* v = peru::tryCast<IVectorVariable>(variable.get())) {
                // The count is in registers: the device reads four floats here, and sixteen for
                // the matrix below, which fills four registers from reg on.
                result = sendF(reg, v->getValue()->data(), 1);
            } else if (auto* m = peru::tryCast<IMatrixVariable>(variable.get())) {
                result = sendF(reg, m->getValue()->data(), 4);
            }
        } else if (!entry.sDefault.empty()) {
            const std::vector<uint32_t>& buffer = entry.padded;
            // Four words make one register. A default of 20 bytes was padded to (20 + 15) / 16 * 4
            // = 8 words, so 2 registers are sent.
            const uint32_t count = uint32_t(buffer.size() / 4);
            switch (entry.nKind) {
            case kKindBool: result = sendB(reg, reinterpret_cast<const int32_t*>(buffer.data()), count); break;
            case kKindInt4: result = sendI(reg, reinterpret_cast<const int32_t*>(buffer.data()), count); break;
            case kKindFloat4: result = sendF(reg, reinterpret_cast<const float*>(buffer.data()), count); break;
            default: break;
            }
        }
        if (!gpu9::succeeded(result)) {
            // Repeats the casts tried above to tell a value the device refused from a variable
            // whose type matched none of them.
            const bool typed = variable && (peru::tryCast<IFloatVariable>(variable.get()) ||
                                            peru::tryCast<IIntVariable>(variable.get()) ||
                                            peru::tryCast<IVectorVariable>(variable.get()) ||
                                            peru::tryCast<IMatrixVariable>(variable.get()));
            // Nothing was sent where the animation gives no value the shader can take.
            const bool sent = variable ? typed : !entry.sDefault.empty();
            const char* why = sent ? "was refused by the device" : variable ? "has a type the shader cannot take"
                                                                            : "is not set";
            // Carries the device's code when a call was made, and the initial failed otherwise.
            throw CError(result, "variable \"" + name + "\" " + why);
        }
    }
}

// A sampler's texture slot is the value of the variable that bears the sampler's name. The result
// is -1 if the register has no sampler, there are no variables, or the variable is neither a float
// nor an int.
int32_t CVariableTable::getSamplerIndex(IVariables* variables, int32_t sampler) const {
    auto found = m_samplers.find(sampler);
    if (found == m_samplers.end() || !variables) return -1;
    peru::P<IVariable> variable = variables->getVariable(found->second.c_str());
    if (auto* f = peru::tryCast<IFloatVariable>(variable.get())) {
        // Converting a float outside the int range is undefined in C++. The test below is written
        // so that NaN fails it too; a value such as 2.9 is cut to slot 2.
        const float value = *f->getValue();
        // A value no slot can have reads as none.
        if (!(value > -2147483648.0f && value < 2147483648.0f)) return -1;
        return int32_t(value);
    }
    // Passed on as it is, so the caller can also receive a number that no slot has.
    if (auto* i = peru::tryCast<IIntVariable>(variable.get())) return *i->getValue();
    return -1;
}

// ---- CShaderCompiler ----

CShaderCompiler::CShaderCompiler(const SDirectXAPI& api, bool debug)
    : SDirectXAPI(api), m_bDebug(debug), m_pVariableTable(peru::makeObject<CVariableTable>()) {}

// Compiles the function main of the file for the given profile. The old code is gone from the
// start, while the variable table is replaced only after success.
void CShaderCompiler::compileFromFile(const std::string& fileName, const std::string& profile) {
    m_code.clear();
    uint32_t flags = m_bDebug ? kCompileDebug : 0;
    // The extra flag is added for exactly these pixel profiles; other profiles, vertex ones
    // included, compile without it.
    for (const char* legacy : {"ps_1_0", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4"})
        if (profile == legacy) flags |= kCompileLegacy;
    // The compiler is a function pointer from the API table and may be absent, in which case only
    // precompiled descriptions can be loaded.
    if (!pfnCompileShaderFile) throw CError(kResultFail, "no shader compiler");
    gpu9::CompiledShader compiled;
    const gpu9::Result result = pfnCompileShaderFile(fileName, "main", profile, flags, compiled);
    // The compiler's log becomes the error text.
    if (!gpu9::succeeded(result)) throw CError(result, compiled.log);
    m_code = std::move(compiled.code);
    m_pVariableTable = peru::makeObject<CVariableTable>(compiled.constants);
}

// ---- CShaderDescription ----

CShaderDescription::CShaderDescription(const std::string& vertexProfile, const std::string& pixelProfile,
                                       const SDirectXAPI& api)
    : CShaderCompiler(api, true), m_sPixelProfile(pixelProfile), m_sVertexProfile(vertexProfile) {}

// The extension decides the way: .vsh and .psh are compiled, .cvsh and .cpsh are read as XML. The
// comparison is case-sensitive, and another extension leaves the description without code.
void CShaderDescription::load(const peru::String& fileName) {
    m_code.clear();
    m_sFileName = fileName;
    const std::string path = utf8Of(fileName);
    // For "fx/blur.psh" the extension is ".psh", dot included; a path without a dot gives an empty
    // one.
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    if (extension == ".vsh" || extension == ".psh") {
        const bool vertex = extension == ".vsh";
        m_nKind = vertex ? kVertexShader : kPixelShader;
        try {
            compileFromFile(path, vertex ? m_sVertexProfile : m_sPixelProfile);
        } catch (...) {
            // Whatever went wrong inside, callers see this one text and not the compiler's log.
            throw std::runtime_error(kCompileFailed);
        }
    } else if (extension == ".cpsh" || extension == ".cvsh") {
        loadPrecompiled(path);
    }
}

// Reads an XML file holding the same shader for several profiles and keeps the code for the
// profile set in the constructor. The root element, not the file extension, decides between pixel
// and vertex shader.
void CShaderDescription::loadPrecompiled(const std::string& path) {
    const std::string text = readTextFile(path);
    TiXmlDocument document;
    if (peru::xmlNestingExceeds(text, kMaxXmlNesting)) throw std::runtime_error("invalid xml");
    // Zero bytes are added for the same reason as in the variable table's parser.
    document.Parse((text + std::string(4, '\0')).c_str());
    if (document.Error()) throw std::runtime_error("invalid xml");
    TiXmlElement* root = document.RootElement();
    if (!root) throw std::runtime_error("invalid xml");
    std::string profile;
    if (std::strcmp(root->Value(), "pixelshader") == 0) {
        profile = m_sPixelProfile;
        m_nKind = kPixelShader;
    } else if (std::strcmp(root->Value(), "vertexshader") == 0) {
        profile = m_sVertexProfile;
        m_nKind = kVertexShader;
    } else {
        throw std::runtime_error("Expected element pixelshader/vertexshader");
    }

    // The first code element with exactly the wanted profile is taken. Those before it must have a
    // profile attribute or loading fails; those after it are not looked at.
    TiXmlElement* chosen = nullptr;
    for (TiXmlElement* code = root->FirstChildElement("code"); code && !chosen;
         code = code->NextSiblingElement("code")) {
        const char* codeProfile = code->Attribute("profile");
        if (!codeProfile) throw std::runtime_error("Expected attribute profile");
        if (profile == codeProfile) chosen = code;
    }
    if (!chosen) throw std::runtime_error("No code for profile found.");
    // The code must be the element's first child, so even an XML comment in front of it is
    // refused.
    TiXmlNode* first = chosen->FirstChild();
    TiXmlText* codeText = first ? first->ToText() : nullptr;
    if (!codeText) throw std::runtime_error("Expected text");
    // The two forms of text mean different things: CDATA is packed as source characters, while
    // plain text is a list of hexadecimal tokens.
    if (codeText->CDATA()) {
        // Shader source kept whole.
        m_code = packShaderText(codeText->Value());
    } else {
        // The text "ffff0200 1f" becomes the two tokens 0xffff0200 and 0x1f. Reading ends at the
        // first word that is not a hexadecimal number.
        std::istringstream in(codeText->Value());
        in >> std::hex;
        unsigned long token = 0;
        while (in >> token) m_code.push_back(uint32_t(token));
    }

    TiXmlElement* table = root->FirstChildElement("variable-table");
    if (!table) throw std::runtime_error("Expected element variable-table");
    // The table's constructor takes XML text, so the element is printed back to a string and
    // parsed there as a document of its own.
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    table->Accept(&printer);
    m_pVariableTable = peru::makeObject<CVariableTable>(std::string(printer.CStr()));
}

// ---- shaders ----

CPixelShader::CPixelShader(std::shared_ptr<gpu9::Device> device)
    : m_pDevice(std::move(device)), m_pVariableTable(peru::makeObject<CVariableTable>()) {}

// Needs a description that has already been loaded. The old shader is released first, so if the
// device refuses the code no shader remains, while table and name keep their former values until a
// load succeeds.
void CPixelShader::load(IShaderDescription* description) {
    auto* compiler = peru::tryCast<CShaderDescription>(description);
    // Only this renderer's own description gives access to the code and the table; another
    // implementation of the interface is refused.
    if (!compiler) throw CError(kResultFail);
    m_pShader.reset();
    std::shared_ptr<gpu9::PixelProgram> shader;
    std::string log;
    const gpu9::Result result = m_pDevice->createPixelProgram(compiler->getCode(), compiler->getTokenCount(), shader, &log);
    if (!gpu9::succeeded(result)) throw CError(result, log);
    m_pShader = std::move(shader);
    // The table is shared with the description, not copied. Loading the description again gives it
    // a new table and leaves this one as it is.
    m_pVariableTable = compiler->getVariableTable();
    m_sName = utf8Of(compiler->getFileName());
}

// Unlike the pixel shader it starts without a table, so getVariableTable may return null before
// the first load.
CVertexShader::CVertexShader(std::shared_ptr<gpu9::Device> device) : m_pDevice(std::move(device)) {}

// Works as for the pixel shader: the device object is made first, and table and name follow only
// when that succeeded.
void CVertexShader::load(IShaderDescription* description) {
    auto* compiler = peru::tryCast<CShaderDescription>(description);
    if (!compiler) throw CError(kResultFail);
    m_pShader.reset();
    std::shared_ptr<gpu9::VertexProgram> shader;
    std::string log;
    const gpu9::Result result =
        m_pDevice->createVertexProgram(compiler->getCode(), compiler->getTokenCount(), shader, &log);
    if (!gpu9::succeeded(result)) throw CError(result, log);
    m_pShader = std::move(shader);
    m_pVariableTable = compiler->getVariableTable();
    m_sName = utf8Of(compiler->getFileName());
}

// ---- CShaderProgram ----

void CShaderProgram::setVertexShader(IVertexShader* shader) { m_pVertexShader = peru::tryCast<CVertexShader>(shader); }

// Passing null or a foreign implementation clears the stage, which then counts as fixed function.
void CShaderProgram::setPixelShader(IPixelShader* shader) { m_pPixelShader = peru::tryCast<CPixelShader>(shader); }

namespace {

// The table's failure with the shader's file named in front, for the job's error.
void applyNamed(const CVariableTable& table, const std::string& shader, gpu9::Device& device, IVariables* variables,
                bool vertexShader) {
    // The error code is kept and only the text gains the file name, so callers can still tell
    // failures apart by code.
    try {
        table.applyConstants(device, variables, vertexShader);
    } catch (const CError& e) {
        throw CError(e.getCode(), "shader \"" + shader + "\": " + e.getText());
    }
}

}  // namespace

// Each stage has its own table and registers, so a name used by both shaders is looked up and sent
// twice. An exception from the pixel stage keeps the vertex constants from being sent.
void CShaderProgram::applyConstants(gpu9::Device& device, CVariables* variables) {
    if (m_pPixelShader) {
        if (peru::P<CVariableTable> table = m_pPixelShader->getVariableTable())
            applyNamed(*table, m_pPixelShader->getName(), device, variables, false);
    }
    // A vertex shader never loaded has no table and nothing to send.
    if (m_pVertexShader) {
        if (peru::P<CVariableTable> table = m_pVertexShader->getVariableTable())
            applyNamed(*table, m_pVertexShader->getName(), device, variables, true);
    }
}

// Null both when no shader is set and when the one set has not been loaded.
std::shared_ptr<gpu9::PixelProgram> CShaderProgram::getD3DPixelShader() const {
    return m_pPixelShader ? m_pPixelShader->getD3DShader() : nullptr;
}

std::shared_ptr<gpu9::VertexProgram> CShaderProgram::getD3DVertexShader() const {
    return m_pVertexShader ? m_pVertexShader->getD3DShader() : nullptr;
}

int32_t CShaderProgram::getSamplerIndex(CVariables* variables, int32_t sampler) {
    // The fixed-function pixel stage reads the slot of its own number.
    if (!m_pPixelShader) return sampler;
    // From here on the slot comes from the variables by way of the shader's table, and without a
    // table the answer is -1.
    peru::P<CVariableTable> table = m_pPixelShader->getVariableTable();
    return table ? table->getSamplerIndex(variables, sampler) : -1;
}

}  // namespace m3d::dx9
