// A headless host surface that keeps what the preview shows, a listener that records the
// events, and small content documents.
#pragma once

#include "engine/preview/Preview.h"
#include "engine/preview/PreviewInterfaces.h"
#include "engine/testsupport/VideoFakes.h"

#include <tinyxml.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace preview_test {

// Records a preview's output in memory, so tests can examine it without a window. The surface
// copies shown pixels and answers colour queries from that copy, the factory supplies solid clips
// in place of decoded video, and the log gathers state changes until a test takes them. content()
// builds the XML whose video elements the factory's createFromXML() can turn into clips. Pixels
// and events sit behind mutexes and several counters are atomic, so the calls may come from a
// thread other than the one that checks.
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
        // Rows are copied one by one because stride counts bytes and may exceed the visible width,
        // while shown is packed. With w = 4 and stride = 32, row 1 is read from byte 32 and lands
        // at shown[4].
        for (int32_t y = 0; y < h; ++y) std::memcpy(&shown[size_t(y) * w], pixels + int64_t(y) * stride, size_t(w) * 4);
        shownWidth = w;
        shownHeight = h;
        lastFlag = flag;
        // Counted last and still under the lock: a thread that sees the new count and then calls
        // at() waits for the lock and reads this frame or a later one.
        ++shows;
    }
    // Needs an earlier show(), with x and y inside the picture last shown. Rows are found with
    // shownWidth, which can differ from the client width.
    uint32_t at(int32_t x, int32_t y) {
        std::lock_guard<std::mutex> guard(lock);
        return shown[size_t(y) * shownWidth + x] & 0xFFFFFFu;
    }
    int count(uint32_t colour) {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        // Only the stored pixel is masked, so the colour must come without a fourth byte: 0x204060
        // can match, 0xFF204060 cannot.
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

// Builds every video as a solid clip at the size asked for, of the colour in its "colour"
// attribute (0xFF204060 unless given; subpictures white); counts the preview's calls.
class CFakePreviewFactory : public peru::CObject,
                            public virtual reelforge::IAnimationFactory,
                            public virtual reelforge::IPreviewAnimationFactory {
public:
    void createFromXML(peru::P<reelforge::IAnimationExtractor>& result, reelforge::IReelforgeContextInt*,
                       int32_t width, int32_t height, int32_t, int32_t, int32_t, int32_t,
                       const TiXmlElement* element) override {
        uint32_t colour = std::string(element->Value()) == "subpicture" ? 0xFFFFFFFFu : 0xFF204060u;
        // A given attribute overrides both defaults, the subpicture's white included. It is read
        // as hexadecimal, and std::stoul throws when it finds no digits.
        if (const char* text = element->Attribute("colour")) colour = uint32_t(std::stoul(text, nullptr, 16));
        // Each side falls back by itself when it is not positive: 0 x 480 gives a clip of 4 x 480.
        peru::P<reelforge::test::CSolidClip> clip(
            new reelforge::test::CSolidClip(colour, frames, width > 0 ? width : 4, height > 0 ? height : 3));
        clip->release();
        result = clip;
        ++made;
    }
    void setMode(int32_t mode) override { lastMode = mode; }
    void setInfile(const TiXmlElement* infile) override { infiles += infile ? 1 : 0; }
    void createCacheExtractor(peru::P<reelforge::IAnimationExtractor>& result, reelforge::IReelforgeContextInt*,
                              reelforge::IAnimationExtractor* source, reelforge::IAutoCacheListener*) override {
        // No cache is put in between, so the caller gets back the very source it passed in.
        result = source;
    }
    void releaseResources() override { ++released; }

    // Read when a clip is made, so a change affects later clips only.
    int32_t frames = 1000;
    std::atomic<int> made{0};
    int32_t lastMode = -1;
    int infiles = 0;
    std::atomic<int> released{0};
};

struct SEvent {
    int32_t state, subState, previousState, previousSubState;
    bool operator==(const SEvent&) const = default;
};

class CEventLog {
public:
    // Static, so that it can be passed as a plain function pointer; user must point to the
    // CEventLog that receives the event.
    static void record(void* user, int32_t state, int32_t subState, int32_t previousState, int32_t previousSubState) {
        auto* log = static_cast<CEventLog*>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->events.push_back({state, subState, previousState, previousSubState});
    }
    std::vector<SEvent> take() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<SEvent> out;
        // Swapping empties the log under the lock, so each event is handed out once and a second
        // take() with nothing recorded in between is empty.
        out.swap(events);
        return out;
    }
    std::mutex lock;
    std::vector<SEvent> events;
};

// Content with a display system, clips of the given ids and menus given as XML.
inline std::string content(const std::vector<std::string>& clipIds, const std::string& menus = "",
                           const std::string& norm = "ntsc") {
    // The arguments are inserted without escaping, so ids must suit an attribute value and menus
    // must be well-formed elements.
    std::string xml = "<reelforge><display-system format=\"dvd\" norm=\"" + norm +
                      "\" aspect-ratio=\"4:3\"/><infile/><clips>";
    for (const std::string& id : clipIds) xml += "<clip id=\"" + id + "\"><video src=\"none.mpg\"/></clip>";
    xml += "</clips>" + menus + "</reelforge>";
    return xml;
}

}  // namespace preview_test
