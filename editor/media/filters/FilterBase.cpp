// The engine's nine functions over a CFilter, for every filter library.
#include "editor/media/filters/FilterBase.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>

#include "engine/api/reelforge_filter.h"

namespace filters {

// Keeps each accepted value as text for param(); sizes and the duration are also parsed into
// members. A refused size returns before anything is stored, so the earlier one stays in force.
bool CFilter::setParam(const std::string& name, const std::string& value) {
    // Numbers come with a '.' whatever the process's locale.
    auto number = [&value] {
        std::istringstream in(value);
        in.imbue(std::locale::classic());
        // Text that is no number leaves 0 here: a size is then refused, a duration counts as not
        // given.
        double result = 0.0;
        in >> result;
        return result;
    };
    if (name == "width" || name == "height") {
        const double size = number();
        if (size < 1 || size > 16384) {
            fail("bad frame size " + value);
            return false;
        }
        (name == "width" ? m_nWidth : m_nHeight) = int(size);
    } else if (name == "duration") {
        m_dDuration = number();
    }
    m_params[name] = value;
    return true;
}

// Only the pointer is kept, so the pixels must stay valid until the frame is rendered. The frame
// size must be set first, as the picture has to match it exactly.
bool CFilter::setInput(int index, int width, int height, const void* pixels, int stride) {
    if (index < 0 || index >= inputCount() || index > 1 || width != m_nWidth || height != m_nHeight || !pixels) {
        fail("bad input picture " + std::to_string(index));
        return false;
    }
    m_inputs[index] = SInput{static_cast<const uint8_t*>(pixels), stride};
    return true;
}

// Must succeed before render(), which writes and reads without checks of its own. With an
// unchanged size resize() keeps the old pixels, which lets a filter draw once and reuse its
// picture.
bool CFilter::ensureFrame() {
    if (m_nWidth <= 0 || m_nHeight <= 0) {
        fail("no frame size");
        return false;
    }
    m_frame.resize(size_t(m_nWidth) * size_t(m_nHeight));
    for (int i = 0; i < inputCount(); ++i) {
        if (!m_inputs[i].pixels) {
            fail("input picture " + std::to_string(i) + " missing");
            return false;
        }
    }
    return true;
}

uint32_t CFilter::inputPixel(int input, int x, int y) const {
    uint32_t value;
    // The offsets are widened before multiplying so that they cannot overflow an int; memcpy reads
    // the pixel whatever its alignment.
    std::memcpy(&value, m_inputs[input].pixels + std::ptrdiff_t(y) * m_inputs[input].stride + std::ptrdiff_t(x) * 4, 4);
    return value;
}

std::string CFilter::param(const std::string& name) const {
    auto found = m_params.find(name);
    return found == m_params.end() ? std::string() : found->second;
}

double CFilter::progress(double time) const {
    // Without a duration the ramp counts as finished, which also avoids dividing by zero. With a
    // duration of 4, time 1 gives 0.25 and time 5 is held at 1.
    if (m_dDuration <= 0.0) return 1.0;
    return std::clamp(time / m_dDuration, 0.0, 1.0);
}

}  // namespace filters

using filters::CFilter;

namespace {

// What the engine's opaque handle points to. The error is a copy of the last failure's text; a
// later success does not clear it.
struct SStore {
    CFilter* filter = nullptr;
    std::string error;
};

// Nothing escapes into the engine: an exception becomes the call's failure.
template <class F>
int guarded(mfilter_store store, F&& body) {
    auto* s = static_cast<SStore*>(store);
    if (!s || !s->filter) return -1;
    try {
        if (body(*s->filter)) return 0;
        // The body answered false: the filter's own message is copied to where
        // mfilter_getLastError reads it.
        s->error = s->filter->error();
    } catch (const std::exception& e) {
        s->error = e.what();
    } catch (...) {
        s->error = "unknown failure";
    }
    return -1;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int mfilter_initInfoStore(mfilter_store* store) {
    if (!store) return -1;
    try {
        auto* s = new SStore;
        s->filter = filters::makeFilter();
        *store = s;
        return 0;
    } catch (...) {
        return -1;
    }
}

EXPORT void mfilter_releaseInfoStore(mfilter_store store) {
    auto* s = static_cast<SStore*>(store);
    if (!s) return;
    try {
        delete s->filter;
    } catch (...) {
    }
    delete s;
}

EXPORT int mfilter_setParam(mfilter_store store, const char* name, const char* value) {
    return guarded(store, [&](CFilter& f) { return f.setParam(name ? name : "", value ? value : ""); });
}

// Answers the count itself, so it cannot go through guarded(), whose success is always 0.
EXPORT int mfilter_getInputCount(mfilter_store store) {
    auto* s = static_cast<SStore*>(store);
    return s && s->filter ? s->filter->inputCount() : -1;
}

EXPORT int mfilter_setInputImage(mfilter_store store, int index, int width, int height, const void* pixels,
                                 int stride) {
    return guarded(store, [&](CFilter& f) { return f.setInput(index, width, height, pixels, stride); });
}

EXPORT int mfilter_beginReadFrame(mfilter_store store, double time, const void** pixels, int* stride) {
    return guarded(store, [&](CFilter& f) {
        // The order matters: the frame gets its size and the inputs are checked before render()
        // touches them.
        if (!pixels || !stride || !f.ensureFrame() || !f.render(time)) return false;
        *pixels = f.frame().data();
        *stride = f.width() * 4;
        return true;
    });
}

EXPORT int mfilter_endReadFrame(mfilter_store store) {
    // Nothing to give back, as the filter keeps its frame; only the store is checked.
    return guarded(store, [](CFilter&) { return true; });
}

EXPORT const char* mfilter_getLastError(mfilter_store store) {
    auto* s = static_cast<SStore*>(store);
    return s ? s->error.c_str() : "no filter";
}

EXPORT int mfilter_open(mfilter_store store) {
    return guarded(store, [](CFilter& f) { return f.open(); });
}
