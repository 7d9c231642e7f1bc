// A container that draws its children count times, each repetition moved by
// one more step transform and handed its index and random numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "render3d/WorldNode.h"

namespace m3d {

// The generator of the array's random numbers: s = s * 214013 + 2531011,
// each draw (s >> 16) & 0x7FFF.
class CArrayRandom {
public:
    explicit CArrayRandom(int32_t seed) noexcept : m_nState(static_cast<uint32_t>(seed)) {}
    int32_t next() noexcept {
        m_nState = m_nState * 214013u + 2531011u;
        return static_cast<int32_t>((m_nState >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_nState;
};

class CArrayWorldNodeContainer : public CWorldNode, public virtual IWorldNodeContainer {
public:
    inline static constexpr const char* kArraySize = "array_size";
    inline static constexpr const char* kArrayIndex = "array_index";
    // Formatted with the number of the random value.
    inline static constexpr const char* kArrayRandFormat = "array_rand_%i";

    class CEnum;

    CArrayWorldNodeContainer(IRenderDevice* device, IWorldNodeContainer* parent);
    ~CArrayWorldNodeContainer() override;

    // A count below 1 draws nothing.
    void setCount(int32_t count) noexcept { m_nCount = count; }
    void setRandomSeed(int32_t seed) noexcept { m_nRandomSeed = seed; }
    void setRandomNumberCount(int32_t count) noexcept { m_nRandomNumberCount = count; }
    int32_t getCount() const noexcept { return m_nCount; }
    int32_t getRandomSeed() const noexcept { return m_nRandomSeed; }
    int32_t getRandomNumberCount() const noexcept { return m_nRandomNumberCount; }
    CMatrixStack* getStepTransform() noexcept { return &m_stepTransform; }

    peru::P<IWorldNodeEnum> getChildren() override;
    // A new repeating enumerator over the children as they are now.
    peru::P<IWorldNodeEnum> getDrawEnum() override;
    void addNode(CWorldNode* node) override;
    void removeNode(CWorldNode* node) override;
    void removeAll() override;

private:
    int32_t m_nCount = 1;
    int32_t m_nRandomSeed;
    int32_t m_nRandomNumberCount = 1;
    peru::P<CWorldNodeContainer> m_pInner;
    CMatrixStack m_stepTransform;
};

// Hands out the repetition container once per repetition. The per-child
// variables live in the child's own set; the ones made there before (by an
// earlier frame) are reused, so frames do not pile up variables.
class CArrayWorldNodeContainer::CEnum : public virtual IWorldNodeEnum, public peru::CObject {
public:
    explicit CEnum(CArrayWorldNodeContainer& array);
    ~CEnum() override;

    void reset() override;
    peru::P<CWorldNode> next() override;

private:
    struct SChildVariables {
        peru::P<IFloatVariable> pIndex;
        std::vector<peru::P<IFloatVariable>> random;
    };

    void makeChildVariables();

    int32_t m_nCount;
    int32_t m_nIndex = 0;
    int32_t m_nRandomSeed;
    int32_t m_nRandomNumberCount;
    // Row i holds the draws of random number i for every repetition.
    std::vector<int32_t> m_randomTable;
    ttm::TMatrix44f m_stepMatrix;
    peru::P<CWorldNodeContainer> m_pRepetition;
    std::vector<peru::P<IVariables>> m_childSets;
    // Made at the first repetition, so an empty array adds none.
    std::vector<SChildVariables> m_childVariables;
    bool m_bChildVariablesMade = false;
};

}  // namespace m3d
