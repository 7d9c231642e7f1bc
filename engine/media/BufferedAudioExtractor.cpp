/*
 * Decouples a consumer from a slower audio source through a queue filled by a worker thread. The
 * consumer's next starts the worker when it is first needed, waits until enough is queued and
 * takes chunks from the front, while the worker copies chunks in and pauses above the byte
 * threshold. The lock guards the queue; signals carry pause, stop, end and fill state between the
 * two threads. While a worker runs, it alone reads the inner extractor, so seek, close and reset
 * stop it first. Errors travel through the queue like chunks and are thrown on the consumer's
 * thread.
 */
#include "engine/media/BufferedAudioExtractor.h"

#include "engine/core/Error.h"

#include "base/object/Error.h"
#include "base/win32/Factories.h"

#include <cerrno>
#include <cstring>

namespace reelforge {

CBufferedAudioExtractor::CBufferedChunk::CBufferedChunk(double time, double duration, int32_t channels,
                                                        int32_t sampleRate, const void* data, int32_t frames,
                                                        int32_t size)
    : m_dTime(time), m_dDuration(duration), m_nChannels(channels), m_nSampleRate(sampleRate), m_nFrames(frames),
      m_nSize(size > 0 ? size : 0) {
    // A negative size has become 0, so such a chunk holds no buffer and getData returns null.
    if (m_nSize > 0) {
        m_pData.reset(new uint8_t[static_cast<size_t>(m_nSize)]);
        if (data) {
            std::memcpy(m_pData.get(), data, static_cast<size_t>(m_nSize));
        } else {
            // Size without data becomes zeros, which are silence in signed PCM, and keeps the
            // stream's timing.
            std::memset(m_pData.get(), 0, static_cast<size_t>(m_nSize));
        }
    }
}

CBufferedAudioExtractor::CBufferedAudioExtractor(IAudioExtractor* inner, int32_t threshold,
                                                 peru::IThreadManager* threads)
    : m_pInner(inner), m_nThreshold(threshold), m_pThreads(threads ? threads : peru::getThreadManager()) {
    for (peru::P<peru::ISignal>* signal :
         {&m_pPause, &m_pStop, &m_pFinished, &m_pChunkQueued, &m_pEnoughQueued, &m_pEnded}) {
        *signal = peru::createSignal();
    }
}

CBufferedAudioExtractor::~CBufferedAudioExtractor() {
    try {
        // The worker uses this object's members without holding a reference, so it must be gone
        // before they are destroyed.
        stopBuffering();
        if (m_bOpened) {
            m_bOpened = false;
            m_pInner->close();
        }
    } catch (...) {
    }
}

peru::P<IAudioChunk>& CBufferedAudioExtractor::getChunk(peru::P<IAudioChunk>& chunk) {
    // Taken without the lock: the current chunk is changed only by the consumer's calls, never by
    // the worker.
    chunk = m_pCurrent;
    return chunk;
}

// ---- consumer --------------------------------------------------------------------------

void CBufferedAudioExtractor::open() {
    if (m_bOpened) return;
    ccr::CLockHolder hold(m_lock);
    m_pInner->open();
    // Set only after the inner open succeeded; if that throws, the next call tries again.
    m_bOpened = true;
}

void CBufferedAudioExtractor::close() {
    if (!m_bOpened) return;
    // The worker may be inside the inner extractor's next, so it must have finished before that
    // extractor is closed.
    stopBuffering();
    m_bOpened = false;
    m_pInner->close();
}

void CBufferedAudioExtractor::reset() {
    const bool wasOpened = m_bOpened;
    close();
    if (wasOpened) open();
}

void CBufferedAudioExtractor::seek(double seconds) {
    stopBuffering();
    // No worker runs: the inner extractor is this thread's alone.
    m_pInner->seek(seconds);
    // With chunks every 0.5 s, seek(1.0) reads through the one at 1.0 and stops at 1.5. The
    // worker, started by the following next, then begins with 2.0.
    while (seconds >= m_pInner->getTime()) {
        if (!m_pInner->next()) break;
    }
    // Needed although stopBuffering also drops the chunk, because that returns early when no
    // worker was running.
    m_pCurrent = nullptr;
}

bool CBufferedAudioExtractor::next() {
    if (!m_pChunkQueued->isSet()) {
        if (!m_pEnded->isSet()) {
            if (!m_pWorker) startBuffering();
            // An empty queue waits for the threshold to be passed, not for a single chunk, so
            // playback resumes with some reserve. The end of the stream and an error set this
            // signal too, however little is queued.
            m_pEnoughQueued->wait(-1);
        }
        // The end counts only once the queue is drained; chunks read before it are still
        // delivered.
        if (!m_pChunkQueued->isSet() && m_pEnded->isSet()) return false;
    }
    ccr::CLockHolder hold(m_lock);
    if (m_queue.empty()) return false;
    m_pCurrent = m_queue.front();
    // The error stays at the head: every later call meets it again.
    if (m_pCurrent->isError()) m_pCurrent->rethrow();
    m_queue.pop_front();
    // Both signals change under the same lock as the queue, so they cannot contradict a chunk the
    // worker is adding. After the end the worker sets nothing more, so the second one is left set.
    if (m_queue.empty()) {
        m_pChunkQueued->reset();
        if (!m_pEnded->isSet()) m_pEnoughQueued->reset();
    }
    // Each chunk taken lets a paused worker read at least one more, even if the queue is still
    // above the threshold.
    m_pPause->reset();
    return true;
}

// ---- worker ----------------------------------------------------------------------------

void CBufferedAudioExtractor::emptyQueue() {
    // Callers hold the lock.
    m_pCurrent = nullptr;
    m_queue.clear();
}

void CBufferedAudioExtractor::startBuffering() {
    if (m_pWorker) stopBuffering();
    {
        ccr::CLockHolder hold(m_lock);
        emptyQueue();
    }
    // Reset here, not on the worker: a stop asked before the thread runs must hold.
    m_pFinished->reset();
    m_pStop->reset();
    m_pPause->reset();
    try {
        // Not counted: the owner stops the worker before it goes.
        m_pThreads->createThread(m_pWorker,
                                 peru::SThreadParams::bind<&CBufferedAudioExtractor::threadedWork>(this, nullptr, false));
    } catch (const peru::CException& error) {
        // Saved first, since later calls may overwrite errno.
        const int code = errno;
        m_pWorker = nullptr;
        // Without a worker, next would wait for ever.
        throw CError(9, code, error.what());
    }
}

void CBufferedAudioExtractor::stopBuffering() {
    if (!m_pWorker) return;
    // The order matters: stop cuts a pause short, finished says that the worker has left its loop,
    // and only after the join is it certain that nothing more will be queued. A read already under
    // way in the inner extractor has to return first.
    m_pStop->set();
    m_pFinished->wait(-1);
    m_pWorker->join();
    {
        ccr::CLockHolder hold(m_lock);
        emptyQueue();
        m_pChunkQueued->reset();
        m_pEnoughQueued->reset();
        // The end mark must go as well, or next would return false after a seek back from the end
        // instead of starting a new worker.
        m_pEnded->reset();
    }
    m_pWorker = nullptr;
}

void CBufferedAudioExtractor::queueError(std::exception_ptr error) {
    ccr::CLockHolder hold(m_lock);
    m_queue.push_back(peru::makeObject<CBufferedChunk>(std::move(error)));
    // Both signals are set so that a consumer waiting for the threshold wakes at once. Chunks
    // queued earlier still come out before the error.
    m_pChunkQueued->set();
    m_pEnoughQueued->set();
}

void CBufferedAudioExtractor::threadedWork() {
    try {
        try {
            for (;;) {
                if (!m_pInner->next()) {
                    // End and fill signal are set together, so a consumer waiting for more data
                    // wakes and finds the reason.
                    ccr::CLockHolder hold(m_lock);
                    m_pEnded->set();
                    m_pEnoughQueued->set();
                    break;
                }
                const int32_t size = m_pInner->getChunkSize();
                const int32_t frames = m_pInner->getChunkSampleCount();
                peru::P<IAudioChunk> source;
                m_pInner->getChunk(source);
                auto chunk = peru::makeObject<CBufferedChunk>(
                    m_pInner->getTime(), m_pInner->getChunkDuration(), m_pInner->getChannels(),
                    m_pInner->getSampleRate(), source ? source->getData() : nullptr, frames, size);
                // Lets go of the inner chunk now, as its data has been copied; otherwise it would
                // be held through the pause below.
                source = nullptr;
                {
                    ccr::CLockHolder hold(m_lock);
                    m_queue.push_back(chunk);
                    m_pChunkQueued->set();
                    // Summed in 64 bits, since the 32-bit sizes could overflow together.
                    int64_t sum = 0;
                    for (const auto& queued : m_queue) sum += queued->getSize();
                    // Set under the lock, so that a consumer who empties the queue meanwhile
                    // cannot miss it.
                    if (sum > m_nThreshold) {
                        m_pPause->set();
                        m_pEnoughQueued->set();
                    }
                }
                while (m_pPause->isSet() && !m_pStop->isSet()) m_pStop->wait(20);
                m_pPause->reset();
                if (m_pStop->isSet()) break;
            }
        } catch (const CError&) {
            // Engine errors go on with their code, additional code and report.
            queueError(std::current_exception());
        } catch (const peru::CException&) {
            queueError(std::current_exception());
        } catch (const std::exception& error) {
            // Wrapped with its text, so the consumer gets a peru::CError instead of the bare
            // standard exception.
            queueError(std::make_exception_ptr(peru::CError(peru::String::fromUTF8(error.what()))));
        } catch (...) {
            queueError(std::make_exception_ptr(peru::CError(peru::String("Unknown exception"))));
        }
    } catch (...) {
        // Nothing may leave the thread; the consumer then finds the queue as it was.
    }
    // Set last and on every way out, because stopBuffering waits for it without a time limit.
    m_pFinished->set();
}

}  // namespace reelforge
