// Video filter plug-ins: the library handler that wraps the nine mfilter
// functions, the frame source a filter presents on a track, and the folder
// filters may be loaded from.
#pragma once

#include "engine/video/Animation.h"
#include "engine/core/Context.h"
#include "engine/api/reelforge_filter.h"

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <cstdint>
#include <string>

namespace reelforge {

// The filter folder without a trailing '/': the one set with setFilterFolder,
// else ../share/vistalume/filter of the program's install prefix, else "filter"
// beside the program.
std::string getFilterFolder();
// "" goes back to the lookup beside the program.
void setFilterFolder(const std::string& folder);
// True for a path whose folder is the filter folder (after resolving links)
// and whose own name is a plain file name.
bool liesInFilterFolder(const std::string& path);

// One loaded filter library and one store of it. The library stays loaded
// until the process ends; the store is released with the handler.
class CVideoFilterDllHandler : public peru::CObject {
public:
    // name: the library path without ".so". Only libraries in the filter
    // folder are loaded; anything else is reported as not found.
    explicit CVideoFilterDllHandler(const std::string& name);
    ~CVideoFilterDllHandler() override;
    CVideoFilterDllHandler(const CVideoFilterDllHandler&) = delete;
    CVideoFilterDllHandler& operator=(const CVideoFilterDllHandler&) = delete;

    int setParam(const char* name, const char* value);
    int getInputCount();
    int setInputImage(int index, int width, int height, const void* pixels, int stride);
    int beginReadFrame(double time, const void** pixels, int* stride);
    int endReadFrame();
    int open();

    void* getModule() const { return m_hModule; }
    mfilter_store getStore() const { return m_store; }

private:
    // A negative result becomes the plug-in's error for that function word.
    int check(int result, const char* function);

    std::string m_sName;
    void* m_hModule = nullptr;
    mfilter_store m_store = nullptr;
    decltype(&mfilter_initInfoStore) m_initInfoStore = nullptr;
    decltype(&mfilter_releaseInfoStore) m_releaseInfoStore = nullptr;
    decltype(&mfilter_setParam) m_setParam = nullptr;
    decltype(&mfilter_getInputCount) m_getInputCount = nullptr;
    decltype(&mfilter_setInputImage) m_setInputImage = nullptr;
    decltype(&mfilter_beginReadFrame) m_beginReadFrame = nullptr;
    decltype(&mfilter_endReadFrame) m_endReadFrame = nullptr;
    decltype(&mfilter_getLastError) m_getLastError = nullptr;
    decltype(&mfilter_open) m_open = nullptr;
};

// A filter as a frame source of fixed size, rate and duration; its input
// pictures come from the track list it sits in.
class CVideoFilterExtractor : public peru::CObject, public virtual IAnimationExtractor {
public:
    CVideoFilterExtractor(IReelforgeContextInt* context, const std::string& name, double duration, int32_t width,
                          int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                          int32_t pixelAspectY);

    void setParam(const char* name, const char* value) { m_pHandler->setParam(name, value); }
    CVideoFilterDllHandler* getHandler() const { return m_pHandler.get(); }
    int32_t getFrameIndex() const { return m_nFrame; }
    bool isOpened() const { return m_bOpened; }

    void open() override;
    void close() override { m_bOpened = false; }
    void rewind() override;
    void seek(double seconds, bool flag) override;
    bool next() override;
    double getTime() override { return m_dTime; }
    double getFrameDuration() override { return double(m_nRateDenominator) / m_nRateNumerator; }
    double getDuration() override { return m_dDuration; }

    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_nPixelAspectX; }
    int32_t getPixelAspectY() override { return m_nPixelAspectY; }
    int32_t getFrameRateNumerator() override { return m_nRateNumerator; }
    int32_t getFrameRateDenominator() override { return m_nRateDenominator; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override { m_pHandler->endReadFrame(); }
    double getStartOffset() override { return 0.0; }
    int32_t getInputCount() override { return m_pHandler->getInputCount(); }
    void setInputImage(int32_t index, const uint8_t* pixels, int32_t stride) override {
        m_pHandler->setInputImage(index, m_nWidth, m_nHeight, pixels, stride);
    }
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }

private:
    std::string m_sName;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nRateNumerator;
    int32_t m_nRateDenominator;
    int32_t m_nPixelAspectX;
    int32_t m_nPixelAspectY;
    double m_dDuration;
    int32_t m_nFrame = 0;
    double m_dTime = 0.0;
    bool m_bOpened = false;
    peru::P<CVideoFilterDllHandler> m_pHandler;
};

}  // namespace reelforge
