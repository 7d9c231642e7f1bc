// Disk streams: a file descriptor behind every stream interface, plus the
// one-direction streams that wrap it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "base/io/Stream.h"
#include "base/win32/Mutex.h"

namespace peru::win32 {

// Unbuffered: every read, write and seek is one system call under the
// stream's own (re-entrant) mutex.
class CDiskIOStream : public CObject,
                      public virtual ISeekableIOStream,
                      public virtual ISeekableInStream,
                      public virtual ISeekableOutStream,
                      public virtual ISeekableStream {
public:
    class IMarker : public virtual IStreamMarker {
    public:
        virtual int64_t getPosition() const = 0;
    };

    // A position only: any disk stream accepts any disk stream's marker.
    class CMarker : public CObject, public virtual IMarker {
    public:
        explicit CMarker(int64_t position) : m_nPosition(position) {}
        void touch() override {}
        int64_t getPosition() const override { return m_nPosition; }

    private:
        int64_t m_nPosition;
    };

    static constexpr int kAccessRead = 1;
    static constexpr int kAccessWrite = 2;

    // share 0 excludes every other disk stream on the file, 1 admits other
    // readers, 2 readers and writers (advisory locks: other programs are not
    // held off). openMode 1 opens an existing file, 2 creates or empties, 3
    // opens or creates.
    CDiskIOStream(const IURI* uri, int share, int openMode, int access, bool deleteOnClose);
    ~CDiskIOStream() override;
    CDiskIOStream(const CDiskIOStream&) = delete;
    CDiskIOStream& operator=(const CDiskIOStream&) = delete;

    // Whether the factory serves this URI: "file" in any case, or no scheme.
    static bool isServed(const IURI* uri);

    int64_t getPosition() override;
    int64_t getSize() override;
    bool isClosed() override;
    void close() override;
    P<IURI> getURI() override;

    void readFully(void* buffer, int count) override;
    int read(void* buffer, int count) override;
    int readSome(void* buffer, int count) override { return read(buffer, count); }
    void skipFully(int count) override;
    int skip(int count) override;
    int skipSome(int count) override { return skip(count); }
    bool isAtEnd() override;

    void writeFully(const void* buffer, int count) override;
    int write(const void* buffer, int count) override;
    void flush() override;

    P<IStreamMarker> mark() override;
    void reset(IStreamMarker* marker) override;

    void seek(int64_t position) override;
    void seekFromEnd(int64_t offset) override;
    void seekRelative(int64_t offset) override;

private:
    void checkOpen() const;
    void seekTo(int64_t offset, int whence);
    void closeFile() noexcept;

    std::atomic<int> m_hFile{-1};
    int m_hLock = -1;  // holds the share claim when m_hFile cannot
    P<IMutex> m_pMutex;
    P<IURI> m_pURI;
    bool m_bDeleteOnClose = false;
    std::string m_sPath;
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
};

// Reads only; owns its stream, which closes with it.
class CDiskInStream : public CObject, public virtual ISeekableInStream, public virtual ISeekableStream {
public:
    CDiskInStream(const IURI* uri, int share);

    int64_t getPosition() override { return m_stream.getPosition(); }
    int64_t getSize() override { return m_stream.getSize(); }
    bool isClosed() override { return m_stream.isClosed(); }
    void close() override { m_stream.close(); }
    P<IURI> getURI() override { return m_stream.getURI(); }
    void readFully(void* buffer, int count) override { m_stream.readFully(buffer, count); }
    int read(void* buffer, int count) override { return m_stream.read(buffer, count); }
    int readSome(void* buffer, int count) override { return m_stream.readSome(buffer, count); }
    void skipFully(int count) override { m_stream.skipFully(count); }
    int skip(int count) override { return m_stream.skip(count); }
    int skipSome(int count) override { return m_stream.skipSome(count); }
    bool isAtEnd() override { return m_stream.isAtEnd(); }
    P<IStreamMarker> mark() override { return m_stream.mark(); }
    void reset(IStreamMarker* marker) override { m_stream.reset(marker); }
    void seek(int64_t position) override { m_stream.seek(position); }
    void seekFromEnd(int64_t offset) override { m_stream.seekFromEnd(offset); }
    void seekRelative(int64_t offset) override { m_stream.seekRelative(offset); }

private:
    CDiskIOStream m_stream;
};

// Writes only; owns its stream, which closes with it.
class CDiskOutStream : public CObject, public virtual ISeekableOutStream, public virtual ISeekableStream {
public:
    CDiskOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose);

    int64_t getPosition() override { return m_stream.getPosition(); }
    int64_t getSize() override { return m_stream.getSize(); }
    bool isClosed() override { return m_stream.isClosed(); }
    void close() override { m_stream.close(); }
    P<IURI> getURI() override { return m_stream.getURI(); }
    void writeFully(const void* buffer, int count) override { m_stream.writeFully(buffer, count); }
    int write(const void* buffer, int count) override { return m_stream.write(buffer, count); }
    void flush() override { m_stream.flush(); }
    P<IStreamMarker> mark() override { return m_stream.mark(); }
    void reset(IStreamMarker* marker) override { m_stream.reset(marker); }
    void seek(int64_t position) override { m_stream.seek(position); }
    void seekFromEnd(int64_t offset) override { m_stream.seekFromEnd(offset); }
    void seekRelative(int64_t offset) override { m_stream.seekRelative(offset); }

private:
    CDiskIOStream m_stream;
};

}  // namespace peru::win32
