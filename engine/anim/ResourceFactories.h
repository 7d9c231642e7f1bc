// What a model element asks of the animation that reads it: textures from
// texture attributes, shader programs from shader attributes, vertex buffers
// that live as long as the scene, and the node a geometry element becomes.
#pragma once

#include <tinyxml.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/GpuResources.h"
#include "render3d/Shaders.h"
#include "render3d/Vocabulary.h"
#include "render3d/WorldNode.h"

namespace reelforge {

class IM3DTextureFactory : public virtual peru::IBase {
public:
    // Null for a null element.
    virtual peru::P<m3d::CVirtualTexture> createTexture(const TiXmlElement* element) = 0;
};

class IM3DShaderFactory : public virtual peru::IBase {
public:
    virtual peru::P<m3d::IShaderProgram> createShaderProgram(const TiXmlElement* element) = 0;
};

class IM3DVertexBufferFactory : public virtual peru::IBase {
public:
    virtual peru::P<m3d::IVertexBuffer> createVertexBuffer() = 0;
};

class IM3DWorldNodeFactory : public virtual peru::IBase {
public:
    virtual peru::P<m3d::IWorldNode> createWorldNode(const TiXmlElement* element, m3d::IWorldNodeContainer* parent) = 0;
};

}  // namespace reelforge
