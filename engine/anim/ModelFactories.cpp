/*
 * Builds drawable 3D nodes from XML model elements. For triangle lists, strips and grids, the
 * shared createWorldNode makes the node, lets the factory's buildGeometry fill the vertex streams
 * and return the primitive count, then reads the shader and the transforms; the rectangle factory
 * has its own createWorldNode, as its node type takes the textures directly. Texture sizes and
 * positions are also published as float variables. Bad input raises CError, and a guard then takes
 * the unfinished node out of its parent again.
 */
#include "engine/anim/ModelFactories.h"

#include <cstdio>
#include <cstring>

#include "base/object/Cast.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/anim/Perlin.h"
#include "engine/anim/Random.h"
#include "engine/anim/Transforms.h"
#include "render3d/DrawableNodes.h"

namespace reelforge {

namespace {

// The set's own variable of that name, made there when it has none, so a
// node's value never lands in a set further up the chain.
peru::P<m3d::IFloatVariable> ownFloat(m3d::IVariables* variables, const char* name) {
    if (m3d::CVariables* own = m3d::CVariables::find(variables)) {
        // A variable of that name with another type fails the cast and falls through to
        // createFloat.
        if (auto* found = dynamic_cast<m3d::IFloatVariable*>(own->findOwnVariable(name))) return found;
    }
    return variables->createFloat(name);
}

// Removes a node that failed half way from the parent it joined on construction.
struct SNodeGuard {
    // Plain pointers without ownership. Declare the guard after the node's own pointer, so that it
    // runs while the node still exists; setting node to null once all steps have succeeded disarms
    // it.
    m3d::IWorldNodeContainer* parent;
    m3d::CWorldNode* node;
    ~SNodeGuard() {
        if (node && parent) parent->removeNode(node);
    }
};

}  // namespace

void readFloatElements(const TiXmlElement* element, m3d::IVariables* variables, m3d::CAnimator* animator) {
    for (const TiXmlElement* child = element->FirstChildElement("float"); child;
         child = child->NextSiblingElement("float")) {
        const char* name = child->Attribute("name");
        if (!name) throw CError(2, child, "name");
        peru::P<m3d::IFloatVariable> variable = ownFloat(variables, name);
        double value = 0.0;
        // A readable value wins, and any child elements are then ignored. Without one the float
        // must hold a perlin-noise child: no children at all raises error 2, other children
        // without perlin-noise raise error 0.
        if (child->QueryDoubleAttribute("value", &value) == TIXML_SUCCESS) {
            variable->setValue(float(value));
            continue;
        }
        if (!child->FirstChildElement()) throw CError(2, child, "value");
        const TiXmlElement* noise = child->FirstChildElement("perlin-noise");
        if (!noise) throw CError(0, child, "perlin-noise");
        int32_t octaves = 1;
        // A missing or unreadable noise attribute is not an error; octaves, frequency and
        // amplitude each fall back to 1.
        if (noise->QueryIntAttribute("octaves", &octaves) != TIXML_SUCCESS) octaves = 1;
        double frequency = 1.0;
        if (noise->QueryDoubleAttribute("frequency", &frequency) != TIXML_SUCCESS) frequency = 1.0;
        double amplitude = 1.0;
        if (noise->QueryDoubleAttribute("amplitude", &amplitude) != TIXML_SUCCESS) amplitude = 1.0;
        // rand is called once for each noise element, in document order.
        auto generator = peru::makeObject<Perlin>(octaves, float(frequency), float(amplitude), reelforge::rand());
        auto animation = peru::makeObject<CPerlinVariableAnimation>(variable.get(), generator.get());
        animator->addAnimation(animation.get());
    }
}

peru::P<m3d::IVertexBuffer> CM3DModelFactoryBase::createVertexBuffer() {
    return m_pVertexBufferFactory->createVertexBuffer();
}

peru::P<m3d::CVirtualTexture> CM3DModelFactoryBase::createTexture(const TiXmlElement* element) {
    return m_pTextureFactory->createTexture(element);
}

peru::P<m3d::IVertexBuffer> CM3DModelFactoryBase::makeBuffer(const void* data, int32_t vertexCount, int32_t vertexSize) {
    peru::P<m3d::IVertexBuffer> buffer = createVertexBuffer();
    buffer->create(vertexCount, vertexSize, 0);
    void* target = nullptr;
    buffer->lock(&target);
    // An empty vector may return a null data pointer, which memcpy must not be given, so the copy
    // is skipped for zero vertices.
    if (vertexCount > 0) std::memcpy(target, data, size_t(vertexCount) * size_t(vertexSize));
    buffer->unlock();
    return buffer;
}

peru::P<m3d::IVertexBuffer> CM3DModelFactoryBase::readVertexStream(const char* streamName, const TiXmlElement* element,
                                                                   const std::vector<float>* scale) {
    // A colour is one 32-bit value per vertex, hence the size of 4 bytes. The scale is not used
    // for colours.
    if (m3d::isColorStream(streamName)) {
        const std::vector<uint32_t> colours = readColorData(element);
        return makeBuffer(colours.data(), int32_t(colours.size()), 4);
    }
    const int32_t components = m3d::getStreamComponentCount(streamName);
    const std::vector<float> values = readVertexData(components, element, scale);
    // The values are a flat list of floats: 36 values with 3 components make 12 vertices of 12
    // bytes each.
    return makeBuffer(values.data(), int32_t(values.size()) / components, 4 * components);
}

int32_t CM3DModelFactoryBase::readRequiredStream(const TiXmlElement* element, const char* child,
                                                 const char* streamName, int32_t index, m3d::IRenderContext* mesh) {
    const TiXmlElement* source = element->FirstChildElement(child);
    if (!source) throw CError(0, element, child);
    peru::P<m3d::IVertexBuffer> buffer = readVertexStream(streamName, source, nullptr);
    peru::P<m3d::IResources> resources = mesh->getResources();
    resources->setVertexStream(index, buffer.get());
    resources->setStreamName(index, streamName);
    // The vertex count returned here is what the optional streams of the same mesh are checked
    // against.
    return buffer->getCount();
}

bool CM3DModelFactoryBase::readOptionalStream(const TiXmlElement* element, const char* child, const char* streamName,
                                              int32_t index, int32_t expected, m3d::IRenderContext* mesh) {
    const TiXmlElement* source = element->FirstChildElement(child);
    // False tells the caller that the index was not used, so the next stream can take it.
    if (!source) return false;
    peru::P<m3d::IVertexBuffer> buffer = readVertexStream(streamName, source, nullptr);
    peru::P<m3d::IResources> resources = mesh->getResources();
    resources->setVertexStream(index, buffer.get());
    resources->setStreamName(index, streamName);
    // All streams of a mesh describe the same vertices, so a different count is refused. The
    // stream is already set at this point, but the exception makes createWorldNode's guard remove
    // the whole node.
    if (buffer->getCount() != expected) throw CError(14, source, child);
    return true;
}

void CM3DModelFactoryBase::addTextureStage(std::vector<SM3DTextureStage>& stages, int32_t streamIndex,
                                           const TiXmlElement* element) {
    // Checked before the texture is created, so a fifth one is refused without being loaded.
    if (stages.size() >= size_t(kMaxStages)) throw CError(1, element, "not more than 4 supported");
    peru::P<m3d::CVirtualTexture> texture = createTexture(element);
    peru::P<m3d::IBaseTexture> device = texture->getTexture();
    stages.push_back({texture, streamIndex, nullptr});
    // The image may fill just part of its device texture, and m_afScale holds that part: 640 of
    // 1024 texels give 0.625. Each call overwrites it, so callers must use it before they add the
    // next stage.
    m_afScale[0] = float(double(texture->getWidth()) / double(device->getWidth()));
    m_afScale[1] = float(double(texture->getHeight()) / double(device->getHeight()));
}

void CM3DModelFactoryBase::setStageVariables(m3d::IVariables* variables, int32_t stage,
                                             const m3d::CVirtualTexture& texture) {
    peru::P<m3d::IBaseTexture> device = texture.getTexture();
    const double w = texture.getWidth(), h = texture.getHeight();
    const double W = device->getWidth(), H = device->getHeight();
    const double x = texture.getLeft(), y = texture.getTop();
    // The rectangle is given as fractions of the device texture. An image 512 wide at x = 256 in a
    // texture 1024 wide gives left 0.25, width 0.5, right 0.75 and centre 0.5.
    const double left = x / W, top = y / H, right = x / W + w / W, bottom = y / H + h / H;
    const std::pair<const char*, double> values[] = {
        {"texture%dWidth", w},          {"texture%dHeight", h},          {"texture%dDeviceWidth", W},
        {"texture%dDeviceHeight", H},   {"tex%dRectWidth", w / W},       {"tex%dRectHeight", h / H},
        {"tex%dRectLeft", left},        {"tex%dRectTop", top},           {"tex%dRectRight", right},
        {"tex%dRectBottom", bottom},    {"tex%dRectCenterX", (left + right) / 2},
        {"tex%dRectCenterY", (top + bottom) / 2},
    };
    char name[64];
    for (const auto& [format, value] : values) {
        // The stage number goes into the name, so stage 0 sets "texture0Width", "tex0RectLeft" and
        // so on. Shaders and other users of these variables depend on the exact spelling.
        std::snprintf(name, sizeof name, format, int(stage));
        ownFloat(variables, name)->setValue(float(value));
    }
}

void CM3DModelFactoryBase::applyStages(const std::vector<SM3DTextureStage>& stages, m3d::IRenderContext* mesh) {
    peru::P<m3d::IResources> resources = mesh->getResources();
    peru::P<m3d::IVariables> variables = mesh->getVariables();
    for (size_t i = 0; i < stages.size(); ++i) {
        const SM3DTextureStage& stage = stages[i];
        peru::P<m3d::IBaseTexture> device = stage.texture->getTexture();
        resources->setTexture(int(i), device.get());
        setStageVariables(variables.get(), int32_t(i), *stage.texture);
        // A stage without coordinates still gets its texture and variables, but no vertex stream
        // is set for it.
        if (stage.coordinates) {
            resources->setVertexStream(stage.streamIndex, stage.coordinates.get());
            resources->setStreamName(stage.streamIndex, m3d::getTextureStreamName(int(i)));
        }
    }
}

int32_t CM3DModelFactoryBase::readTextureStages(const TiXmlElement* element, int32_t firstIndex,
                                                m3d::IRenderContext* mesh) {
    std::vector<SM3DTextureStage> stages;
    const TiXmlElement* texture = element->FirstChildElement("texture");
    const TiXmlElement* coordinates = element->FirstChildElement("texcoord");
    for (int32_t i = 0; texture; ++i) {
        // Textures and texcoords are paired by order: the second texture takes the second
        // texcoord. Too few texcoords raise an error, while surplus ones are ignored.
        if (!coordinates) throw CError(0, element, "texcoord");
        addTextureStage(stages, firstIndex + i, texture);
        // An empty texcoord element keeps the pairing intact but supplies no coordinates. Its
        // stream index stays reserved, because the index follows from i.
        if (coordinates->FirstChild()) {
            std::vector<float> scale{m_afScale[0], m_afScale[1]};
            const char* absolute = coordinates->Attribute("absolute");
            if (absolute && std::strcmp(absolute, "true") == 0) {
                // Absolute coordinates are in pixels of the image, so the scale becomes 1 / device
                // size. For an image 640 wide in a texture 1024 wide, pixel 320 gives 320 * 0.625
                // / 640 = 0.3125, the same as the relative coordinate 0.5 * 0.625.
                scale[0] /= float(stages.back().texture->getWidth());
                scale[1] /= float(stages.back().texture->getHeight());
            }
            stages.back().coordinates = readVertexStream(m3d::getTextureStreamName(int(i)), coordinates, &scale);
        }
        texture = texture->NextSiblingElement("texture");
        coordinates = coordinates->NextSiblingElement("texcoord");
    }
    applyStages(stages, mesh);
    return int32_t(stages.size());
}

void CM3DModelFactoryBase::readShader(const TiXmlElement* element, m3d::IRenderContext* mesh) {
    const TiXmlElement* shader = element->FirstChildElement("shader");
    if (!shader) {
        // The program is set to null explicitly when the element names no shader.
        mesh->setShaderProgram(nullptr);
        return;
    }
    peru::P<m3d::IVariables> variables = mesh->getVariables();
    // The shader's floats go into the mesh's own variables and are read before the program is
    // created; noise-driven ones are registered with the factory's animator.
    readFloatElements(shader, variables.get(), m_pAnimator.get());
    peru::P<m3d::IShaderProgram> program = m_pShaderFactory->createShaderProgram(shader);
    mesh->setShaderProgram(program.get());
}

void CM3DModelFactoryBase::readTransforms(const TiXmlElement* element, m3d::IWorldNode* node) {
    if (const TiXmlElement* transforms = element->FirstChildElement("transforms")) applyTransforms(transforms, node);
}

peru::P<m3d::IWorldNode> CM3DModelFactoryBase::createWorldNode(const TiXmlElement* element,
                                                               m3d::IWorldNodeContainer* parent) {
    auto model = peru::makeObject<m3d::CWorldModel>(m_pDevice, parent);
    // The node joined its parent on construction, so from here to the reset below any exception
    // has to take it out again.
    SNodeGuard guard{parent, model.get()};
    peru::P<m3d::IRenderContext> mesh = model->getRenderContext();
    model->setPrimitiveCount(buildGeometry(element, mesh.get()));
    readShader(element, mesh.get());
    readTransforms(element, model.get());
    guard.node = nullptr;
    return model;
}

int32_t CM3DTriangleListFactory::buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) {
    mesh->setPrimitiveType(m3d::kTriangleList);
    const int32_t count = readRequiredStream(element, "xyz", m3d::kStreamXYZ, 0, mesh);
    // Each triangle has three vertices of its own, so 36 vertices give 12 triangles. Zero vertices
    // pass this check and give a mesh with no primitives.
    if (count % 3 != 0) throw CError(14, element, "xyz");
    // Stream indices are handed out without gaps after xyz at 0. With normals and colours, the
    // colours take 2 and the textures start at 3; with colours alone, they take 1 and the textures
    // start at 2.
    int32_t next = readOptionalStream(element, "normal", m3d::kStreamNormal, 1, count, mesh) ? 2 : 1;
    const bool coloured = readOptionalStream(element, "color", m3d::kStreamColor, next, count, mesh);
    if (coloured) ++next;
    const int32_t stages = readTextureStages(element, next, mesh);
    // A mesh with neither colours nor textures is refused; normals alone are not enough.
    if (!coloured && stages == 0) throw CError(0, element, "color or texture");
    return count / 3;
}

int32_t CM3DTriangleStripFactory::buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) {
    mesh->setPrimitiveType(m3d::kTriangleStrip);
    const int32_t count = readRequiredStream(element, "xyz", m3d::kStreamXYZ, 0, mesh);
    // After the first two vertices each further one adds a triangle, so 4 vertices give 2. This
    // check keeps the returned count - 2 at 1 or more.
    if (count < 3) throw CError(14, element, "xyz");
    int32_t next = readOptionalStream(element, "normal", m3d::kStreamNormal, 1, count, mesh) ? 2 : 1;
    const bool coloured = readOptionalStream(element, "color", m3d::kStreamColor, next, count, mesh);
    if (coloured) ++next;
    const int32_t stages = readTextureStages(element, next, mesh);
    if (!coloured && stages == 0) throw CError(0, element, "color or texture");
    return count - 2;
}

int32_t CM3DGridFactory::buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) {
    mesh->setPrimitiveType(m3d::kTriangleList);
    int32_t rows = 1;
    if (element->QueryIntAttribute("rows", &rows) != TIXML_SUCCESS) rows = 1;
    int32_t cols = 1;
    if (element->QueryIntAttribute("cols", &cols) != TIXML_SUCCESS) cols = 1;
    // An empty or enormous grid cannot be drawn.
    if (rows < 1 || rows > 4096) throw CError(3, element, "rows");
    if (cols < 1 || cols > 4096) throw CError(3, element, "cols");
    const float e = m_fEdgeLength;
    const float dx = e / float(cols);
    const float dz = e / float(rows);
    // The grid lies in the plane y = 0 and is centred on the origin. With an edge of 2 and 4
    // columns, dx is 0.5 and x runs from -1 to 1.
    const float start = -e / 2.0f;
    // Corners of the six vertices of a cell as (column step, row step).
    static constexpr int32_t kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    std::vector<float> positions;
    std::vector<float> normals;
    // 18 floats per cell: two triangles of three vertices with three components each. Neighbouring
    // cells repeat their common corners, as the list has no indices.
    positions.reserve(size_t(rows) * cols * 18);
    normals.reserve(size_t(rows) * cols * 18);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            for (const auto& corner : kCorners) {
                positions.insert(positions.end(),
                                 {start + dx * float(c + corner[0]), 0.0f, start + dz * float(r + corner[1])});
                normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            }
        }
    }
    const int32_t vertices = rows * cols * 6;
    peru::P<m3d::IResources> resources = mesh->getResources();
    peru::P<m3d::IVertexBuffer> xyz = makeBuffer(positions.data(), vertices, 12);
    resources->setVertexStream(0, xyz.get());
    resources->setStreamName(0, m3d::kStreamXYZ);
    peru::P<m3d::IVertexBuffer> normal = makeBuffer(normals.data(), vertices, 12);
    resources->setVertexStream(1, normal.get());
    resources->setStreamName(1, m3d::kStreamNormal);

    std::vector<SM3DTextureStage> stages;
    int32_t i = 0;
    for (const TiXmlElement* texture = element->FirstChildElement("texture"); texture;
         texture = texture->NextSiblingElement("texture"), ++i) {
        // Positions and normals hold streams 0 and 1, so textures start at 2. This call also sets
        // the m_afScale used in the loops below.
        addTextureStage(stages, 2 + i, texture);
        std::vector<float> coordinates;
        coordinates.reserve(size_t(vertices) * 2);
        // These loops must run in the same order as those for the positions, since the n-th
        // coordinate pair belongs to the n-th vertex.
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                for (const auto& corner : kCorners) {
                    coordinates.push_back(m_afScale[0] * dx * float(c + corner[0]));
                    coordinates.push_back(m_afScale[1] * dz * float(r + corner[1]));
                }
            }
        }
        stages.back().coordinates = makeBuffer(coordinates.data(), vertices, 8);
    }
    applyStages(stages, mesh);
    // Two triangles per cell: 2 rows and 3 columns give 12 triangles from 36 vertices.
    return 2 * rows * cols;
}

peru::P<m3d::IWorldNode> CM3DRectFactory::createWorldNode(const TiXmlElement* element,
                                                          m3d::IWorldNodeContainer* parent) {
    const TiXmlElement* first = element->FirstChildElement("texture");
    if (!first) throw CError(0, element, "texture");
    std::vector<peru::P<m3d::CVirtualTexture>> textures;
    std::vector<int32_t> filters;
    // Textures beyond kMaxStages are ignored here, whereas addTextureStage raises an error for
    // them.
    for (const TiXmlElement* texture = first; texture && textures.size() < size_t(kMaxStages);
         texture = texture->NextSiblingElement("texture")) {
        // A texture drawn texel for pixel needs no filtering, which is most of the software
        // renderer's cost of a full-frame draw.
        int32_t filter = m3d::kFilterLinearMin | m3d::kFilterLinearMag;
        if (const char* name = texture->Attribute("filter")) {
            if (std::strcmp(name, "point") == 0) filter = 0;
            else if (std::strcmp(name, "linear") != 0) throw CError(3, texture, "filter");
        }
        filters.push_back(filter);
        textures.push_back(createTexture(texture));
    }
    peru::P<m3d::IVertexBuffer> colours;
    if (const TiXmlElement* colour = element->FirstChildElement("color")) {
        colours = readVertexStream(m3d::kStreamColor, colour, nullptr);
        // The rectangle is made as a single cell, 1 by 1, and takes exactly four colours. Without
        // a color element the node gets a null buffer.
        if (colours->getCount() != 4) throw CError(14, colour, "color");
    }
    auto node = peru::makeObject<m3d::CRectWorldNode>(m_pDevice, parent, m_pStore.get(), textures, 1, 1, colours.get());
    SNodeGuard guard{parent, node.get()};
    peru::P<m3d::IRenderContext> mesh = node->getRenderContext();
    readShader(element, mesh.get());
    peru::P<m3d::IResources> resources = mesh->getResources();
    // The filters were collected before the node existed and can be applied only now that it has
    // resources. Entry i of filters and of textures both belong to stage i, so the two lists must
    // grow together.
    for (size_t i = 0; i < filters.size(); ++i) resources->setTextureFilter(int(i), filters[i]);
    peru::P<m3d::IVariables> variables = node->getNodeVariables();
    for (size_t i = 0; i < textures.size(); ++i) setStageVariables(variables.get(), int32_t(i), *textures[i]);
    readTransforms(element, node.get());
    guard.node = nullptr;
    return node;
}

}  // namespace reelforge
