#include "editor/production/kiln/ZorvCalls.h"

#include <atomic>

namespace common::kiln::wx {

namespace {

const SZorvCalls kLibrary = {
#define KILN_ZORV_ENTRY(name) &ZORV_##name,
    KILN_ZORV_FUNCTIONS(KILN_ZORV_ENTRY)
#undef KILN_ZORV_ENTRY
};

std::atomic<const SZorvCalls*> g_calls{&kLibrary};

}  // namespace

const SZorvCalls& zorv() { return *g_calls.load(std::memory_order_acquire); }

void setZorvCalls(const SZorvCalls* calls) { g_calls.store(calls ? calls : &kLibrary, std::memory_order_release); }

std::u16string toUtf16(const wxString& text) {
    std::u16string out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        uint32_t v = c.GetValue();
        if (v >= 0x10000) {
            v -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v));
        }
    }
    return out;
}

}  // namespace common::kiln::wx
