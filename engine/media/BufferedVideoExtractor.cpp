#include "engine/media/BufferedVideoExtractor.h"

#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/ThreadManager.h"

#include <libyuv/convert.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace reelforge {

namespace {

// Bytes of a ring of the given number of slots; 0 when the sizes make no sense.
size_t ringBytes(int32_t width, int32_t height, int32_t slots) {
    if (width <= 0 || height <= 0 || slots <= 0) return 0;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(width) * static_cast<unsigned>(height) *
                                    static_cast<unsigned>(slots) * 4u;
    return bytes > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(bytes);
}

// Rings from this size on lie in huge pages where the system has them: a ring of
// video frames is written through once a frame, and faulting it in a small page at
// a time cost as much as the copies. Such a ring is a mapping of its own: marked in
// the heap, the mark would outlive the ring and leave later small blocks there in huge
// pages, the resident size growing disc after disc.
constexpr size_t kHugePage = size_t(2) << 20;

CBufferedVideoExtractor::Ring mapHugeRing(size_t bytes) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t mapped = rounded + kHugePage;
    void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return CBufferedVideoExtractor::Ring(nullptr, {});
    // The aligned part is kept, what lies before and after it is given back.
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(area, aligned - start);
    const size_t after = start + mapped - (aligned + rounded);
    if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), after);
    ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return CBufferedVideoExtractor::Ring(reinterpret_cast<uint8_t*>(aligned), {rounded});
}

CBufferedVideoExtractor::Ring allocateRing(size_t bytes) {
    // Whole slots are always written before they are read: no need to clear them.
    if (bytes >= 4 * kHugePage) return mapHugeRing(bytes);
    return CBufferedVideoExtractor::Ring(static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)), {});
}

}  // namespace

struct CBufferedVideoExtractor::SSharedRing {
    Ring pixels;
    std::vector<std::atomic<int32_t>> lent;
    std::atomic<int32_t> lentTotal{0};
    // The extractor's taken signal: a worker waiting for a slot looks again.
    peru::P<peru::ISignal> returned;
};

CBufferedVideoExtractor::CLentFrame::CLentFrame(std::shared_ptr<SSharedRing> ring, int32_t slot,
                                                const uint8_t* pixels)
    : m_pRing(std::move(ring)), m_nSlot(slot), m_pPixels(pixels) {
    m_pRing->lent[size_t(m_nSlot)].fetch_add(1);
    m_pRing->lentTotal.fetch_add(1);
}

CBufferedVideoExtractor::CLentFrame::~CLentFrame() {
    m_pRing->lentTotal.fetch_sub(1);
    m_pRing->lent[size_t(m_nSlot)].fetch_sub(1);
    m_pRing->returned->set();
}

void SFrameRingRelease::operator()(uint8_t* ring) const {
    if (mapped > 0) {
        ::munmap(ring, mapped);
    } else {
        std::free(ring);
    }
}

CBufferedVideoExtractor::CBufferedVideoExtractor(IAnimationExtractor* inner, int32_t framesAhead, int32_t ringSlots)
    : m_pInner(inner),
      // One frame ahead at least: with none, the worker would write the slot the consumer reads.
      m_nFramesAhead(std::max(framesAhead, 1)) {
    m_nWidth = std::max(m_pInner->getFrameWidth(), 0);
    m_nHeight = std::max(m_pInner->getFrameHeight(), 0);
    // Two slots at least: the consumer's frame and the one the worker writes.
    m_nRingSize = ringSlots > 0 ? std::max(ringSlots, 2) : 2 * m_nFramesAhead + 1;
    Ring pixels = allocateRing(ringBytes(m_nWidth, m_nHeight, m_nRingSize));
    if (!pixels) {
        m_nRingSize = 5;
        const size_t bytes = ringBytes(m_nWidth, m_nHeight, m_nRingSize);
        pixels = allocateRing(bytes);
        if (!pixels) {
            char text[256];
            std::snprintf(text, sizeof text, "CBufferedVideoExtractor: m_pFrameBuffer couldnt be allocated size=%zu",
                          bytes);
            throw CError(34, 0, text);
        }
        m_nFramesAhead = 2;
    }
    m_nLowWater = m_nFramesAhead;
    for (peru::P<peru::ISignal>* signal : {&m_pPause, &m_pStop, &m_pFinished, &m_pFrameQueued, &m_pEnoughQueued,
                                           &m_pEnded}) {
        *signal = peru::createSignal();
    }
    m_pTaken = peru::createAutoResetSignal();
    m_pRing = std::make_shared<SSharedRing>();
    m_pRing->pixels = std::move(pixels);
    m_pRing->lent = std::vector<std::atomic<int32_t>>(size_t(m_nRingSize));
    m_pRing->returned = m_pTaken;
}

CBufferedVideoExtractor::~CBufferedVideoExtractor() {
    try {
        stopWorker();
        if (m_bStarted) m_pInner->close();
    } catch (...) {
    }
}

// ---- consumer --------------------------------------------------------------------------

void CBufferedVideoExtractor::open() {
    // Once started the worker owns the inner source.
    if (m_bStarted) return;
    m_pInner->open();
    startWorker(0);
    m_bStarted = true;
}

void CBufferedVideoExtractor::close() {
    if (!m_bStarted) return;
    stopWorker();
    m_bStarted = false;
    m_pInner->close();
}

void CBufferedVideoExtractor::rewind() {
    const bool wasStarted = m_bStarted;
    close();
    if (wasStarted) open();
}

void CBufferedVideoExtractor::seek(double seconds, bool flag) {
    stopWorker();
    if (!m_bStarted) {
        m_pInner->open();
        m_bStarted = true;
    }
    m_pInner->seek(seconds, flag);
    while (seconds >= m_pInner->getTime()) {
        if (!m_pInner->next()) break;
    }
    // The worker's first frame is the one after where the loop stopped.
    startWorker(m_nRingPosition);
}

bool CBufferedVideoExtractor::next() {
    if (!m_bStarted) open();
    if (!m_pFrameQueued->isSet()) {
        while (!m_pEnded->isSet() && !m_pFrameQueued->isSet() && !m_pEnoughQueued->isSet()) {
            // A source whose worker is gone (a failed seek) has nothing more to give.
            if (!m_pWorker) return false;
            // Woken by the worker's frame, not by a clock: a consumer as fast as the worker
            // would otherwise lose a tick per frame.
            peru::ISignal* const wake[] = {m_pFrameQueued.get(), m_pEnoughQueued.get(), m_pEnded.get()};
            peru::waitForAnySignal(wake, 3, 50);
        }
        if (m_pEnded->isSet() && !m_pFrameQueued->isSet()) return false;
    }
    ccr::CLockHolder hold(m_lock);
    if (m_queue.empty()) return false;
    const int32_t lastSlot = m_pCurrent ? m_pCurrent->getSlot() : -1;
    m_pCurrent = m_queue.front();
    m_bCurrentRepeats = lastSlot >= 0 && m_pCurrent->getSlot() == lastSlot;
    // The error stays at the head: every later call meets it again.
    if (m_pCurrent->hasError()) throw CError(m_pCurrent->getError());
    m_queue.pop_front();
    m_nLowWater = std::min(m_nLowWater, static_cast<int32_t>(m_queue.size()));
    if (m_queue.empty()) {
        m_pFrameQueued->reset();
        if (!m_pEnded->isSet()) m_pEnoughQueued->reset();
    }
    m_pPause->reset();
    m_pTaken->set();
    return true;
}

bool CBufferedVideoExtractor::isBuffering() {
    return m_bStarted && m_pWorker && !m_pFrameQueued->isSet() && !m_pEnded->isSet();
}

double CBufferedVideoExtractor::getTime() {
    ccr::CLockHolder hold(m_lock);
    return m_pCurrent ? m_pCurrent->getTime() : 0.0;
}

bool CBufferedVideoExtractor::repeatsLastFrame() {
    ccr::CLockHolder hold(m_lock);
    return m_pCurrent && m_bCurrentRepeats;
}

void CBufferedVideoExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    ccr::CLockHolder hold(m_lock);
    firstRow = m_pCurrent ? m_pCurrent->getPixels() : nullptr;
    stride = m_bPlanar ? m_nWidth : m_nWidth * 4;
}

void CBufferedVideoExtractor::setPlanarOutput(bool planar) {
    if (m_pWorker) return;
    m_bPlanar = planar && m_nWidth > 0 && m_nHeight > 0 && m_nWidth % 2 == 0 && m_nHeight % 2 == 0;
}

size_t CBufferedVideoExtractor::getPlanarFrameBytes() const {
    return static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 3 / 2;
}

// ---- worker ----------------------------------------------------------------------------

void CBufferedVideoExtractor::clearQueue() {
    m_pCurrent = nullptr;
    m_queue.clear();
    m_pFrameQueued->reset();
    m_pEnoughQueued->reset();
    m_pEnded->reset();
}

void CBufferedVideoExtractor::startWorker(int32_t position) {
    stopWorker();
    {
        ccr::CLockHolder hold(m_lock);
        clearQueue();
        m_nRingPosition = position;
        m_nLowWater = m_nFramesAhead;
    }
    m_nLastSlot = -1;
    // Reset here, not on the worker: a stop asked before the thread runs must hold.
    m_pFinished->reset();
    m_pStop->reset();
    m_pPause->reset();
    // Not counted: the owner stops the worker before it goes.
    m_pWorker = nullptr;
    peru::getThreadManager()->createThread(
        m_pWorker, peru::SThreadParams::bind<&CBufferedVideoExtractor::run>(this, nullptr, false));
}

void CBufferedVideoExtractor::stopWorker() {
    if (!m_pWorker) return;
    m_pStop->set();
    m_pFinished->wait(-1);
    m_pWorker->join();
    m_pWorker = nullptr;
    ccr::CLockHolder hold(m_lock);
    clearQueue();
    m_nRingPosition = 0;
}

std::unique_ptr<CBufferedVideoExtractor::CLentFrame> CBufferedVideoExtractor::lendCurrentFrame() {
    ccr::CLockHolder hold(m_lock);
    if (!m_pCurrent || m_pCurrent->hasError() || !m_pCurrent->getPixels()) return nullptr;
    // Half the ring stays the worker's, less the consumer's frame: lent frames the graph
    // holds on to could otherwise leave it no slot to read ahead into.
    if (m_pRing->lentTotal.load() >= (m_nRingSize - 1) / 2) return nullptr;
    return std::make_unique<CLentFrame>(m_pRing, m_pCurrent->getSlot(), m_pCurrent->getPixels());
}

bool CBufferedVideoExtractor::slotInUse(int32_t slot) const {
    if (m_pCurrent && m_pCurrent->getSlot() == slot) return true;
    if (m_pRing->lent[size_t(slot)].load() > 0) return true;
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [slot](const peru::P<CBufferedImage>& image) { return image->getSlot() == slot; });
}

peru::P<CBufferedVideoExtractor::CBufferedImage> CBufferedVideoExtractor::readFrame() {
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    const size_t slotBytes = rowBytes * static_cast<size_t>(m_nHeight);
    const uint8_t* source = nullptr;
    int32_t stride = 0;
    m_pInner->getFrameBuffer(source, stride);
    if (source && m_nLastSlot >= 0 && m_pInner->repeatsLastFrame()) {
        // The last copied frame is this one too: queued again, it keeps its slot in use.
        const double time = m_pInner->getTime();
        m_pInner->releaseFrameBuffer();
        return peru::makeObject<CBufferedImage>(m_pRing->pixels.get() + slotBytes * static_cast<size_t>(m_nLastSlot),
                                                m_nLastSlot, time);
    }
    int32_t position = -1;
    for (;;) {
        {
            ccr::CLockHolder hold(m_lock);
            // The next slot in turn, or the first free one after it: a slot lent out may
            // stay out while the graph holds on to its packet.
            for (int32_t step = 0; step < m_nRingSize && position < 0; ++step) {
                const int32_t candidate = (m_nRingPosition + step) % m_nRingSize;
                if (!slotInUse(candidate)) position = candidate;
            }
            if (position >= 0) break;
        }
        // A ring smaller than the frames ahead: the slot is free once the consumer moves on.
        if (m_pStop->isSet()) {
            m_pInner->releaseFrameBuffer();
            return nullptr;
        }
        peru::ISignal* const wake[] = {m_pStop.get(), m_pTaken.get()};
        peru::waitForAnySignal(wake, 2, 20);
    }
    uint8_t* slot = m_pRing->pixels.get() + slotBytes * static_cast<size_t>(position);
    if (m_bPlanar) {
        writePlanes(source, stride, slot);
    } else {
        for (int32_t y = 0; y < m_nHeight; ++y) {
            uint8_t* row = slot + rowBytes * static_cast<size_t>(y);
            if (source) {
                std::memcpy(row, source + static_cast<ptrdiff_t>(stride) * y, rowBytes);
            } else {
                std::memset(row, 0, rowBytes);
            }
        }
    }
    const double time = m_pInner->getTime();
    m_pInner->releaseFrameBuffer();
    {
        ccr::CLockHolder hold(m_lock);
        m_nRingPosition = (position + 1) % m_nRingSize;
    }
    m_nLastSlot = position;
    return peru::makeObject<CBufferedImage>(slot, position, time);
}

void CBufferedVideoExtractor::writePlanes(const uint8_t* source, int32_t stride, uint8_t* slot) const {
    const size_t luma = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    const int32_t half = m_nWidth / 2;
    uint8_t* u = slot + luma;
    uint8_t* v = u + luma / 4;
    // A frame without pixels is black, as a black frame converts.
    if (!source || libyuv::ARGBToI420(source, stride, slot, m_nWidth, u, half, v, half, m_nWidth, m_nHeight) != 0) {
        std::memset(slot, 16, luma);
        std::memset(u, 128, luma / 2);
    }
}

void CBufferedVideoExtractor::queueImage(const peru::P<CBufferedImage>& image) {
    ccr::CLockHolder hold(m_lock);
    m_queue.push_back(image);
    m_pFrameQueued->set();
    const auto length = static_cast<int32_t>(m_queue.size());
    // Set under the lock, so that a consumer who empties the queue meanwhile cannot miss it.
    if (length >= 2 * m_nFramesAhead - m_nLowWater) m_pPause->set();
    if (length >= m_nFramesAhead) m_pEnoughQueued->set();
}

void CBufferedVideoExtractor::queueError(const CError& error) {
    ccr::CLockHolder hold(m_lock);
    m_queue.push_back(peru::makeObject<CBufferedImage>(error));
    m_pFrameQueued->set();
    m_pEnoughQueued->set();
}

void CBufferedVideoExtractor::run() {
    try {
        try {
            for (;;) {
                if (!m_pInner->next()) {
                    ccr::CLockHolder hold(m_lock);
                    m_pEnded->set();
                    m_pEnoughQueued->set();
                    break;
                }
                peru::P<CBufferedImage> image = readFrame();
                if (!image) break;
                queueImage(image);
                // A paused worker goes on as soon as the consumer takes a frame.
                peru::ISignal* const wake[] = {m_pStop.get(), m_pTaken.get()};
                while (m_pPause->isSet() && !m_pStop->isSet()) peru::waitForAnySignal(wake, 2, 20);
                m_pPause->reset();
                if (m_pStop->isSet()) break;
            }
        } catch (const CError& error) {
            queueError(error);
        } catch (const peru::CException& error) {
            queueError(CError(33, 0, error.what()));
        } catch (const std::exception& error) {
            queueError(CError(32, 0, error.what()));
        } catch (...) {
            queueError(CError(32, 0, "Unknown exception"));
        }
    } catch (...) {
        // Nothing may leave the thread; the consumer then finds the queue as it was.
    }
    m_pFinished->set();
}

}  // namespace reelforge
