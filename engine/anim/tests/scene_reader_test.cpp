// Worlds, model factories, resource helpers and instruction lists read
// without a GPU: buffers and textures live in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/object/Cast.h"
#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/ModelFactories.h"
#include "engine/anim/tests/DescriptionFolder.h"
#include "render3d/ArrayWorldNodeContainer.h"
#include "render3d/DrawableNodes.h"
#include "render3d/tests/MemoryRenderDevice.h"

namespace {

using reelforge::CError;
using reelforge::CM3DAnimation;
using m3d::test::CMemoryBuffer;

// Reads worlds, builds model nodes and blurs pictures, all against a render device that keeps its
// buffers in memory, so that results can be compared number by number. The SceneReader tests load
// a whole description and call readWorlds, then walk the tree it made. The ModelFactory tests hand
// one XML element to one factory and look at the node's streams and variables. Fault tables in
// both go through this helper, which wants a CError with the given code and text; any other
// exception passes through and fails the test.
void expectError(const std::function<void()>& action, int32_t code, const std::string& name) {
    try {
        action();
        ADD_FAILURE() << "no error, expected code " << code << " " << name;
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), code) << error.getXML();
        EXPECT_EQ(std::string(error.getString()), name) << error.getXML();
    }
}

// Collects the children until the enumerator returns null. The list holds references, so the nodes
// stay alive while a test looks at them.
std::vector<peru::P<m3d::CWorldNode>> childrenOf(m3d::IWorldNodeContainer* container) {
    std::vector<peru::P<m3d::CWorldNode>> children;
    peru::P<m3d::IWorldNodeEnum> each = container->getChildren();
    while (peru::P<m3d::CWorldNode> child = each->next()) children.push_back(child);
    return children;
}

// Writes a description around the given body and loads it with the memory device, leaving the
// reading of worlds to the test. The frame rate is a fraction, so 30000 / 1001 can be given
// exactly.
class SceneReader : public reelforge::test::DescriptionFolder {
protected:
    // An animation whose document root is the given text, at rate / 1.
    peru::P<CM3DAnimation> animation(const std::string& body, const std::string& parameters = "",
                                     int32_t rateNumerator = 25, int32_t rateDenominator = 1) {
        // Each call uses the same file name, so a test that loops over cases works with one
        // animation at a time.
        const std::string path = write("a.m3danim", "<m3danim length='4' frame-rate-num='" +
                                                        std::to_string(rateNumerator) + "' frame-rate-den='" +
                                                        std::to_string(rateDenominator) + "'>" + body + "</m3danim>");
        return load(path, parameters, nullptr, nullptr, nullptr, m_pDevice.get());
    }
    peru::P<m3d::test::CMemoryRenderDevice> m_pDevice = peru::makeObject<m3d::test::CMemoryRenderDevice>();
};

TEST_F(SceneReader, WorldsOfOneNameShareATreeWithOneContainerEach) {
    auto anim = animation(
        "<worlds><world name='menu'><text>a</text></world><world name='other'/>"
        "<world name='menu'><container/><grid><texture perlin-static='n'/></grid></world></worlds>");
    anim->readWorlds(anim->getRootElement());
    // Three world elements but two names: the second "menu" joins the first one's tree.
    ASSERT_EQ(anim->getWorlds().size(), 2u);
    m3d::CWorldTree* menu = anim->findWorld("menu");
    ASSERT_TRUE(menu);
    auto tops = childrenOf(menu);
    // One top container for each "menu" element, in document order: the first holds the text, the
    // second the container and the grid.
    ASSERT_EQ(tops.size(), 2u);
    auto first = childrenOf(peru::tryCast<m3d::IWorldNodeContainer>(tops[0].get()));
    auto second = childrenOf(peru::tryCast<m3d::IWorldNodeContainer>(tops[1].get()));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(dynamic_cast<m3d::CTextWorldNode*>(first[0].get()));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(peru::tryCast<m3d::IWorldNodeContainer>(second[0].get()));
    EXPECT_TRUE(dynamic_cast<m3d::CWorldModel*>(second[1].get()));
    // Three world tops plus the inner container.
    EXPECT_EQ(anim->getWorldContainerCount(), 4u);
}

TEST_F(SceneReader, ConditionsMakeTheirContainerOnlyWhenTheyHold) {
    // A bool the caller never gave counts as not holding, so "if" makes nothing and "if-not" makes
    // its container. Without a condition attribute neither makes one.
    struct SCase {
        const char* element;
        bool made;
    } cases[] = {
        {"<if bool='shown'/>", true},         {"<if-not bool='shown'/>", false},
        {"<if bool='hidden'/>", false},       {"<if-not bool='hidden'/>", true},
        {"<if bool='unknown'/>", false},      {"<if-not bool='unknown'/>", true},
        {"<if video-clip='skipped'/>", false}, {"<if-not video-clip='skipped'/>", true},
        {"<if/>", false},                     {"<if-not/>", false},
        {"<unknown-element/>", false},
    };
    for (const SCase& item : cases) {
        // In the parameters "shown" has no value and counts as true, while "hidden" is false
        // outright.
        auto anim = animation(std::string("<worlds><world name='w'>") + item.element + "</world></worlds>",
                              "<video><bool name='shown'/><bool name='hidden' value='false'/></video>");
        anim->readWorlds(anim->getRootElement());
        auto top = childrenOf(anim->findWorld("w"));
        // The world's own top container is there in every case; the condition's container would be
        // its child.
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(childrenOf(peru::tryCast<m3d::IWorldNodeContainer>(top[0].get())).size(), item.made ? 1u : 0u)
            << item.element;
    }
}

TEST_F(SceneReader, WorldFaults) {
    // Code 0 goes with a missing element, 2 with an attribute that is missing or not a number, and
    // 3 with a value outside those allowed. Names are case-sensitive: "Right" fails although
    // "right" is accepted.
    struct SCase {
        const char* body;
        int32_t code;
        const char* name;
    } cases[] = {
        {"", 0, "worlds"},
        {"<worlds/>", 0, "world"},
        {"<worlds><world/></worlds>", 2, "name"},
        {"<worlds><world name='w'><m3dbinmodel/></world></worlds>", 1, "m3dbinmodel is not allowed anymore."},
        {"<worlds><world name='w'><variables><float name='f' value='x'/></variables></world></worlds>", 2, "value"},
        {"<worlds><world name='w'><variables><float name='f'><other/></float></variables></world></worlds>", 0,
         "perlin-noise"},
        {"<worlds><world name='w'><variables><float value='1'/></variables></world></worlds>", 2, "name"},
        {"<worlds><world name='w'><transforms><linear-animate/></transforms></world></worlds>", 2, "length"},
        {"<worlds><world name='w'><text align='Right'/></world></worlds>", 3, "align"},
        {"<worlds><world name='w'><text valign='middle'/></world></worlds>", 3, "valign"},
        {"<worlds><world name='w'><text font-weight='heavy'/></world></worlds>", 3, "font-weight"},
        {"<worlds><world name='w'><text font-color='red'/></world></worlds>", 3, "font-color"},
        {"<worlds><world name='w'><text font-bottom-color='#zz'/></world></worlds>", 3, "font-bottom-color"},
    };
    for (const SCase& item : cases) {
        SCOPED_TRACE(item.body);
        // Loading stays outside the checked action, so a fault thrown here fails the test: the
        // error has to come from readWorlds.
        auto anim = animation(item.body);
        expectError([&] { anim->readWorlds(anim->getRootElement()); }, item.code, item.name);
    }
}

TEST_F(SceneReader, TextComesFromTheParametersOrTheElement) {
    // The first text finds its id among the caller's parameters and drops its own words. The
    // second finds none and falls back to the element's text, with nested elements joined in:
    // "fall" and "back" give "fallback".
    auto anim = animation(
        "<worlds><world name='w'><text text-id='title' align='right' valign='bottom'>own</text>"
        "<text text-id='absent' font-color='#ff102030'>fall<b>back</b></text></world></worlds>",
        "<video><text id='title'>Caller's title</text></video>");
    anim->readWorlds(anim->getRootElement());
    auto top = childrenOf(anim->findWorld("w"));
    auto texts = childrenOf(peru::tryCast<m3d::IWorldNodeContainer>(top[0].get()));
    ASSERT_EQ(texts.size(), 2u);
    auto* title = dynamic_cast<m3d::CTextWorldNode*>(texts[0].get());
    auto* fallback = dynamic_cast<m3d::CTextWorldNode*>(texts[1].get());
    // A null from either cast stops the test before the pointers are used.
    ASSERT_TRUE(title && fallback);
    EXPECT_EQ(title->getText(), u"Caller's title");
    EXPECT_EQ(fallback->getText(), u"fallback");
}

TEST_F(SceneReader, VariablesAreConstantsOrNoise) {
    auto anim = animation(
        "<worlds><world name='w'><variables><float name='a' value='2.5'/>"
        "<float name='b'><perlin-noise frequency='0.3'/></float></variables></world></worlds>",
        "<video><float name='fromCaller' value='7'/></video>");
    anim->readWorlds(anim->getRootElement());
    m3d::CWorldTree* world = anim->findWorld("w");
    auto top = childrenOf(world);
    // Variables written inside a world element belong to its top container, while those from the
    // caller sit on the world tree itself.
    peru::P<m3d::IVariables> own = top[0]->getRenderContext()->getVariables();
    EXPECT_FLOAT_EQ(*own->getFloat("a")->getValue(), 2.5f);
    EXPECT_FLOAT_EQ(*world->getNodeVariables()->getFloat("fromCaller")->getValue(), 7.0f);
    // The noise variable moves as the animator steps (0 at frame 0, then off the lattice).
    m3d::CAnimator* animator = anim->getAnimator();
    bool moved = false;
    // Noise may be 0 at a single frame, so one value other than 0 in six steps is enough.
    for (int frame = 0; frame < 6; ++frame) {
        animator->advanceFrame();
        moved = moved || *own->getFloat("b")->getValue() != 0.0f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(SceneReader, LinearAnimationFramesFollowTheRate) {
    struct SCase {
        // Times become frames by rounding to the nearest: 0.5 s * 25 = 12.5 gives frame 13 and 2 s
        // gives 50 frames. At 30000 / 1001 the products 14.985 and 59.94 give 15 and 60.
        int32_t numerator, denominator, firstFrame, length;
    } cases[] = {{25, 1, 13, 50}, {30000, 1001, 15, 60}};
    for (const SCase& item : cases) {
        auto anim = animation(
            "<worlds><world name='w'><container><transforms><linear-animate begin='0.5' length='2'>"
            "<translate x='1' dx='1'/></linear-animate></transforms></container></world></worlds>",
            "", item.numerator, item.denominator);
        anim->readWorlds(anim->getRootElement());
        auto top = childrenOf(anim->findWorld("w"));
        auto inner = childrenOf(peru::tryCast<m3d::IWorldNodeContainer>(top[0].get()));
        ASSERT_EQ(inner.size(), 1u);
        m3d::CAnimator* animator = anim->getAnimator();
        // At frame f the node stands at 1 + (f - first frame) while the animation runs.
        int32_t first = -1;
        float last = 0.0f;
        // A hundred frames run past the end of both cases, at frames 63 and 75.
        for (int32_t frame = 0; frame < 100; ++frame) {
            // Clears the last frame's transform before the step, so the matrix read below holds
            // this frame's movement alone.
            inner[0]->resetTransform();
            animator->advanceFrame();
            const ttm::TMatrix44f& m = *inner[0]->getAnimatedTransform();
            // Takes the x translation from whichever of the two usual matrix layouts has it.
            const float x = m[12] != 0.0f ? m[12] : m[3];
            if (x != 0.0f && first < 0) first = frame;
            if (x != 0.0f) last = x;
        }
        EXPECT_EQ(first, item.firstFrame);
        // The last running frame is first + length - 1, where x = 1 + (length - 1), so the final x
        // equals the length.
        EXPECT_EQ(last, float(item.length));
    }
}

// ---- model factories ----

class ModelFactory : public testing::Test {
protected:
    // Hands out one texture: a picture of w x h at (0, 0) in a device texture of W x H.
    class CFixedTextures : public peru::CObject, public virtual reelforge::IM3DTextureFactory,
                           public virtual reelforge::IM3DShaderFactory,
                           public virtual reelforge::IM3DVertexBufferFactory {
    public:
        // The picture is smaller than the device texture around it, so coordinates must be scaled
        // from one size to the other.
        CFixedTextures(m3d::IRenderDevice* device, int32_t w, int32_t h, int32_t W, int32_t H) : m_pDevice(device) {
            auto texture = peru::makeObject<m3d::test::CMemoryTexture>();
            texture->create(W, H, 1, 0, 0);
            m_pTexture = peru::makeObject<m3d::CVirtualTexture>(texture.get(), 0, 0, w, h);
        }
        // Counts each request, even one with no element, and hands the same texture to every
        // stage.
        peru::P<m3d::CVirtualTexture> createTexture(const TiXmlElement* element) override {
            ++m_nTextures;
            return element ? m_pTexture : nullptr;
        }
        peru::P<m3d::IShaderProgram> createShaderProgram(const TiXmlElement*) override { return nullptr; }
        // Buffers come from the memory device, which is what lets stream() read them back.
        peru::P<m3d::IVertexBuffer> createVertexBuffer() override {
            ++m_nBuffers;
            return m_pDevice->createVertexBuffer();
        }
        // A plain pointer that owns nothing: the fixture declares its device before this object
        // and so destroys it later.
        m3d::IRenderDevice* m_pDevice;
        peru::P<m3d::CVirtualTexture> m_pTexture;
        int m_nTextures = 0;
        int m_nBuffers = 0;
    };

    // Builds a factory of the given type, passing any extra arguments to its constructor, connects
    // it to the fixture's services and has it make one node from the XML root. The factory is gone
    // when this returns; the node lives on in the caller's hands.
    template <class TFactory, class... A>
    peru::P<m3d::IWorldNode> make(const std::string& xml, A... args) {
        // One document serves all calls of a test. An old root left in it would come first and be
        // built again.
        m_document.Clear();
        m_document.Parse(xml.c_str());
        auto factory = peru::makeObject<TFactory>(args...);
        factory->setResourceStore(m_pStore.get());
        // One object fills three roles: it supplies textures, shader programs and, through
        // setAnimation, vertex buffers. All the setters run before createWorldNode.
        factory->setTextureFactory(m_pServices.get());
        factory->setAnimator(m_pAnimator.get());
        factory->setAnimation(m_pServices.get());
        factory->setRenderDevice(m_pDevice.get());
        factory->setShaderFactory(m_pServices.get());
        return factory->createWorldNode(m_document.RootElement(), m_pTree.get());
    }
    // Returns null when the node has no stream at that index. The node's resources keep the
    // buffer, so the caller must hold on to the node while using the pointer.
    CMemoryBuffer* stream(m3d::IWorldNode* node, int index) {
        return peru::tryCast<CMemoryBuffer>(node->getRenderContext()->getResources()->getVertexStream(index).get());
    }
    // Reads without a check, so the variable has to exist on the node.
    float variable(m3d::IWorldNode* node, const char* name) {
        return *node->getRenderContext()->getVariables()->getFloat(name)->getValue();
    }

    // The order of these members matters: the device comes first because the services and the tree
    // are built from it, and it is destroyed after them.
    peru::P<m3d::test::CMemoryRenderDevice> m_pDevice = peru::makeObject<m3d::test::CMemoryRenderDevice>();
    peru::P<m3d::CResourceStore> m_pStore = peru::makeObject<m3d::CResourceStore>("/nonexistent/");
    // A 300 x 200 picture in a 512 x 256 texture, so its right edge is at 300 / 512 = 0.5859375
    // and its bottom at 200 / 256 = 0.78125.
    peru::P<CFixedTextures> m_pServices = peru::makeObject<CFixedTextures>(m_pDevice.get(), 300, 200, 512, 256);
    peru::P<m3d::CAnimator> m_pAnimator = peru::makeObject<m3d::CAnimator>();
    peru::P<m3d::CWorldTree> m_pTree = peru::makeObject<m3d::CWorldTree>(m_pDevice.get());
    TiXmlDocument m_document;

    // The store gets its device here, before any test body calls make().
    void SetUp() override { m_pStore->setRenderDevice(m_pDevice.get()); }
};

TEST_F(ModelFactory, GridWithoutRowsAndColumnsIsOneQuad) {
    auto node = make<reelforge::CM3DGridFactory>("<grid/>", 1.0f);
    auto* model = dynamic_cast<m3d::CWorldModel*>(node.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(node->getRenderContext()->getPrimitiveType(), m3d::kTriangleList);
    CMemoryBuffer* xyz = stream(node.get(), 0);
    ASSERT_TRUE(xyz);
    ASSERT_EQ(xyz->getCount(), 6);
    // Two triangles in the plane y = 0, each starting at the corner (-0.5, -0.5) and sharing the
    // diagonal to (0.5, 0.5).
    const float expected[18] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f,
                                -0.5f, 0, -0.5f, 0.5f, 0, 0.5f,  -0.5f, 0, 0.5f};
    for (size_t i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(xyz->at<float>(i), expected[i]) << i;
    CMemoryBuffer* normals = stream(node.get(), 1);
    ASSERT_TRUE(normals);
    // Float 1 is the y of the first normal, which points straight up from the grid.
    EXPECT_FLOAT_EQ(normals->at<float>(1), 1.0f);
    EXPECT_EQ(node->getRenderContext()->getResources()->getStreamName(0), m3d::kStreamXYZ);
}

TEST_F(ModelFactory, GridCellsAndTextureCoordinates) {
    auto node = make<reelforge::CM3DGridFactory>("<grid rows='2' cols='3'><texture static-src='x'/></grid>", 1.0f);
    CMemoryBuffer* xyz = stream(node.get(), 0);
    // 2 rows * 3 columns * 6 vertices = 36, with no vertices shared between cells.
    ASSERT_EQ(xyz->getCount(), 36);
    // Second cell of the first row starts at x = -0.5 + 1/3.
    EXPECT_FLOAT_EQ(xyz->at<float>(18), -0.5f + 1.0f / 3.0f);
    // The last vertex of the last cell: (x0, z1) of row 1, column 2.
    EXPECT_FLOAT_EQ(xyz->at<float>(35 * 3), -0.5f + 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(xyz->at<float>(35 * 3 + 2), 0.5f);
    CMemoryBuffer* uv = stream(node.get(), 2);
    ASSERT_TRUE(uv);
    EXPECT_EQ(node->getRenderContext()->getResources()->getStreamName(2), m3d::getTextureStreamName(0));
    // Third vertex of the last cell is the far corner: u = 300/512, v = 200/256.
    const size_t corner = (5 * 6 + 2) * 2;
    EXPECT_FLOAT_EQ(uv->at<float>(corner), float(300.0 / 512.0));
    EXPECT_FLOAT_EQ(uv->at<float>(corner + 1), float(200.0 / 256.0));
}

TEST_F(ModelFactory, StageVariablesDescribeThePictureInsideItsTexture) {
    auto node = make<reelforge::CM3DTriangleListFactory>(
        "<trianglelist><xyz>0 0 0 1 0 0 0 1 0</xyz><texture static-src='x'/><texcoord/></trianglelist>");
    EXPECT_EQ(variable(node.get(), "texture0Width"), 300.0f);
    EXPECT_EQ(variable(node.get(), "texture0DeviceHeight"), 256.0f);
    // Exact comparison is fine here: the texture's sides are powers of two, so these fractions
    // have no rounding error.
    EXPECT_EQ(variable(node.get(), "tex0RectRight"), 0.5859375f);
    EXPECT_EQ(variable(node.get(), "tex0RectBottom"), 0.78125f);
    EXPECT_EQ(variable(node.get(), "tex0RectCenterX"), float(0.5859375 / 2));
    EXPECT_EQ(variable(node.get(), "tex0RectLeft"), 0.0f);
    // The stage's texture is the device texture itself.
    EXPECT_EQ(node->getRenderContext()->getResources()->getTexture(0).get(),
              m_pServices->m_pTexture->getTexture().get());
    // An empty "texcoord" leaves the stage without coordinates.
    EXPECT_FALSE(stream(node.get(), 1));
}

TEST_F(ModelFactory, TextureCoordinatesReachThePictureEdgeEitherWay) {
    // The second vertex is the far corner in both forms. As a fraction, 1 is scaled by 300 / 512;
    // as an absolute pixel, 300 is divided by 512. Both end at 0.5859375.
    for (const char* texcoord : {"<texcoord>0 0 1 1 1 0</texcoord>", "<texcoord absolute='true'>0 0 300 200 300 0</texcoord>"}) {
        auto node = make<reelforge::CM3DTriangleListFactory>(
            std::string("<trianglelist><xyz>0 0 0 1 0 0 0 1 0</xyz><texture static-src='x'/>") + texcoord +
            "</trianglelist>");
        // With no normals given, the coordinates move up to stream 1, right after the positions.
        CMemoryBuffer* uv = stream(node.get(), 1);
        ASSERT_TRUE(uv) << texcoord;
        EXPECT_FLOAT_EQ(uv->at<float>(2), 0.5859375f) << texcoord;
        EXPECT_FLOAT_EQ(uv->at<float>(3), 0.78125f) << texcoord;
    }
}

TEST_F(ModelFactory, TriangleCountsAndStreams) {
    // Seven points suit a strip, where each point after the second adds a triangle. The fault
    // table below shows a list refusing the same seven.
    const std::string seven = "<xyz>0 0 0 1 0 0 0 1 0 1 1 0 2 0 0 2 1 0 3 0 0</xyz><color>" +
                              std::string("ff0000ff ff0000ff ff0000ff ff0000ff ff0000ff ff0000ff ff0000ff") + "</color>";
    auto strip = make<reelforge::CM3DTriangleStripFactory>("<trianglestrip>" + seven + "</trianglestrip>");
    EXPECT_EQ(strip->getRenderContext()->getPrimitiveType(), m3d::kTriangleStrip);
    EXPECT_EQ(strip->getRenderContext()->getResources()->getStreamName(1), m3d::kStreamColor);
    EXPECT_EQ(stream(strip.get(), 1)->getCount(), 7);

    auto list = make<reelforge::CM3DTriangleListFactory>(
        "<trianglelist><xyz>0 0 0 1 0 0 0 1 0 1 1 0 2 0 0 2 1 0</xyz><normal>0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1</normal>"
        "<color>1 2 3 4 5 6</color></trianglelist>");
    // Normals take stream 1 when present and push the colours to stream 2.
    EXPECT_EQ(list->getRenderContext()->getResources()->getStreamName(1), m3d::kStreamNormal);
    EXPECT_EQ(list->getRenderContext()->getResources()->getStreamName(2), m3d::kStreamColor);
    EXPECT_EQ(stream(list.get(), 2)->at<uint32_t>(5), 6u);
}

TEST_F(ModelFactory, Faults) {
    const std::string three = "<xyz>0 0 0 1 0 0 0 1 0</xyz>";
    const std::string seven = "<xyz>0 0 0 1 0 0 0 1 0 1 1 0 2 0 0 2 1 0 3 0 0</xyz>";
    const std::string tex = "<texture static-src='x'/><texcoord/>";
    // Code 14 marks a wrong number of values: seven points do not divide into triangles, two are
    // too few for a strip, and colours or normals must match the points. Code 13 is a value that
    // cannot be read, and 0 something missing.
    struct SCase {
        std::string xml;
        int32_t code;
        const char* name;
    } cases[] = {
        {"<trianglelist>" + seven + "<color>1 2 3 4 5 6 7</color></trianglelist>", 14, "xyz"},
        {"<trianglelist><color>1</color></trianglelist>", 0, "xyz"},
        {"<trianglelist>" + three + "<normal>0 0 1 0 0 1 0 0 1</normal></trianglelist>", 0, "color or texture"},
        {"<trianglelist>" + three + "<color>1 2</color></trianglelist>", 14, "color"},
        {"<trianglelist>" + three + "<normal>0 0 1</normal><color>1 2 3</color></trianglelist>", 14, "normal"},
        {"<trianglelist>" + three + "<texture static-src='x'/></trianglelist>", 0, "texcoord"},
        {"<trianglelist>" + three + tex + tex + tex + tex + tex + "</trianglelist>", 1, "not more than 4 supported"},
        {"<trianglestrip><xyz>0 0 0 1 0 0</xyz><color>1 2</color></trianglestrip>", 14, "xyz"},
        {"<trianglestrip>" + three + "<color>1 2 x</color></trianglestrip>", 13, "color"},
        {"<rect/>", 0, "texture"},
        {"<rect><texture static-src='x'/><color>1 2 3</color></rect>", 14, "color"},
    };
    for (const SCase& item : cases) {
        SCOPED_TRACE(item.xml);
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // root element's name.
        const bool rect = item.xml.rfind("<rect", 0) == 0;
        const bool strip = item.xml.rfind("<trianglestrip", 0) == 0;
        expectError(
            [&] {
                if (rect) make<reelforge::CM3DRectFactory>(item.xml);
                else if (strip) make<reelforge::CM3DTriangleStripFactory>(item.xml);
                else make<reelforge::CM3DTriangleListFactory>(item.xml);
            },
            item.code, item.name);
    }
    // Nothing half built stays in the tree.
    EXPECT_EQ(m_pTree->getChildCount(), 0u);
}

TEST_F(ModelFactory, RectUsesTheFirstFourTextures) {
    std::string xml = "<rect>";
    // Six textures are given and the last two are ignored without an error, whereas a triangle
    // list refuses a fifth.
    for (int i = 0; i < 6; ++i) xml += "<texture static-src='x'/>";
    auto node = make<reelforge::CM3DRectFactory>(xml + "</rect>");
    EXPECT_EQ(m_pServices->m_nTextures, 4);
    EXPECT_TRUE(dynamic_cast<m3d::CRectWorldNode*>(node.get()));
    // Stages count from 0, so tex3 belongs to the fourth and last texture used.
    EXPECT_EQ(*dynamic_cast<m3d::CWorldNode*>(node.get())->getNodeVariables()->getFloat("tex3RectRight")->getValue(),
              0.5859375f);
}

// ---- resource helpers ----

TEST(AnimationResources, BlurWeightsAndUniformPictures) {
    // A radius r gives 2r + 1 weights with 90 in the middle. For radius 1 they add up to 92, the
    // divisor in the sums below.
    EXPECT_EQ(CM3DAnimation::blurWeights(1), (std::vector<int32_t>{1, 90, 1}));
    const std::vector<int32_t> wide = CM3DAnimation::blurWeights(3);
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide.front(), 1);
    EXPECT_EQ(wide[3], 90);
    EXPECT_EQ(wide.back(), 1);

    // A uniform picture with padded rows stays as it is, padding untouched.
    const int32_t width = 5, height = 4, stride = width * 4 + 8;
    std::vector<uint8_t> pixels(size_t(stride) * height, 0xEE);
    // The four channels hold 40, 41, 42 and 43, so a blur that mixed one channel with another
    // would change the picture.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width * 4; ++x) pixels[size_t(y) * stride + x] = uint8_t(40 + x % 4);
    const std::vector<uint8_t> before = pixels;
    CM3DAnimation::blurRGBA(pixels.data(), width, height, stride, 1);
    EXPECT_EQ(pixels, before);

    // A single bright pixel spreads 1/92 of itself to each neighbour, per pass.
    std::vector<uint8_t> dot(size_t(3) * 3 * 4, 0);
    // First channel of the middle pixel. 184 is 2 * 92, so the pass across leaves exactly 180 here
    // and 2 in each side neighbour.
    dot[(1 * 3 + 1) * 4] = 184;
    CM3DAnimation::blurRGBA(dot.data(), 3, 3, 12, 1);
    // Each pass drops the fraction: 180 * 90 / 92 is 176.08 and is stored as 176.
    EXPECT_EQ(dot[(1 * 3 + 1) * 4], 176);  // 184 * 90 / 92 = 180 across, 180 * 90 / 92 down
    EXPECT_EQ(dot[(0 * 3 + 1) * 4], 1);    // 180 / 92
    EXPECT_EQ(dot[(1 * 3 + 0) * 4], 1);    // 2 * 90 / 92
    // A corner gets 2 / 92 in the second pass, which falls to 0.
    EXPECT_EQ(dot[0], 0);
}

}  // namespace
