// Separable GLSL programs and what introspection tells about their uniforms.
#ifndef GPU9_SRC_PROGRAMS_H
#define GPU9_SRC_PROGRAMS_H

#include <string>
#include <vector>

#include "Internal.h"

namespace gpu9::detail {

struct Uniform {
    std::string name;        // arrays without their "[0]"
    GLenum type = 0;
    GLint location = -1;     // the constant register
    GLint arraySize = 1;
    GLint binding = -1;      // samplers: the texture stage
    RegisterSet set = RegisterSet::float4;
    std::uint32_t registersPerElement = 1;
};

// Compiles and links one stage; on failure the log holds GL's info log.
Result buildProgram(GLenum stage, const std::string& text, GLuint& program, std::string& log);
std::vector<Uniform> uniformsOf(GLuint program);

// Whether a fragment stage's one colour output is only ever written whole, as
// "<name> = vec4(<colour>, 1.0);". Such a stage blended by its own alpha gives the
// same pixels unblended. False whenever the text shows anything else.
bool writesOpaqueColour(const std::string& text);

// The GLSL text carried in a token array: the bytes up to the first NUL.
std::string textOfCode(const std::uint32_t* code, std::size_t tokens);

}  // namespace gpu9::detail

#endif
