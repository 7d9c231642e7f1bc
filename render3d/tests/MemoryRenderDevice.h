// A render device for tests whose textures, buffers and shaders live in memory and record
// what was asked of them; draws are recorded as the fake device does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/object/Cast.h"
#include "render3d/tests/FakeRenderDevice.h"

namespace m3d::test {

// A texture backed by a byte vector. Call create before locking, since until then there are no
// pixels and the size is 0.
class CMemoryTexture : public peru::CObject, public ITexture {
public:
    int32_t getWidth() const override { return m_nWidth; }
    int32_t getHeight() const override { return m_nHeight; }
    void lockForReading(uint8_t** pixels, int32_t* pitch, int32_t* size) override { lock(pixels, pitch, size); }
    void lockForReadingAndWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override { lock(pixels, pitch, size); }
    // Only this lock counts as a write; the read-and-write lock leaves m_nWrites alone.
    void lockForWriting(uint8_t** pixels, int32_t* pitch, int32_t* size) override {
        ++m_nWrites;
        lock(pixels, pitch, size);
    }
    void unlock() override { m_bLocked = false; }
    // Storage is four bytes per pixel for one level, whatever format and level count are passed;
    // those are merely recorded. A 4 x 2 texture gets 32 bytes. Calling it again zeroes the
    // contents and may invalidate pointers from earlier locks.
    void create(int32_t width, int32_t height, int32_t levels, int32_t usage, int32_t format) override {
        m_nWidth = width;
        m_nHeight = height;
        m_nLevels = levels;
        m_nUsage = usage;
        m_nFormat = format;
        m_pixels.assign(size_t(width) * size_t(height) * 4u, 0);
    }
    int32_t getUsageFlags() const override { return m_nUsage; }
    int32_t getFormatKind() const override { return m_nFormat; }
    int32_t getLevelCount() const override { return m_nLevels; }

    std::vector<uint8_t> m_pixels;
    int32_t m_nWidth = 0, m_nHeight = 0, m_nLevels = 0, m_nUsage = 0, m_nFormat = 0;
    int m_nWrites = 0;
    // A flag, not a depth count: one unlock clears it however many locks came before.
    bool m_bLocked = false;

private:
    // Any out pointer may be null and is then skipped. Rows carry no padding, so the pitch is
    // exactly width * 4.
    void lock(uint8_t** pixels, int32_t* pitch, int32_t* size) {
        m_bLocked = true;
        if (pixels) *pixels = m_pixels.data();
        if (pitch) *pitch = m_nWidth * 4;
        if (size) *size = int32_t(m_pixels.size());
    }
};

class CMemoryCube : public peru::CObject, public ICubeTexture {
public:
    int32_t getWidth() const override { return m_nEdge; }
    int32_t getHeight() const override { return m_nEdge; }
    void create(int32_t edge, int32_t format, int32_t usage, int32_t levels) override {
        m_nEdge = edge;
        m_nFormat = format;
        m_nUsage = usage;
        (void)levels;
        // Dropping the old faces keeps the count at six when create is called again; an accessor
        // fetched earlier then belongs to a replaced face.
        m_faces.clear();
        for (int i = 0; i < 6; ++i) {
            m_faces.push_back(peru::makeObject<CMemoryTexture>());
            // The argument order differs between the two interfaces: the cube takes format, usage,
            // levels, the texture levels, usage, format. Each face is made with one level.
            m_faces.back()->create(edge, edge, 1, usage, format);
        }
    }
    int32_t getUsageFlags() const override { return m_nUsage; }
    int32_t getFormatKind() const override { return m_nFormat; }
    int32_t getEdgeLength() const override { return m_nEdge; }
    // A face outside 0 to 5, or any face before create, throws std::out_of_range; a negative index
    // turns into a huge size_t and throws too.
    peru::P<ITextureAccessor> getFaceAccessor(int32_t face) override { return m_faces.at(size_t(face)).get(); }

    std::vector<peru::P<CMemoryTexture>> m_faces;
    int32_t m_nEdge = 0, m_nFormat = 0, m_nUsage = 0;
};

// Both locks hand out the vector's own storage, so what a caller writes is visible at once,
// without waiting for unlock. The pointer holds until the next create.
class CMemoryBuffer : public peru::CObject, public IVertexBuffer {
public:
    void create(int32_t count, int32_t elementSize, int32_t usage) override {
        m_nCount = count;
        m_nElementSize = elementSize;
        m_nUsage = usage;
        m_data.assign(size_t(count) * size_t(elementSize), 0);
    }
    int32_t getElementSize() const override { return m_nElementSize; }
    int32_t getCount() const override { return m_nCount; }
    void lock(void** data) override { *data = m_data.data(); }
    void lockForWriting(void** data) override { *data = m_data.data(); }
    void unlock() override {}
    // The index counts values of T, not buffer elements: with 12-byte elements, at<float>(4) reads
    // bytes 16 to 19, the second float of element 1. T must be trivially copyable and the value
    // must lie inside the data.
    template <class T>
    T at(size_t i) const {
        T value;
        std::memcpy(&value, m_data.data() + i * sizeof(T), sizeof(T));
        return value;
    }

    std::vector<uint8_t> m_data;
    int32_t m_nCount = 0, m_nElementSize = 0, m_nUsage = 0;
};

// Records the files it was asked to load.
class CRecordingDescription : public peru::CObject, public IShaderDescription {
public:
    // The list is borrowed, so it must outlive this object.
    explicit CRecordingDescription(std::vector<std::string>* loads) : m_pLoads(loads) {}
    // The description remembers just the latest name, while the shared list gains an entry for
    // every call, repeats included, in UTF-8.
    void load(const peru::String& fileName) override {
        m_sFile = fileName;
        m_pLoads->push_back(peru::toStdString(peru::toUTF8String(fileName)));
    }
    peru::String getFileName() const override { return m_sFile; }
    peru::String getProfile() const override { return peru::String(); }
    int32_t getShaderKind() const override { return 0; }

private:
    std::vector<std::string>* m_pLoads;
    peru::String m_sFile;
};

template <class TInterface>
class TRecordingShader : public peru::CObject, public TInterface {
public:
    // Keeps the description's file name as it is at this moment, not the description itself, so
    // the description has to be loaded first for the name to mean anything.
    void load(IShaderDescription* description) override { m_loaded.push_back(description->getFileName()); }
    std::vector<peru::String> m_loaded;
};
using CRecordingPixelShader = TRecordingShader<IPixelShader>;
using CRecordingVertexShader = TRecordingShader<IVertexShader>;

// Holds on to the shaders it is given and returns the same objects, so a test can compare what was
// set; both getters give null until then.
class CRecordingProgram : public peru::CObject, public IShaderProgram {
public:
    void noopFirst() override {}
    void setVertexShader(IVertexShader* shader) override { m_pVertex = shader; }
    peru::P<IVertexShader> getVertexShader() override { return m_pVertex; }
    peru::P<IVertexShader> getVertexShader() const override { return m_pVertex; }
    void setPixelShader(IPixelShader* shader) override { m_pPixel = shader; }
    peru::P<IPixelShader> getPixelShader() override { return m_pPixel; }
    peru::P<IPixelShader> getPixelShader() const override { return m_pPixel; }
    void noopLast() override {}

    peru::P<IVertexShader> m_pVertex;
    peru::P<IPixelShader> m_pPixel;
};

// Replaces most of the null factories with in-memory objects. Index buffers and texture display
// contexts still come back null, and render contexts come from the base, including its forced
// failure.
class CMemoryRenderDevice : public CFakeRenderDevice {
public:
    peru::P<ITexture> createTexture() override { return peru::makeObject<CMemoryTexture>(); }
    peru::P<ICubeTexture> createCubeTexture() override { return peru::makeObject<CMemoryCube>(); }
    peru::P<IVertexBuffer> createVertexBuffer() override {
        ++m_nBuffersCreated;
        return peru::makeObject<CMemoryBuffer>();
    }
    peru::P<IShaderProgram> createShaderProgram() override { return peru::makeObject<CRecordingProgram>(); }
    peru::P<IPixelShader> createPixelShader() override { return peru::makeObject<CRecordingPixelShader>(); }
    peru::P<IVertexShader> createVertexShader() override { return peru::makeObject<CRecordingVertexShader>(); }
    peru::P<IShaderDescription> createShaderDescription() override {
        // All descriptions of this device append to one list, which therefore shows load order
        // across them; the device must outlive them.
        return peru::makeObject<CRecordingDescription>(&m_loads);
    }
    void getTextureSize(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight) override {
        // Stores the size as asked for, before the base rounds it up.
        m_sizeRequests.emplace_back(width, height);
        CFakeRenderDevice::getTextureSize(width, height, outWidth, outHeight);
    }

    // Keeps the bytes of the first three streams of every draw.
    void draw(IRenderContext* context, uint32_t start, uint32_t count, uint32_t baseVertex) override {
        // The base adds one entry to m_draws and this method one to m_drawnStreams, so the same
        // index in both lists means the same draw.
        CFakeRenderDevice::draw(context, start, count, baseVertex);
        peru::P<IResources> resources = context->getResources();
        std::vector<std::vector<uint8_t>> streams;
        for (int i = 0; i < 3; ++i) {
            peru::P<IVertexBuffer> stream = resources->getVertexStream(i);
            auto* memory = peru::tryCast<CMemoryBuffer>(stream.get());
            // A slot without a memory buffer still gets an empty entry, so position i always means
            // stream i. The bytes are copied because the buffer may be refilled before the next
            // draw.
            streams.push_back(memory ? memory->m_data : std::vector<uint8_t>());
        }
        m_drawnStreams.push_back(std::move(streams));
    }

    std::vector<std::string> m_loads;
    std::vector<std::pair<uint32_t, uint32_t>> m_sizeRequests;
    // Indexed by draw, then stream slot 0 to 2, then byte.
    std::vector<std::vector<std::vector<uint8_t>>> m_drawnStreams;
    int m_nBuffersCreated = 0;
};

}  // namespace m3d::test
