// This process's resident memory, and its peaks over the parts of a long run: a run whose
// memory stays flat has a peak in its last fifth close to the one in its first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/SanitizedBuild.h"

namespace peru_test {

// Under a sanitizer the resident size is mostly its own allocator's: shadow memory and freed
// blocks held back on purpose grow through a run however flat ours is.
constexpr bool kResidentSizeIsOurs = !kSanitized;

// VmRSS of /proc/self/status in kB; -1 when it cannot be read.
inline int64_t residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The highest resident size seen in each of `parts` equal parts of a run; a sample at
// `place` of `total` (a position, a count) lands in its part. A fifth is a fifth of the
// parts, one part at least.
class CResidentPeaks {
public:
    explicit CResidentPeaks(int parts) : m_peaks(size_t(std::max(parts, 1)), -1) {}

    void sample(double place, double total) {
        if (!(total > 0) || place < 0) return;
        const int parts = int(m_peaks.size());
        const int part = std::min(parts - 1, int(place / total * parts));
        m_peaks[size_t(part)] = std::max(m_peaks[size_t(part)], residentKilobytes());
    }
    // Every part has a sample.
    bool complete() const {
        return std::none_of(m_peaks.begin(), m_peaks.end(), [](int64_t peak) { return peak < 0; });
    }
    int64_t firstFifth() const { return peak(0, fifth()); }
    int64_t lastFifth() const { return peak(m_peaks.size() - fifth(), m_peaks.size()); }
    // The last fifth's peak within `percent` of the first's.
    bool flat(double percent) const { return double(lastFifth()) <= double(firstFifth()) * (1.0 + percent / 100.0); }
    // Every part's peak in kB, for a failure's message.
    std::string listed() const {
        std::string text;
        for (int64_t peak : m_peaks) text += (text.empty() ? "" : " ") + std::to_string(peak);
        return text;
    }

private:
    size_t fifth() const { return std::max<size_t>(1, m_peaks.size() / 5); }
    int64_t peak(size_t from, size_t to) const {
        int64_t highest = -1;
        for (size_t i = from; i < to; ++i) highest = std::max(highest, m_peaks[i]);
        return highest;
    }
    std::vector<int64_t> m_peaks;
};

}  // namespace peru_test
