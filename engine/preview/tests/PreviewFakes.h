// Stand-ins for the preview's surroundings: a buffer chain that keeps what was presented,
// an animation factory that makes solid clips (white for subpictures, so every highlight
// pixel has value 1), and play controls that log what they were asked.
#pragma once

#include "engine/core/Error.h"
#include "engine/preview/PreviewEntries.h"
#include "engine/testsupport/VideoFakes.h"

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reelforge::test {

class CFakeBufferChain : public peru::CObject, public virtual IBufferChain {
public:
    void setBufferSize(int32_t w, int32_t h) override {
        width = w;
        height = h;
        back.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    }
    uint8_t* getBackBuffer() override { return back.empty() ? nullptr : reinterpret_cast<uint8_t*>(back.data()); }
    void present() override {
        front = back;
        ++presents;
    }
    uint32_t at(int x, int y) const { return front[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }

    int32_t width = 0, height = 0;
    std::vector<uint32_t> back, front;
    int presents = 0;
};

// A solid clip that starts over when it is closed, as decoded and rendered sources do.
class CReopeningClip : public CSolidClip {
public:
    using CSolidClip::CSolidClip;
    void close() override {
        CSolidClip::close();
        index = -1;
    }
};

// Video elements give clips of the colour in their "colour" attribute (default 0xAB204060:
// a fourth byte that a mix must keep); subpicture elements give white clips.
class CFakeAnimationFactory : public peru::CObject, public virtual IAnimationFactory {
public:
    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, int32_t width, int32_t height,
                       int32_t, int32_t, int32_t, int32_t, const TiXmlElement* element) override {
        uint32_t colour = 0xAB204060u;
        if (std::string(element->Value()) == "subpicture") colour = 0xFFFFFFu;
        if (const char* text = element->Attribute("colour")) colour = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
        made.push_back(element);
        result = peru::makeObject<CReopeningClip>(colour, frames, width, height);
    }
    std::vector<const TiXmlElement*> made;
    int32_t frames = 50;
};

// Wraps every source it is asked to cache in a clip of its own, and logs the requests.
class CFakePreviewFactory : public peru::CObject, public virtual IPreviewAnimationFactory {
public:
    void setMode(int32_t mode) override { modes.push_back(mode); }
    void setInfile(const TiXmlElement*) override {}
    void createCacheExtractor(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, IAnimationExtractor* source,
                              IAutoCacheListener* listener) override {
        sources.push_back(source);
        listeners.push_back(listener);
        result = peru::makeObject<CSolidClip>(0x00C0FFEEu, 50, source->getFrameWidth(), source->getFrameHeight());
        made.push_back(result);
    }
    void releaseResources() override { ++releases; }

    std::vector<int32_t> modes;
    std::vector<IAnimationExtractor*> sources;
    std::vector<IAutoCacheListener*> listeners;
    std::vector<peru::P<IAnimationExtractor>> made;
    int releases = 0;
};

class CLoggingControls : public IPreviewControls {
public:
    void play() override { onCall("play"); }
    void pause() override { onCall("pause"); }
    void resume() override { onCall("resume"); }
    void stop() override { onCall("stop"); }
    void onCall(const char* name) {
        calls.push_back(name);
        if (hook) hook();
    }
    std::vector<std::string> calls;
    std::function<void()> hook;
};

inline std::unique_ptr<TiXmlDocument> parseDocument(const std::string& xml) {
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(xml.c_str());
    if (document->Error()) throw CError(5, 0, document->ErrorDesc());
    return document;
}

}  // namespace reelforge::test
