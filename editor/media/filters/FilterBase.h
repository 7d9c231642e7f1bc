// What the product's filter plug-ins share: the engine's parameters, the
// input pictures, one frame of their own and the last error. Pixels are
// 32-bit blue, green, red, alpha; between these filters the fourth byte is
// the alpha.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace filters {

class CFilter {
public:
    virtual ~CFilter() = default;

    // Answers false with error() set when the value is refused.
    virtual bool setParam(const std::string& name, const std::string& value);
    virtual int inputCount() const = 0;
    bool setInput(int index, int width, int height, const void* pixels, int stride);
    virtual bool open() { return true; }
    // Fills frame() for that time, seconds from the start of the track.
    virtual bool render(double time) = 0;

    std::vector<uint32_t>& frame() { return m_frame; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    const std::string& error() const { return m_sError; }
    void fail(const std::string& text) { m_sError = text; }
    bool ensureFrame();

protected:
    uint32_t inputPixel(int input, int x, int y) const;
    // The value of a parameter, empty when it was not given.
    std::string param(const std::string& name) const;
    // time / duration, held within 0 … 1.
    double progress(double time) const;

    int m_nWidth = 0, m_nHeight = 0;
    double m_dDuration = 0.0;

private:
    struct SInput {
        const uint8_t* pixels = nullptr;
        int stride = 0;
    };
    std::map<std::string, std::string> m_params;
    SInput m_inputs[2];
    std::vector<uint32_t> m_frame;
    std::string m_sError;
};

// Each filter library defines this one.
CFilter* makeFilter();

inline uint32_t pack(int b, int g, int r, int a) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}
inline int channel(uint32_t pixel, int index) { return int(pixel >> (8 * index) & 0xff); }

}  // namespace filters
