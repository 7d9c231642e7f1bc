// Shader interfaces as the scene sees them; the back end implements them.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace m3d {

class IShaderDescription : public virtual peru::IBase {
public:
    virtual void load(const peru::String& fileName) = 0;
    virtual peru::String getFileName() const = 0;
    virtual peru::String getProfile() const = 0;
    // 0 pixel shader, 1 vertex shader.
    virtual int32_t getShaderKind() const = 0;
};

class IPixelShader : public virtual peru::IBase {
public:
    virtual void load(IShaderDescription* description) = 0;
};

class IVertexShader : public virtual peru::IBase {
public:
    virtual void load(IShaderDescription* description) = 0;
};

// A vertex shader and a pixel shader drawn together.
class IShaderProgram : public virtual peru::IBase {
public:
    virtual void noopFirst() = 0;
    virtual void setVertexShader(IVertexShader* shader) = 0;
    virtual peru::P<IVertexShader> getVertexShader() = 0;
    virtual peru::P<IVertexShader> getVertexShader() const = 0;
    virtual void setPixelShader(IPixelShader* shader) = 0;
    virtual peru::P<IPixelShader> getPixelShader() = 0;
    virtual peru::P<IPixelShader> getPixelShader() const = 0;
    virtual void noopLast() = 0;
};

}  // namespace m3d
