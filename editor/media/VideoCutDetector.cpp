#include "editor/media/VideoCutDetector.h"

#include <algorithm>
#include <cstdlib>

namespace med {

CVideoCutDetector::CVideoCutDetector() = default;

CVideoCutDetector::~CVideoCutDetector() {
    m_pAbortSignal = nullptr;
    m_history.clear();
}

peru::P<CPlexoVideo> CVideoCutDetector::createPlexoVideo(const wxFileName& file, int sizeMode) {
    if (m_makeReader) return m_makeReader(file, sizeMode);
    return peru::makeObject<CPlexoVideo>(file, sizeMode);
}

peru::P<CVideoCutDetector::CCutImage> CVideoCutDetector::createCutImage(double time, wxImage* bitmap) {
    return peru::makeObject<CCutImage>(time, bitmap);
}

bool CVideoCutDetector::aborted() const { return m_pAbortSignal && m_pAbortSignal->isSet(); }

double CVideoCutDetector::findNextCut(const IVideoCutClip& clip, double position, double lower, double upper) {
    return findCut(clip, position, lower, upper, 1);
}

double CVideoCutDetector::findPreviousCut(const IVideoCutClip& clip, double position, double lower, double upper) {
    return findCut(clip, position, lower, upper, -1);
}

double CVideoCutDetector::findCut(const IVideoCutClip& clip, double position, double lower, double upper,
                                  int direction) {
    double start = position + 0.1 * direction;
    if (start > upper) start = upper;
    if (start < lower) start = lower;
    double result = direction < 0 ? lower : upper;

    // A search never enters a removed range; finding nothing before one
    // leads just beyond it.
    const auto removed = clip.getCuts();
    if (direction < 0) {
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            if (position > it->second) {
                lower = it->second;
                result = it->first - 0.01;
                break;
            }
        }
    } else {
        for (const auto& range : removed) {
            if (position < range.first) {
                upper = range.first;
                result = range.second + 0.01;
                break;
            }
        }
    }

    CutImages images;
    while (lower < start && start < upper) {
        const double other = start + kChunkSeconds * direction;
        const double from = std::max(lower, std::min(start, other));
        const double to = std::min(upper, std::max(start, other));
        bool empty;
        {
            peru::P<CPlexoVideo> reader = createPlexoVideo(clip.getFile(), 3);
            empty = readCutImages(*reader, images, from, to);
        }
        // An abort during the read leaves the chunk short: the position stays.
        if (aborted()) return position;
        const int count = static_cast<int>(images.size());
        for (int i = direction > 0 ? 0 : count - 1; direction > 0 ? i < count - 1 : i >= 1; i += direction) {
            if (aborted()) return position;
            if (isCut(*images[i]->getBitmap(), *images[i + direction]->getBitmap()))
                return images[i + direction]->getTime();
        }
        start += kChunkSeconds * direction;
        if (empty) break;
    }
    return result;
}

bool CVideoCutDetector::readCutImages(CPlexoVideo& reader, CutImages& images, double start, double end) {
    images.clear();
    CPlexoVideo::TimedBitmaps* range = reader.readBitmapRange(std::min(start, end), std::max(start, end), this);
    for (auto& entry : *range) {
        images.push_back(createCutImage(entry->getTime(), entry->pBitmap));
        entry->setOwnsBitmap(false);
    }
    return images.empty();
}

bool CVideoCutDetector::isCut(const wxImage& a, const wxImage& b) {
    const int width = a.GetWidth(), height = a.GetHeight();
    if (width != b.GetWidth() || height != b.GetHeight() || width <= 0 || height <= 0) return false;
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    long long sums[3] = {0, 0, 0};
    const long long pixels = static_cast<long long>(width) * height;
    for (long long i = 0; i < pixels; ++i, pa += 3, pb += 3) {
        for (int c = 0; c < 3; ++c) sums[c] += std::abs(static_cast<int>(pa[c]) - static_cast<int>(pb[c]));
    }
    const double scale = static_cast<double>(pixels) * 255.0;
    const SDifference current{sums[0] / scale, sums[1] / scale, sums[2] / scale};
    m_history.push_back(current);
    if (m_history.size() > kHistorySize) m_history.pop_front();
    SDifference average{0.0, 0.0, 0.0};
    for (const SDifference& d : m_history) {
        average.r += d.r;
        average.g += d.g;
        average.b += d.b;
    }
    const double n = static_cast<double>(m_history.size());
    return current.r > kCutFactor * (average.r / n) || current.g > kCutFactor * (average.g / n) ||
           current.b > kCutFactor * (average.b / n);
}

bool CVideoCutDetector::onBitmap(CPlexoVideo::STimedBitmap& entry, bool& abort) {
    if (aborted()) {
        abort = true;
        return false;
    }
    if (m_pProgressListener && m_nFrameCount % 5 == 0) m_pProgressListener->onProgress(this, entry.getTime(), entry.pBitmap);
    ++m_nFrameCount;
    return true;
}

}  // namespace med
