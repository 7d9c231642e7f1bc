// A headless host surface that keeps what the preview shows, a listener that records the
// events, and small content documents.
#pragma once

#include "engine/preview/Preview.h"
#include "engine/preview/PreviewInterfaces.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace preview_test {

class CFakeSurface : public reelforge::IHostSurface {
public:
    CFakeSurface(int32_t width, int32_t height) : width(width), height(height) {}
    void getClientSize(int32_t& w, int32_t& h) override {
        w = width;
        h = height;
    }
    void postFrameReady() override { ++posted; }
    void show(const uint8_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t flag) override {
        std::lock_guard<std::mutex> guard(lock);
        shown.assign(size_t(w) * h, 0);
        for (int32_t y = 0; y < h; ++y) std::memcpy(&shown[size_t(y) * w], pixels + int64_t(y) * stride, size_t(w) * 4);
        shownWidth = w;
        shownHeight = h;
        lastFlag = flag;
        ++shows;
    }
    uint32_t at(int32_t x, int32_t y) {
        std::lock_guard<std::mutex> guard(lock);
        return shown[size_t(y) * shownWidth + x] & 0xFFFFFFu;
    }
    int count(uint32_t colour) {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (uint32_t v : shown) n += (v & 0xFFFFFFu) == colour ? 1 : 0;
        return n;
    }

    int32_t width, height;
    std::atomic<int> posted{0};
    std::atomic<int> shows{0};
    std::mutex lock;
    std::vector<uint32_t> shown;
    int32_t shownWidth = 0, shownHeight = 0, lastFlag = -1;
};

struct SEvent {
    int32_t state, subState, previousState, previousSubState;
    bool operator==(const SEvent&) const = default;
};

class CEventLog {
public:
    static void record(void* user, int32_t state, int32_t subState, int32_t previousState, int32_t previousSubState) {
        auto* log = static_cast<CEventLog*>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->events.push_back({state, subState, previousState, previousSubState});
    }
    std::vector<SEvent> take() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<SEvent> out;
        out.swap(events);
        return out;
    }
    std::mutex lock;
    std::vector<SEvent> events;
};

// Content with a display system, clips of the given ids and menus given as XML.
inline std::string content(const std::vector<std::string>& clipIds, const std::string& menus = "",
                           const std::string& norm = "ntsc") {
    std::string xml = "<reelforge><display-system format=\"dvd\" norm=\"" + norm +
                      "\" aspect-ratio=\"4:3\"/><infile/><clips>";
    for (const std::string& id : clipIds) xml += "<clip id=\"" + id + "\"><video src=\"none.mpg\"/></clip>";
    xml += "</clips>" + menus + "</reelforge>";
    return xml;
}

}  // namespace preview_test
