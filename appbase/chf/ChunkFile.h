// Chunk files: a typed file whose body is a sequence of tagged chunks, each
// of which may hold chunks itself. Windows onto parts of one underlying
// stream, an iterator over the chunks inside a window, and the bookkeeping
// that keeps every open window and chunk size right when bytes are inserted
// or removed. Integers are little-endian on disk whatever the host.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/io/Stream.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace chf {

// Damaged data: a size or count that cannot be right for the bytes there.
class CDamagedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation the stream cannot do (shrinking a file, writing a read-only one).
class CUnsupportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IInterface {
public:
    virtual ~IInterface() = default;
};

class IStream : public virtual IInterface {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual int64_t getPosition() = 0;
    virtual int64_t getSize() = 0;
    virtual int64_t setPosition(int64_t position) = 0;
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    virtual void read(void* buffer, int32_t count) = 0;
    // Insert or remove count bytes at the position.
    virtual void insertSpace(int64_t count) = 0;
    virtual void removeSpace(int64_t count) = 0;
};

// Positions are absolute offsets in the underlying stream.
class IChunkSpaceListener : public virtual IInterface {
public:
    virtual void spaceInserted(IStream* source, int64_t position, int64_t count) = 0;
    virtual void spaceRemoved(IStream* source, int64_t position, int64_t count) = 0;
};

class CChunkStream;

class IChunkHolder : public virtual IChunkSpaceListener {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual void childClosed(CChunkStream* child) = 0;
};

// Releases a chf object when it leaves the scope.
template <class T>
class TRef {
public:
    TRef() = default;
    explicit TRef(T* adopted) : m_p(adopted) {}
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    TRef(TRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~TRef() {
        if (m_p) m_p->release();
    }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// Insertion and removal over the derived stream's read, write and sizing.
class CBaseStream : public IStream {
public:
    void addRef() override { ++m_nRefs; }
    void release() override {
        if (--m_nRefs == 0) delete this;
    }
    void insertSpace(int64_t count) override;
    // Refused before any byte moves when the stream cannot shrink.
    void removeSpace(int64_t count) override;

protected:
    ~CBaseStream() override = default;
    virtual bool canTruncate() const = 0;
    virtual void truncate(int64_t newSize) = 0;
    virtual void extend(int64_t newSize) = 0;

private:
    uint8_t* moveBuffer();
    static constexpr int32_t kMoveBlock = 65536;
    int m_nRefs = 1;
    std::unique_ptr<uint8_t[]> m_moveBuffer;
};

// A stream of the base library's stream manager, opened from a file path.
// Mode 1 reads an existing file; 2 creates or empties it and 3 opens or
// creates it, both for reading and writing.
class CPeruFileStream : public CBaseStream {
public:
    CPeruFileStream(const peru::String& path, int mode);

    int64_t getPosition() override;
    int64_t getSize() override;
    int64_t setPosition(int64_t position) override;
    int32_t write(const void* buffer, int32_t count) override;
    void read(void* buffer, int32_t count) override;

protected:
    bool canTruncate() const override { return false; }
    void truncate(int64_t newSize) override;
    void extend(int64_t newSize) override;

private:
    peru::P<peru::ISeekableInStream> m_pIn;
    peru::P<peru::ISeekableIOStream> m_pInOut;
};

// Bytes in memory; it can grow and shrink.
class CMemoryStream : public CBaseStream {
public:
    CMemoryStream() = default;
    explicit CMemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    int64_t getPosition() override { return m_nPosition; }
    int64_t getSize() override { return static_cast<int64_t>(m_bytes.size()); }
    int64_t setPosition(int64_t position) override { return m_nPosition = position; }
    int32_t write(const void* buffer, int32_t count) override;
    void read(void* buffer, int32_t count) override;
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

protected:
    bool canTruncate() const override { return true; }
    void truncate(int64_t newSize) override { m_bytes.resize(static_cast<size_t>(newSize)); }
    void extend(int64_t newSize) override { m_bytes.resize(static_cast<size_t>(newSize), 0); }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_nPosition = 0;
};

// A window onto the data of one chunk. Every window reads and writes the
// underlying stream directly at start + position.
class CChunkStream : public IStream, public virtual IChunkSpaceListener {
public:
    CChunkStream(IChunkHolder* holder, IStream* stream, int64_t start, int64_t size);

    void addRef() override { ++m_nRefs; }
    // The last release writes the size back and tells the holder.
    void release() override;
    int64_t getPosition() override { return m_nPosition; }
    int64_t getSize() override { return m_nSize; }
    int64_t setPosition(int64_t position) override { return m_nPosition = position; }
    int32_t write(const void* buffer, int32_t count) override;
    // Never reads outside the window: the bytes up to its end are read, the
    // position stops at the size and a short read raises.
    void read(void* buffer, int32_t count) override;
    void insertSpace(int64_t count) override;
    void removeSpace(int64_t count) override;

    void spaceInserted(IStream* source, int64_t position, int64_t count) override;
    void spaceRemoved(IStream* source, int64_t position, int64_t count) override;

    int64_t getStart() const { return m_nStart; }

protected:
    ~CChunkStream() override = default;
    void flushSize();

    IChunkHolder* m_pHolder;
    IStream* m_pStream;
    int64_t m_nStart;
    int64_t m_nSize;
    int64_t m_nPosition = 0;
    int64_t m_nFlushedSize;
    int m_nRefs = 1;
    bool m_bDetached = false;

private:
    friend class CChunkIterator;
    CChunkStream* m_pNextSibling = nullptr;
    CChunkStream* m_pPrevSibling = nullptr;
};

// Chunk ids compare as the four characters in file order.
constexpr uint32_t makeChunkId(const char (&id)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) | static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24;
}

// Walks the chunks inside its own data.
class CChunkIterator : public CChunkStream, public IChunkHolder {
public:
    CChunkIterator(IChunkHolder* holder, IStream* stream, int64_t start, int64_t size);

    void addRef() override { CChunkStream::addRef(); }
    void release() override { CChunkStream::release(); }

    void reset();
    // False at the end of the area (fewer than 12 bytes left); a chunk whose
    // size is negative or runs past this window raises CDamagedError.
    bool next();
    uint32_t getId() const { return m_nCurrentId; }
    int64_t getChunkSize() const { return m_nCurrentSize; }
    // New windows over the current chunk's data; the caller releases them.
    CChunkStream* openData();
    CChunkIterator* openChildren();
    // Writes a new empty chunk at the end of this window and makes it current.
    void appendChunk(uint32_t id);

    void spaceInserted(IStream* source, int64_t position, int64_t count) override;
    void spaceRemoved(IStream* source, int64_t position, int64_t count) override;
    void childClosed(CChunkStream* child) override;

protected:
    ~CChunkIterator() override = default;

private:
    void linkChild(CChunkStream* child);
    void forgetCurrent();

    CChunkStream* m_pFirstChild = nullptr;
    uint32_t m_nCurrentId = 0;
    int64_t m_nCurrentSize = 0;
    int64_t m_nCurrentPosition = 0;
    int64_t m_nNextPosition = 0;
    bool m_bHasCurrent = false;
};

// The iterator over a whole file's chunk area.
class CChunkFile : public CChunkIterator {
public:
    // Reads the header at the stream's position; a length that is negative
    // or runs past the stream's end raises CDamagedError.
    static CChunkFile* open(IStream* stream);
    // Writes a fresh header at position 0 of an empty stream and opens it.
    static CChunkFile* create(IStream* stream, const char* type);
    // At most 8 characters; a NUL ends the type early.
    const char* getType() const { return m_type; }

private:
    CChunkFile(IStream* stream, int64_t start, int64_t size, const char* type);
    ~CChunkFile() override = default;
    char m_type[9] = {};
};

// Opens the file read-only; the caller releases the result.
CChunkFile* openChunkFile(const peru::String& path);
// Creates (or empties) the file with the type, open for writing.
CChunkFile* createChunkFile(const peru::String& path, const char* type);

}  // namespace chf
