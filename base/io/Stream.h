// The byte stream interfaces: a direction-free base, the in, out and in-out
// families, and their resetable and seekable refinements.
#pragma once

#include <cstdint>

#include "base/io/URI.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

// A saved stream position, usable only with streams of the kind that made it.
class IStreamMarker : public virtual IBase {
public:
    virtual void touch() = 0;
};

class IStreamBase : public virtual IBase {
public:
    virtual int64_t getPosition() = 0;
    virtual int64_t getSize() = 0;
    virtual bool isClosed() = 0;
    // A second call does nothing.
    virtual void close() = 0;
    // The stream's own copy of the URI it was opened for.
    virtual P<IURI> getURI() = 0;
};

class IInStream : public virtual IStreamBase {
public:
    // Exactly count bytes or CEndOfStreamError (what was there is consumed).
    virtual void readFully(void* buffer, int count) = 0;
    // Up to count bytes; 0 at the end of the data.
    virtual int read(void* buffer, int count) = 0;
    virtual int readSome(void* buffer, int count) = 0;
    // Moves on by count bytes, past the end if need be.
    virtual void skipFully(int count) = 0;
    // Moves on by count bytes but not past the end; answers the bytes skipped.
    virtual int skip(int count) = 0;
    virtual int skipSome(int count) = 0;
    virtual bool isAtEnd() = 0;
};

class IOutStream : public virtual IStreamBase {
public:
    virtual void writeFully(const void* buffer, int count) = 0;
    virtual int write(const void* buffer, int count) = 0;
    virtual void flush() = 0;
};

// In and out; the output operations repeat those of IOutStream.
class IIOStream : public virtual IInStream {
public:
    virtual void writeFully(const void* buffer, int count) = 0;
    virtual int write(const void* buffer, int count) = 0;
    virtual void flush() = 0;
};

class IResetableStream : public virtual IStreamBase {
public:
    virtual P<IStreamMarker> mark() = 0;
    // A marker of another kind of stream raises CCastError.
    virtual void reset(IStreamMarker* marker) = 0;
};

class IResetableInStream : public virtual IInStream {
public:
    virtual P<IStreamMarker> mark() = 0;
    virtual void reset(IStreamMarker* marker) = 0;
};

class IResetableOutStream : public virtual IOutStream {
public:
    virtual P<IStreamMarker> mark() = 0;
    virtual void reset(IStreamMarker* marker) = 0;
};

class IResetableIOStream : public virtual IIOStream {
public:
    virtual P<IStreamMarker> mark() = 0;
    virtual void reset(IStreamMarker* marker) = 0;
};

class ISeekableStream : public virtual IResetableStream {
public:
    virtual void seek(int64_t position) = 0;
    virtual void seekFromEnd(int64_t offset) = 0;
    virtual void seekRelative(int64_t offset) = 0;
};

class ISeekableInStream : public virtual IResetableInStream {
public:
    virtual void seek(int64_t position) = 0;
    virtual void seekFromEnd(int64_t offset) = 0;
    virtual void seekRelative(int64_t offset) = 0;
};

class ISeekableOutStream : public virtual IResetableOutStream {
public:
    virtual void seek(int64_t position) = 0;
    virtual void seekFromEnd(int64_t offset) = 0;
    virtual void seekRelative(int64_t offset) = 0;
};

class ISeekableIOStream : public virtual IResetableIOStream {
public:
    virtual void seek(int64_t position) = 0;
    virtual void seekFromEnd(int64_t offset) = 0;
    virtual void seekRelative(int64_t offset) = 0;
};

}  // namespace peru
