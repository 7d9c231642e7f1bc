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

    // The first chunk reaches a little behind the position: a cut one frame
    // away is then compared against a history and found. A cut is answered as
    // the first frame of the new scene in both directions, so that the next
    // search from there moves on to the next one.
    double start = std::clamp(position, lower, upper);
    bool first = true;
    CutImages images;
    while (direction > 0 ? start < upper : start > lower) {
        const double other = start + kChunkSeconds * direction;
        double from = std::max(lower, std::min(start, other));
        double to = std::min(upper, std::max(start, other));
        if (first) {
            if (direction > 0) from = std::max(0.0, from - kLeadSeconds);
            else to += kLeadSeconds;
            first = false;
        }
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
            if (!isCut(*images[i]->getBitmap(), *images[i + direction]->getBitmap())) continue;
            const double cut = images[direction > 0 ? i + 1 : i]->getTime();
            if (direction > 0 ? cut > position + kSameFrame : cut < position - kSameFrame) return cut;
            // The cut at or behind the position must not raise the average
            // the next one is measured against.
            m_history.pop_back();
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
    // In a still scene the average is next to nothing: the level or two by
    // which an encoder's new group of pictures differs is no cut.
    const auto jumps = [n](double now, double sum) { return now > kMinCutDifference && now > kCutFactor * (sum / n); };
    return jumps(current.r, average.r) || jumps(current.g, average.g) || jumps(current.b, average.b);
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
