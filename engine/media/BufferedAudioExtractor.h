// Reads another audio extractor ahead on a worker thread: every chunk is copied
// and queued, and the worker pauses while the queue holds more than a threshold
// of bytes, so the sound output finds mixed PCM waiting when the device asks.
#pragma once

#include "engine/audio/AudioInterfaces.h"
#include "engine/core/CriticalSection.h"

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "base/win32/Thread.h"
#include "base/win32/ThreadManager.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>

namespace reelforge {

class CBufferedAudioExtractor : public peru::CObject, public virtual IAudioExtractor {
public:
    // A copied chunk with its time, or the error that ended the worker.
    class CBufferedChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        CBufferedChunk(double time, double duration, int32_t channels, int32_t sampleRate, const void* data,
                       int32_t frames, int32_t size);
        // The error is thrown again, unchanged, by every next that meets the chunk.
        explicit CBufferedChunk(std::exception_ptr error) : m_bIsError(true), m_error(std::move(error)) {}

        int32_t getChannels() override { return m_nChannels; }
        int32_t getSampleRate() override { return m_nSampleRate; }
        const void* getData() override { return m_pData.get(); }
        int32_t getSampleCount() override { return m_nFrames; }
        int32_t getSize() override { return m_nSize; }
        double getTime() const { return m_dTime; }
        double getDuration() const { return m_dDuration; }
        bool isError() const { return m_bIsError; }
        [[noreturn]] void rethrow() const { std::rethrow_exception(m_error); }

    private:
        bool m_bIsError = false;
        std::exception_ptr m_error;
        double m_dTime = 0.0;
        double m_dDuration = 0.0;
        int32_t m_nChannels = 0;
        int32_t m_nSampleRate = 0;
        std::unique_ptr<uint8_t[]> m_pData;
        int32_t m_nFrames = 0;
        int32_t m_nSize = 0;
    };

    // threshold: bytes; the worker pauses when the queued chunks hold more. threads: where
    // the worker is started (the process's thread manager when null).
    CBufferedAudioExtractor(IAudioExtractor* inner, int32_t threshold, peru::IThreadManager* threads = nullptr);
    ~CBufferedAudioExtractor() override;
    CBufferedAudioExtractor(const CBufferedAudioExtractor&) = delete;
    CBufferedAudioExtractor& operator=(const CBufferedAudioExtractor&) = delete;

    void open() override;
    void close() override;
    // Errors of the inner extractor come out in stream order; an error stays until seek,
    // reset or close.
    bool next() override;
    void reset() override;
    // The first chunk after a seek is the one after the first inner chunk past the time.
    void seek(double seconds) override;
    double getTime() override { return m_pCurrent ? m_pCurrent->getTime() : 0.0; }
    double getChunkDuration() override { return m_pCurrent->getDuration(); }
    int32_t getChunkSampleCount() override { return m_pCurrent->getSampleCount(); }
    int32_t getChunkSize() override { return m_pCurrent->getSize(); }
    // Before the first chunk (or after a seek) no worker has run since: the format is asked
    // of the inner extractor, as a graph node does when it is made.
    int32_t getChannels() override { return m_pCurrent ? m_pCurrent->getChannels() : m_pInner->getChannels(); }
    int32_t getSampleRate() override { return m_pCurrent ? m_pCurrent->getSampleRate() : m_pInner->getSampleRate(); }
    double getDuration() override { return m_pInner->getDuration(); }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override;

    // Starts the worker anew (stopping a running one); code 9 with the system's code when
    // no thread can be made.
    void startBuffering();
    // Stops the worker and empties the queue; nothing when none runs.
    void stopBuffering();

    int32_t getThreshold() const { return m_nThreshold; }
    IAudioExtractor* getInner() const { return m_pInner.get(); }

private:
    void threadedWork();
    void queueError(std::exception_ptr error);
    void emptyQueue();

    ccr::CCriticalSection m_lock;
    peru::P<IAudioExtractor> m_pInner;
    int32_t m_nThreshold;
    bool m_bOpened = false;
    peru::P<peru::IThreadManager> m_pThreads;
    peru::P<peru::IThread> m_pWorker;
    peru::P<peru::ISignal> m_pPause;
    peru::P<peru::ISignal> m_pStop;
    peru::P<peru::ISignal> m_pFinished;
    peru::P<peru::ISignal> m_pChunkQueued;
    peru::P<peru::ISignal> m_pEnoughQueued;
    peru::P<peru::ISignal> m_pEnded;
    std::deque<peru::P<CBufferedChunk>> m_queue;
    peru::P<CBufferedChunk> m_pCurrent;
};

}  // namespace reelforge
