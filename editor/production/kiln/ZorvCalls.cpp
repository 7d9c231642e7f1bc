// The burning library's function table, and text as its calls take it.
#include "editor/production/kiln/ZorvCalls.h"

#include <atomic>
#include <string>

#include "appbase/wxutil/StringConversion.h"

namespace common::kiln::wx {

namespace {

// Fills one table with the real library's functions from the shared name list and keeps the table
// in use behind an atomic pointer, which a test can swap; the text helpers convert between
// wxString and UTF-16.
const SZorvCalls kLibrary = {
#define KILN_ZORV_ENTRY(name) &ZORV_##name,
    KILN_ZORV_FUNCTIONS(KILN_ZORV_ENTRY)
#undef KILN_ZORV_ENTRY
};

std::atomic<const SZorvCalls*> g_calls{&kLibrary};

}  // namespace

const SZorvCalls& zorv() { return *g_calls.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in zorv(), so a thread that sees a new table also
// sees its filled entries.
void setZorvCalls(const SZorvCalls* calls) { g_calls.store(calls ? calls : &kLibrary, std::memory_order_release); }

std::u16string toUtf16(const wxString& text) { return peru::toU16String(wxutil::toPeruString(text)); }

wxString fromUtf16(const char16_t* text) {
    if (!text) return wxString();
    return wxutil::toWxString(peru::String(text, static_cast<int32_t>(std::char_traits<char16_t>::length(text))));
}

}  // namespace common::kiln::wx
