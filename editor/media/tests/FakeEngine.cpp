// A stand-in engine library with only some of the exports: no
// Reelforge_queryDisplayInfo, a decode-info store that cannot be made
// (stored error 33) and a file-type list of its own. FakeEngine_* let the
// tests count destroyed errors and have the last error answer null.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "engine/api/FileTypes.h"
#include "engine/api/ReelforgeError.h"
#include "engine/api/reelforge.h"

// C linkage keeps the names unmangled so that they can be looked up as written, and default
// visibility exports them even where the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One counter for errors destroyed and one for errors handed out; they are equal once every error
// given to a caller has been destroyed.
std::atomic<int> g_destroyed{0};
std::atomic<int> g_copies{0};
std::atomic<bool> g_nullError{false};

// Must be created with new, because destroy() deletes the object. The caller may not touch it or
// its strings' owner afterwards.
class CFakeError final : public reelforge::IError {
public:
    void destroy() override {
        ++g_destroyed;
        delete this;
    }
    int32_t getCode() const override { return 33; }
    const char* getString() const override { return "fake failure"; }
    const char* getWhat() const override { return "FakeWhat"; }
    int32_t getAdditionalCode() const override { return 7; }
    const char* getXML() const override { return "<error code=\"33\"/>"; }
};

class CFakeType : public peru::CObject, public virtual reelforge::IFileType {
public:
    CFakeType(std::u16string extension, int32_t kind) : m_sExtension(std::move(extension)), m_nKind(kind) {}
    const char16_t* getMimeType() override { return nullptr; }
    const char16_t* getExtension() override { return m_sExtension.c_str(); }
    int32_t getMediaClass() override { return m_nKind; }

private:
    std::u16string m_sExtension;
    int32_t m_nKind;
};

// A fixed list walked by a cursor. next() answers null at the end and keeps doing so until
// reset(). The list holds ".ogg" in two spellings, and media classes from 0 to 3.
class CFakeTypes : public peru::CObject, public virtual reelforge::IFileTypesEnumeration {
public:
    CFakeTypes() {
        for (auto [extension, kind] : std::vector<std::pair<std::u16string, int32_t>>{
                 {u".MP3", 2}, {u".ogg", 2}, {u".OGG", 2}, {u".mkv", 1}, {u".png", 3}, {u".xyz", 0}})
            m_types.push_back(peru::makeObject<CFakeType>(extension, kind));
    }
    void reset() override { m_nNext = 0; }
    peru::P<reelforge::IFileType> next() override {
        return m_nNext < m_types.size() ? peru::P<reelforge::IFileType>(m_types[m_nNext++]) : nullptr;
    }

private:
    std::vector<peru::P<CFakeType>> m_types;
    size_t m_nNext = 0;
};

}  // namespace

// Each call makes a new error that the caller must destroy(). With the null switch on, nothing is
// made and g_copies stays as it is.
FAKE_EXPORT ReelforgeError* Reelforge_getLastError() {
    if (g_nullError) return nullptr;
    ++g_copies;
    return new CFakeError();
}

FAKE_EXPORT ReelforgeDecodeInfoStore* Reelforge_createDecodeInfoStore() { return nullptr; }

FAKE_EXPORT int32_t Reelforge_releaseDecodeInfoStore(ReelforgeDecodeInfoStore*) { return 0; }

FAKE_EXPORT const char* Reelforge_getDecodeInfoStoreXMLDebugInfo(ReelforgeDecodeInfoStore*) {
    return "<decodeinfostore fake=\"1\"/>";
}

FAKE_EXPORT ReelforgeFileTypesEnumeration* Reelforge_enumerateFileTypes() {
    peru::P<CFakeTypes> types = peru::makeObject<CFakeTypes>();
    // The local pointer drops its reference on return. This extra one keeps the object alive and
    // passes to the caller, who has to release it.
    types->addRef();
    return types.get();
}

FAKE_EXPORT ReelforgeMediaInfo* Reelforge_readMediaInfoEx(const SMediaInfoRequest*) { return nullptr; }

FAKE_EXPORT int FakeEngine_destroyedErrors() { return g_destroyed; }
FAKE_EXPORT int FakeEngine_madeErrors() { return g_copies; }
// The switch is global to the library and stays on until it is called with 0, so a test that sets
// it must reset it.
FAKE_EXPORT void FakeEngine_answerNullError(int on) { g_nullError = on != 0; }
