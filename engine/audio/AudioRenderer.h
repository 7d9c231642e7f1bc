// Plays an audio source through the wave output: chunks are converted to the device's
// format into three buffers kept in rotation. It has no thread of its own; the render
// timing calls it every frame and uses its position as the clock.
#pragma once

#include "engine/audio/AudioConverter.h"
#include "engine/audio/AudioInterfaces.h"

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "platform/waveout/waveout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace reelforge {

class IAudioRenderer : public virtual peru::IBase {
public:
    virtual void setBufferLength(double seconds) = 0;
    virtual double getBufferLength() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // Moves to the next buffer; true while there is more to play.
    virtual bool advance() = 0;
    virtual bool isNextBufferFree() = 0;
    // Fills and queues the current buffer when the device is done with it.
    virtual void fill() = 0;
    virtual double getSourceDuration() = 0;
    // -1 when no device is open.
    virtual double getPosition() = 0;
    virtual double getWrittenTime() = 0;
    virtual void pause() = 0;
    virtual void restart() = 0;
    virtual void rewind() = 0;
    virtual void setMute(bool mute) = 0;
    virtual void seek(double seconds) = 0;
    virtual void setVolume(double value) = 0;
};

class CAudioRenderer : public peru::CObject, public virtual IAudioRenderer {
public:
    // backend null: the process's wave output (waveout::defaultBackend). readAhead: the
    // source is read on a worker thread, one second of its sound ahead.
    CAudioRenderer(IAudioExtractor* source, bool readAhead, waveout::Backend* backend = nullptr);
    ~CAudioRenderer() override;
    CAudioRenderer(const CAudioRenderer&) = delete;
    CAudioRenderer& operator=(const CAudioRenderer&) = delete;

    void setBufferLength(double seconds) override { bufferLength = seconds; }
    double getBufferLength() override { return bufferLength; }
    void open() override;
    void close() override;
    bool advance() override;
    bool isNextBufferFree() override;
    void fill() override;
    double getSourceDuration() override;
    double getPosition() override;
    double getWrittenTime() override;
    void pause() override;
    void restart() override;
    void rewind() override;
    void setMute(bool value) override { mute = value; }
    void seek(double seconds) override;
    void setVolume(double value) override;

    // The format the device was opened with (valid while open).
    const waveout::Format& getDeviceFormat() const { return format; }
    IAudioExtractor* getSource() const { return source.get(); }
    // The wave output's backend name; empty while closed.
    const char* getOutputName() const { return device ? device->getName() : ""; }

private:
    static void onDone(void* instance, waveout::Header* header);
    void openDevice();
    void closeDevice();
    void makeCurrent(int index);
    void fillCurrent();
    void applyVolume();

    peru::P<IAudioExtractor> source;
    waveout::Backend& backend;
    std::unique_ptr<waveout::Device> device;
    waveout::Format format;
    double volume = 1.0;
    double bufferLength = 1.0;
    waveout::Header headers[3];
    std::vector<uint8_t> buffers[3];
    std::vector<int16_t> staging;
    // Set on the device's thread when it hands a buffer back.
    std::atomic<uint8_t> done[3];
    int current = 0;
    int16_t* target = nullptr;
    uint32_t targetFrames = 0;
    CAudioConverter converter;
    peru::P<IAudioChunk> chunk;
    uint32_t writtenBytes = 0;
    bool exhausted = false;
    // The current buffer went to the device: it is filled again only after advance, or a
    // buffer that came back early would be sent twice with its old sound.
    bool currentWritten = false;
    bool mute = false;
    bool sourceOpen = false;
    double positionBase = 0.0;
};

}  // namespace reelforge
