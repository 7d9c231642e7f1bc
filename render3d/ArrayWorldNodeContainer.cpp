/*
 * Draws a group of child nodes several times over. The array node forwards its child handling to
 * an inner container, while each draw enumerator gathers the children into a repetition container
 * of its own and returns that container once per repetition. Before each return it writes the
 * index and random numbers into the children's variables and moves the container by one more step.
 * Random numbers are drawn up front from the seed, so the same settings give the same picture in
 * each frame.
 */
#include "render3d/ArrayWorldNodeContainer.h"

#include <chrono>
#include <cstdio>

#include "base/object/Cast.h"

namespace m3d {

namespace {

int32_t tickCount() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Going through uint32_t keeps the low 32 bits of the millisecond count, which is enough for a
    // seed.
    return static_cast<int32_t>(static_cast<uint32_t>(ms.count()));
}

// The float variable of this name in the set itself: the one made there
// earlier when there is one, else a new one that hides any parent's.
peru::P<IFloatVariable> ownFloat(IVariables& variables, const char* name) {
    if (CVariables* own = CVariables::find(&variables)) {
        if (auto* existing = peru::tryCast<IFloatVariable>(own->findOwnVariable(name))) return existing;
    }
    return variables.createFloat(name);
}

}  // namespace

CArrayWorldNodeContainer::CArrayWorldNodeContainer(IRenderDevice* device, IWorldNodeContainer* parent)
    : CWorldNode(device, parent), m_nRandomSeed(tickCount()) {
    try {
        m_pInner = peru::makeObject<CWorldNodeContainer>(device, nullptr);
    } catch (...) {
        // The parent took this node already; it must not keep a half-made one.
        if (parent) parent->removeNode(this);
        throw;
    }
    // The add and remove methods forward to m_pInner, so nothing may be added through this node
    // before that pointer is set.
    m_pInner->setParent(this);
}

CArrayWorldNodeContainer::~CArrayWorldNodeContainer() = default;

peru::P<IWorldNodeEnum> CArrayWorldNodeContainer::getChildren() { return m_pInner->getChildren(); }

peru::P<IWorldNodeEnum> CArrayWorldNodeContainer::getDrawEnum() { return peru::makeObject<CEnum>(*this); }

void CArrayWorldNodeContainer::addNode(CWorldNode* node) { m_pInner->addNode(node); }

void CArrayWorldNodeContainer::removeNode(CWorldNode* node) { m_pInner->removeNode(node); }

void CArrayWorldNodeContainer::removeAll() { m_pInner->removeAll(); }

// Count, seed and step are copied, so setters called on the array later do not affect an
// enumerator already made.
CArrayWorldNodeContainer::CEnum::CEnum(CArrayWorldNodeContainer& array)
    : m_nCount(array.m_nCount < 1 ? 0 : array.m_nCount),
      m_nRandomSeed(array.m_nRandomSeed),
      m_nRandomNumberCount(array.m_nRandomNumberCount < 1 ? 0 : array.m_nRandomNumberCount),
      m_stepMatrix(array.m_stepTransform.getMatrix()) {
    m_pRepetition = peru::makeObject<CWorldNodeContainer>(array.getDevice(), nullptr);
    m_pRepetition->setParent(&array);

    if (m_nRandomNumberCount > 0 && m_nCount > 0) {
        CArrayRandom random(m_nRandomSeed);
        // The size is widened before the multiplication so that it cannot overflow 32 bits. With 2
        // numbers and a count of 3, draws 0 to 2 belong to number 0 and draws 3 to 5 to number 1.
        m_randomTable.resize(static_cast<std::size_t>(m_nRandomNumberCount) * static_cast<std::size_t>(m_nCount));
        for (int32_t& draw : m_randomTable) draw = random.next();
    }

    peru::P<IWorldNodeEnum> children = array.m_pInner->getDrawEnum();
    while (peru::P<CWorldNode> child = children->next()) {
        m_pRepetition->addNode(child.get());
        peru::P<IVariables> variables = child->getNodeVariables();
        ownFloat(*variables, kArraySize)->setValue(static_cast<float>(m_nCount));
        m_childSets.push_back(std::move(variables));
    }
}

void CArrayWorldNodeContainer::CEnum::makeChildVariables() {
    // The longest name is 11 characters plus 10 digits and the terminator, 22 bytes in all.
    char name[32];
    m_childVariables.reserve(m_childSets.size());
    for (const peru::P<IVariables>& variables : m_childSets) {
        SChildVariables& own = m_childVariables.emplace_back();
        own.pIndex = ownFloat(*variables, kArrayIndex);
        own.random.reserve(static_cast<std::size_t>(m_nRandomNumberCount));
        for (int32_t i = 0; i < m_nRandomNumberCount; ++i) {
            std::snprintf(name, sizeof name, kArrayRandFormat, static_cast<int>(i));
            own.random.push_back(ownFloat(*variables, name));
        }
    }
    m_bChildVariablesMade = true;
}

CArrayWorldNodeContainer::CEnum::~CEnum() = default;

void CArrayWorldNodeContainer::CEnum::reset() {
    // The random table stays as it is, so a second pass repeats the same values.
    m_nIndex = 0;
    m_pRepetition->getLocalTransform()->reset();
}

peru::P<CWorldNode> CArrayWorldNodeContainer::CEnum::next() {
    if (m_nIndex >= m_nCount) return nullptr;
    if (!m_bChildVariablesMade) makeChildVariables();
    const std::size_t rowLength = static_cast<std::size_t>(m_nCount);
    for (SChildVariables& child : m_childVariables) {
        child.pIndex->setValue(static_cast<float>(m_nIndex));
        for (std::size_t i = 0; i < child.random.size(); ++i) {
            // With a count of 3, number 1 in repetition 2 reads entry 1 * 3 + 2 = 5.
            const int32_t draw = m_randomTable[i * rowLength + static_cast<std::size_t>(m_nIndex)];
            // Maps the draw to 0 up to 0.9999: 12345 leaves 2345 and gives 0.2345.
            child.random[i]->setValue(static_cast<float>(draw % 10000) / 10000.0f);
        }
    }
    // The first repetition stays unmoved; repetition n carries the step n times. The matrix is
    // copied before the reset discards it.
    if (m_nIndex > 0) {
        CMatrixStack* local = m_pRepetition->getLocalTransform();
        const ttm::TMatrix44f previous = local->getMatrix();
        local->reset();
        local->multiply(previous * m_stepMatrix);
    }
    ++m_nIndex;
    // The same container comes back each time with new values, so the caller must draw it before
    // asking for the next one.
    return m_pRepetition;
}

}  // namespace m3d
