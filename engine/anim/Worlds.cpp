// The "worlds" section: world trees with containers, conditions, arrays,
// text, models, placements, node animations and variables.
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>

#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/ModelFactories.h"
#include "render3d/DrawableNodes.h"
#include "engine/anim/Transforms.h"
#include "render3d/ArrayWorldNodeContainer.h"

namespace reelforge {

namespace {

using Queue = std::deque<std::pair<m3d::IWorldNodeContainer*, const TiXmlElement*>>;

// Lenient: both a missing and a malformed attribute give the fallback, where the reader for clips
// raises an error for the malformed one.
double realAttribute(const TiXmlElement* element, const char* name, double fallback) {
    double value = fallback;
    if (element->QueryDoubleAttribute(name, &value) != TIXML_SUCCESS) value = fallback;
    return value;
}

}  // namespace

// Returns a borrowed pointer, or null for an unknown name, which readWorlds takes as the sign to
// create the world.
m3d::CWorldTree* CM3DAnimation::findWorld(const std::string& name) const {
    auto found = m_worldMap.find(name);
    return found == m_worldMap.end() ? nullptr : found->second.get();
}

// Builds the world trees breadth first. The queue pairs a container already made with the element
// whose children belong in it; nested elements are queued instead of being read by recursion.
void CM3DAnimation::readWorlds(const TiXmlElement* root) {
    const TiXmlElement* section = root->FirstChildElement("worlds");
    // The section and at least one world in it are mandatory, unlike "video-clips", which may be
    // left out.
    if (!section) throw CError(0, root, "worlds");
    if (!section->FirstChildElement("world")) throw CError(0, section, "world");

    Queue queue;
    auto makeContainer = [&](const TiXmlElement* element, m3d::IWorldNodeContainer* parent) {
        auto container = peru::makeObject<m3d::CWorldNodeContainer>(m_pDevice.get(), parent);
        // The queue holds bare pointers, so this list keeps a reference to the container while it
        // waits and afterwards.
        m_worldContainers.push_back(container);
        queue.emplace_back(container.get(), element);
    };
    // Returns whether the element states a condition at all and puts the outcome in holds. If both
    // attributes are present, "video-clip" decides and "bool" is not looked at.
    auto condition = [&](const TiXmlElement* element, bool& holds) {
        if (const char* clip = element->Attribute("video-clip")) {
            holds = findVideoClipTexture(clip) != nullptr;
            return true;
        }
        if (const char* name = element->Attribute("bool")) {
            auto found = m_boolParameters.find(name);
            // An unknown parameter counts as false, so "if-not" on it holds.
            holds = found != m_boolParameters.end() && found->second;
            return true;
        }
        return false;
    };

    for (const TiXmlElement* worldElement = section->FirstChildElement("world"); worldElement;
         worldElement = worldElement->NextSiblingElement("world")) {
        const char* name = worldElement->Attribute("name");
        if (!name) throw CError(2, worldElement, "name");
        // Worlds of the same name share one tree: a second element adds another container to it
        // and does not replace the first.
        m3d::CWorldTree* world = findWorld(name);
        if (!world) {
            auto made = peru::makeObject<m3d::CWorldTree>(m_pDevice.get());
            m_worlds.push_back(made);
            m_worldMap[name] = made;
            world = made.get();
        }
        peru::P<m3d::IVariables> worldVariables = world->getNodeVariables();
        // The float parameters go into the world's variables before any of its content is read.
        readFloatVariables(&m_parameters, worldVariables.get());
        makeContainer(worldElement, world);

        // Drained completely before the next world starts. A container's content waits until the
        // rest of its enclosing element is done: with a container followed by a rect, the rect is
        // created before anything inside the container.
        while (!queue.empty()) {
            // The pair is copied out, so it stays valid after pop_front.
            auto [enclosing, element] = queue.front();
            queue.pop_front();
            for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
                // Names that match no branch below are passed over without an error.
                const std::string& kind = child->ValueStr();
                bool holds = false;
                if (kind == "if" || kind == "if-not") {
                    // Without a condition neither "if" nor "if-not" is taken. A branch that is
                    // taken gets its own container, so "transforms" inside it are applied to that
                    // container and not to the enclosing one.
                    if (condition(child, holds) && holds == (kind == "if")) makeContainer(child, enclosing);
                } else if (kind == "container") {
                    makeContainer(child, enclosing);
                } else if (kind == "text") {
                    readText(child, enclosing);
                } else if (kind == "array") {
                    auto array = peru::makeObject<m3d::CArrayWorldNodeContainer>(m_pDevice.get(), enclosing);
                    int32_t value = 0;
                    // value is shared by the three attributes but used only after a successful
                    // read, so a missing or malformed one leaves the array's own setting alone.
                    if (child->QueryIntAttribute("count", &value) == TIXML_SUCCESS) array->setCount(value);
                    if (child->QueryIntAttribute("random_seed", &value) == TIXML_SUCCESS) array->setRandomSeed(value);
                    if (child->QueryIntAttribute("randomNumberCount", &value) == TIXML_SUCCESS) {
                        // Each repetition draws these numbers; a negative count has none to draw.
                        if (value < 0) throw CError(3, child, "randomNumberCount");
                        array->setRandomNumberCount(value);
                    }
                    if (const TiXmlElement* step = child->FirstChildElement("step-transforms")) {
                        applyTransforms(step, *array->getStepTransform());
                    }
                    // The array becomes the parent of its child elements. "step-transforms" is met
                    // again in that pass and matches no branch, so it is not applied twice.
                    queue.emplace_back(array.get(), child);
                } else if (kind == "grid" || kind == "trianglestrip" || kind == "trianglelist" || kind == "rect") {
                    peru::P<CM3DModelFactoryBase> factory;
                    if (kind == "grid") factory = peru::makeObject<CM3DGridFactory>(1.0f);
                    else if (kind == "trianglestrip") factory = peru::makeObject<CM3DTriangleStripFactory>();
                    else if (kind == "trianglelist") factory = peru::makeObject<CM3DTriangleListFactory>();
                    else factory = peru::makeObject<CM3DRectFactory>();
                    // The factory gets its store, device and other helpers before createWorldNode,
                    // the call that builds the node from the element.
                    factory->setResourceStore(m_pStore.get());
                    factory->setTextureFactory(this);
                    factory->setAnimator(getAnimator());
                    factory->setAnimation(this);
                    factory->setRenderDevice(m_pDevice.get());
                    factory->setShaderFactory(this);
                    factory->createWorldNode(child, enclosing);
                } else if (kind == "m3dbinmodel") {
                    throw CError(1, child, "m3dbinmodel is not allowed anymore.");
                } else if (kind == "transforms") {
                    readTransforms(child, enclosing);
                } else if (kind == "variables") {
                    // These go into the variables of the enclosing container's render context, not
                    // into those of the world.
                    peru::P<m3d::IRenderContext> context = enclosing->getRenderContext();
                    peru::P<m3d::IVariables> variables = context->getVariables();
                    readFloatVariables(child, variables.get());
                }
            }
        }
    }
}

void CM3DAnimation::readFloatVariables(const TiXmlElement* element, m3d::IVariables* variables) {
    readFloatElements(element, variables, getAnimator());
}

// The element is read twice: first for its "linear-animate" children, which go to the animator,
// then by applyTransforms for the node itself.
void CM3DAnimation::readTransforms(const TiXmlElement* element, m3d::IWorldNode* node) {
    readLinearAnimations(element, node);
    applyTransforms(element, node);
}

void CM3DAnimation::readLinearAnimations(const TiXmlElement* element, m3d::IWorldNode* node) {
    for (const TiXmlElement* animate = element->FirstChildElement("linear-animate"); animate;
         animate = animate->NextSiblingElement("linear-animate")) {
        // Only a missing length is an error; one that is not a number reads as 0 below and gives a
        // translation of 0 frames.
        if (!animate->Attribute("length")) throw CError(2, animate, "length");
        const double length = realAttribute(animate, "length", 0.0);
        const double begin = realAttribute(animate, "begin", 0.0);
        // One animation gathers all "translate" children of this element and is registered once,
        // after the last of them.
        auto animation = peru::makeObject<m3d::CWorldNodeAnimation>(node);
        for (const TiXmlElement* translate = animate->FirstChildElement("translate"); translate;
             translate = translate->NextSiblingElement("translate")) {
            const ttm::TVector4f start = ttm::makeVector(float(realAttribute(translate, "x", 0.0)),
                                                         float(realAttribute(translate, "y", 0.0)),
                                                         float(realAttribute(translate, "z", 0.0)), 0.0f);
            const ttm::TVector4f delta = ttm::makeVector(float(realAttribute(translate, "dx", 0.0)),
                                                         float(realAttribute(translate, "dy", 0.0)),
                                                         float(realAttribute(translate, "dz", 0.0)), 0.0f);
            // Seconds become frames, rounded to the nearest for times from zero up. At 30000/1001
            // a begin of 1 second is 29.97 and gives frame 30; a length of 2 seconds is 59.94 and
            // gives 60. Multiplying as double keeps the product from overflowing an integer.
            const int32_t firstFrame = int32_t(double(m_nRateNumerator) * begin / m_nRateDenominator + 0.5);
            const int32_t frames = int32_t(double(m_nRateNumerator) * length / m_nRateDenominator + 0.5);
            auto translation = peru::makeObject<m3d::CLinearTranslationAnimation>(start, delta, firstFrame, frames);
            animation->addTransform(translation.get());
        }
        getAnimator()->addAnimation(animation.get());
    }
}

}  // namespace reelforge
