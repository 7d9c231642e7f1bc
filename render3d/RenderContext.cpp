/*
 * Holds the state for a draw call: a context owns one variable set, one resource table and one set
 * of output parameters for its whole life, and refers to a replaceable shader program. Callers
 * fetch these parts through the getters and change them in place. Resource access by index goes
 * through one range check, so a bad slot raises an error before any array is touched.
 */
#include "render3d/RenderContext.h"

#include "base/object/Error.h"

namespace m3d {

// Names and filters are plain values and need setting here; the smart pointers start out null by
// themselves. The default filter is 1 | 2 = 3, linear for both minifying and magnifying.
CResources::CResources() {
    for (int i = 0; i < kResourceSlotCount; ++i) {
        m_aszStreamNames[i] = nullptr;
        m_anTextureFilters[i] = kFilterLinearMin | kFilterLinearMag;
    }
}

CResources::~CResources() = default;

// Repeats the constructor's defaults, so a changed default has to be changed in both places.
void CResources::clear() noexcept {
    m_pIndexBuffer.reset();
    for (int i = 0; i < kResourceSlotCount; ++i) {
        m_apTextures[i].reset();
        m_apVertexStreams[i].reset();
        m_aszStreamNames[i] = nullptr;
        m_anTextureFilters[i] = kFilterLinearMin | kFilterLinearMag;
    }
}

// Returns the index unchanged so that it can stand directly inside a subscript; method names the
// caller in the error.
int CResources::checkedSlot(int index, const char* method) const {
    if (index < 0 || index >= kResourceSlotCount)
        throw peru::CInvalidArgError(peru::String("index"), peru::String::fromUTF8(method), this);
    return index;
}

void CResources::setIndexBuffer(IIndexBuffer* buffer) { m_pIndexBuffer = buffer; }
peru::P<IIndexBuffer> CResources::getIndexBuffer() const { return m_pIndexBuffer; }

void CResources::setTexture(int index, IBaseTexture* texture) {
    m_apTextures[checkedSlot(index, "setTexture")] = texture;
}
peru::P<IBaseTexture> CResources::getTexture(int index) const {
    return m_apTextures[checkedSlot(index, "getTexture")];
}

void CResources::setTextureFilter(int index, int32_t flags) {
    m_anTextureFilters[checkedSlot(index, "setTextureFilter")] = flags;
}
int32_t CResources::getTextureFilter(int index) const {
    return m_anTextureFilters[checkedSlot(index, "getTextureFilter")];
}

void CResources::setVertexStream(int index, IVertexBuffer* buffer) {
    m_apVertexStreams[checkedSlot(index, "setVertexStream")] = buffer;
}
peru::P<IVertexBuffer> CResources::getVertexStream(int index) const {
    return m_apVertexStreams[checkedSlot(index, "getVertexStream")];
}

// Stores the pointer, not the text, so the string must outlive its use here.
void CResources::setStreamName(int index, const char* name) {
    m_aszStreamNames[checkedSlot(index, "setStreamName")] = name;
}
const char* CResources::getStreamName(int index) const {
    return m_aszStreamNames[checkedSlot(index, "getStreamName")];
}

// Reads through the interface, so any implementation can be the source. Null or the object itself
// changes nothing.
void COutputParams::assign(const IOutputParams* other) {
    if (!other || other == this) return;
    m_bDepthTest = other->getDepthTest();
    m_bAlphaBlend = other->getAlphaBlend();
    m_nSourceBlend = other->getSourceBlend();
    m_nDestinationBlend = other->getDestinationBlend();
}

CRenderContext::CRenderContext(IVariables* parent)
    : m_pVariables(peru::makeObject<CVariables>(CVariables::find(parent))),
      m_pResources(peru::makeObject<CResources>()),
      m_pOutputParams(peru::makeObject<COutputParams>()) {}

CRenderContext::~CRenderContext() = default;

peru::P<IVariables> CRenderContext::getVariables() { return m_pVariables; }
peru::P<IResources> CRenderContext::getResources() { return m_pResources; }
void CRenderContext::setShaderProgram(IShaderProgram* program) { m_pShaderProgram = program; }
peru::P<IOutputParams> CRenderContext::getOutputParams() { return m_pOutputParams; }
// Copies values instead of swapping the pointer, so parameters fetched earlier through
// getOutputParams stay the ones in use.
void CRenderContext::setOutputParams(const IOutputParams* other) { m_pOutputParams->assign(other); }

}  // namespace m3d
