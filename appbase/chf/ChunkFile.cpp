/*
 * Reads and writes files whose 16-byte header, a type and a length, is followed by chunks, each a
 * 12-byte header of id and size in front of its data. Windows of type CChunkStream turn their own
 * positions into offsets in one shared stream, and CChunkIterator steps over the headers and opens
 * further windows on the current chunk. A write past a window's end opens space in the stream,
 * then reports the absolute offset and count to the holder. A changed size stays in memory until
 * the last release of its window writes it into the header. Each window holds a reference to its
 * holder and its stream, so neither goes away before it.
 */
#include "appbase/chf/ChunkFile.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/io/StreamManager.h"
#include "base/io/URIPath.h"

namespace chf {

namespace {

int64_t readInt64(const uint8_t* p) {
    uint64_t v = 0;
    // Starts at p[7], the highest byte, and shifts it up as lower ones follow: bytes 2, 1 and six
    // zeros give 1 * 256 + 2 = 258.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

uint32_t readUInt32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; left as a promoted int, a p[3] of 128 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void putInt64(uint8_t* p, int64_t value) {
    // Goes through unsigned so that the right shifts bring in zeros and a negative value keeps its
    // bit pattern.
    uint64_t v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

void putUInt32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

}  // namespace

// ---- CBaseStream

uint8_t* CBaseStream::moveBuffer() {
    // Allocated on the first move and kept for the life of the stream. The contents are whatever
    // the last move left there.
    if (!m_moveBuffer) m_moveBuffer = std::make_unique<uint8_t[]>(kMoveBlock);
    return m_moveBuffer.get();
}

// Opens count zero bytes at the position by growing the stream and moving the tail up. With size
// 100, position 40 and count 10, bytes 40 to 99 move to 50 to 109 and 40 to 49 become zeros. The
// position ends where it was, at the start of the new space.
void CBaseStream::insertSpace(int64_t count) {
    if (count == 0) return;
    if (count < 0) throw std::invalid_argument("negative space to insert");
    const int64_t position = getPosition();
    const int64_t oldSize = getSize();
    if (position < 0 || position > oldSize) throw std::out_of_range("insertion outside the stream");
    // Growing comes before any move, so a stream that refuses to grow throws while its old bytes
    // are still in place, and the moves below write inside the stream.
    extend(oldSize + count);
    uint8_t* buffer = moveBuffer();
    // Last block first, so that nothing is overwritten before it moved.
    for (int64_t end = oldSize; end > position;) {
        // Blocks are cut from the end. A tail of 200000 bytes moves as three blocks of 65536 and a
        // last one of 3392, the one nearest the insertion.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kMoveBlock, end - position));
        const int64_t from = end - n;
        setPosition(from);
        read(buffer, n);
        setPosition(from + count);
        write(buffer, n);
        end = from;
    }
    // The new bytes read as zeros rather than as stale copies.
    std::memset(buffer, 0, kMoveBlock);
    // The buffer is cleared once and written as often as needed, since count may be larger than
    // one block.
    for (int64_t done = 0; done < count;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kMoveBlock, count - done));
        setPosition(position + done);
        write(buffer, n);
        done += n;
    }
    setPosition(position);
}

void CBaseStream::removeSpace(int64_t count) {
    if (count == 0) return;
    if (count < 0) throw std::invalid_argument("negative space to remove");
    // Moving first and failing to shrink after would leave the file corrupt.
    if (!canTruncate()) throw CUnsupportedError("this stream cannot shrink");
    const int64_t position = getPosition();
    const int64_t size = getSize();
    // Comparing with size - position avoids a sum that could overflow, and it also refuses a
    // position past the end, where the difference is negative.
    if (position < 0 || count > size - position) throw std::out_of_range("removal outside the stream");
    uint8_t* buffer = moveBuffer();
    // Runs forward, the reverse of insertSpace, because the bytes move down: each block lands on
    // bytes already read. With size 100, position 20 and count 30, bytes 50 to 99 move to 20 to 69
    // and the stream is cut to 70.
    for (int64_t from = position + count; from < size;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kMoveBlock, size - from));
        setPosition(from);
        read(buffer, n);
        setPosition(from - count);
        write(buffer, n);
        from += n;
    }
    truncate(size - count);
    setPosition(position);
}

// ---- CPeruFileStream

CPeruFileStream::CPeruFileStream(const peru::String& path, int mode) {
    peru::P<peru::IURI> uri = peru::pathToURI(path);
    peru::IStreamManager* manager = peru::getStreamManager();
    // Mode 1 fills only m_pIn and the other modes only m_pInOut. The methods below tell by m_pIn
    // which one to use, and a null m_pInOut marks the file as read-only.
    if (mode == 1) m_pIn = manager->createSeekableInStream(uri.get(), 1);
    else m_pInOut = manager->createSeekableIOStream(uri.get(), 0, mode, false);
}

int64_t CPeruFileStream::getPosition() { return m_pIn ? m_pIn->getPosition() : m_pInOut->getPosition(); }

int64_t CPeruFileStream::getSize() { return m_pIn ? m_pIn->getSize() : m_pInOut->getSize(); }

int64_t CPeruFileStream::setPosition(int64_t position) {
    if (m_pIn) m_pIn->seek(position);
    else m_pInOut->seek(position);
    return position;
}

int32_t CPeruFileStream::write(const void* buffer, int32_t count) {
    if (!m_pInOut) throw CUnsupportedError("the file is open for reading only");
    m_pInOut->writeFully(buffer, count);
    return count;
}

void CPeruFileStream::read(void* buffer, int32_t count) {
    if (m_pIn) m_pIn->readFully(buffer, count);
    else m_pInOut->readFully(buffer, count);
}

// removeSpace asks canTruncate first and gets false, so it gives up before it would come here.
void CPeruFileStream::truncate(int64_t) { throw CUnsupportedError("a file stream cannot shrink"); }

// Grows the file by writing zeros from its present end in pieces of up to 4096 bytes, then puts
// the position back.
void CPeruFileStream::extend(int64_t newSize) {
    if (!m_pInOut) throw CUnsupportedError("the file is open for reading only");
    const int64_t position = getPosition();
    static const uint8_t zeros[4096] = {};
    for (int64_t size = getSize(); size < newSize;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(sizeof zeros, newSize - size));
        m_pInOut->seek(size);
        m_pInOut->writeFully(zeros, n);
        size += n;
    }
    // Checked before insertSpace starts moving data into the new area. A newSize below the present
    // size skips the loop and also ends here.
    if (getSize() != newSize) throw CUnsupportedError("the file did not grow to the size asked");
    m_pInOut->seek(position);
}

// ---- CMemoryStream

int32_t CMemoryStream::write(const void* buffer, int32_t count) {
    if (count < 0 || m_nPosition < 0) throw std::out_of_range("bad write");
    const size_t end = static_cast<size_t>(m_nPosition) + static_cast<size_t>(count);
    // A position past the end is allowed and the gap fills with zeros: with 10 bytes, position 12
    // and count 3, the size becomes 15 and bytes 10 and 11 are zero.
    if (end > m_bytes.size()) m_bytes.resize(end, 0);
    if (count > 0) std::memcpy(m_bytes.data() + m_nPosition, buffer, static_cast<size_t>(count));
    m_nPosition = static_cast<int64_t>(end);
    return count;
}

void CMemoryStream::read(void* buffer, int32_t count) {
    // All or nothing: a read that does not fit copies no bytes and leaves the position alone. With
    // the position past the end even a count of 0 throws, as the difference is negative.
    if (count < 0 || m_nPosition < 0 || count > getSize() - m_nPosition)
        throw CDamagedError("read past the end of the data");
    if (count > 0) std::memcpy(buffer, m_bytes.data() + m_nPosition, static_cast<size_t>(count));
    m_nPosition += count;
}

// ---- CChunkStream

CChunkStream::CChunkStream(IChunkHolder* holder, IStream* stream, int64_t start, int64_t size)
    : m_pHolder(holder), m_pStream(stream), m_nStart(start), m_nSize(size), m_nFlushedSize(size) {
    // The references keep holder and stream alive while this window is open. The window's own
    // count starts at 1, which belongs to whoever created it.
    if (m_pHolder) m_pHolder->addRef();
    m_pStream->addRef();
}

void CChunkStream::release() {
    if (--m_nRefs > 0) return;
    // An error while writing the size is kept until the references are given back and the object
    // is deleted, then thrown again. The local survives the delete, while members must not be
    // touched after it.
    std::exception_ptr failure;
    try {
        flushSize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_pHolder) {
        // The holder must unlink this window before losing the reference, since that release may
        // delete the holder. It also makes a holder write its own size after its children have
        // written theirs.
        m_pHolder->childClosed(this);
        m_pHolder->release();
    }
    m_pStream->release();
    delete this;
    if (failure) std::rethrow_exception(failure);
}

void CChunkStream::flushSize() {
    if (m_nSize == m_nFlushedSize || m_bDetached) return;
    uint8_t bytes[8];
    putInt64(bytes, m_nSize);
    // The size is the last 8 bytes of the header, directly before the data. This holds for the
    // 12-byte chunk header and the 16-byte file header alike, so CChunkFile needs no version of
    // its own.
    m_pStream->setPosition(m_nStart - 8);
    m_pStream->write(bytes, 8);
    m_nFlushedSize = m_nSize;
}

int32_t CChunkStream::write(const void* buffer, int32_t count) {
    if (count < 0) throw std::invalid_argument("negative write");
    if (m_nPosition < 0) throw std::out_of_range("write before the chunk");
    if (m_nPosition + count > m_nSize) {
        // Only the part past the end is inserted; the rest overwrites. With size 10, position 8
        // and count 5, grow is 3. A position beyond the end makes grow cover the gap too.
        const int64_t grow = m_nPosition + count - m_nSize;
        const int64_t at = m_nStart + m_nSize;
        m_pStream->setPosition(at);
        // Space is inserted rather than written over, because the bytes after this window belong
        // to the next chunk. If the stream refuses, the exception leaves m_nSize as it was and the
        // holder hears nothing.
        m_pStream->insertSpace(grow);
        m_nSize += grow;
        if (m_pHolder) m_pHolder->spaceInserted(this, at, grow);
    }
    // Set again because insertSpace left the stream at the old end, and because other windows move
    // the same stream's position.
    m_pStream->setPosition(m_nStart + m_nPosition);
    const int32_t written = m_pStream->write(buffer, count);
    m_nPosition += count;
    return written;
}

void CChunkStream::read(void* buffer, int32_t count) {
    if (count < 0) throw std::invalid_argument("negative read");
    const int64_t available = std::max<int64_t>(0, m_nSize - std::max<int64_t>(0, m_nPosition));
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, available));
    if (n > 0) {
        m_pStream->setPosition(m_nStart + m_nPosition);
        m_pStream->read(buffer, n);
    }
    // The bytes that did fit are already in the buffer: with size 10, position 7 and count 5,
    // three are delivered before the throw.
    if (n < count) {
        m_nPosition = m_nSize;
        throw CDamagedError("read past the end of a chunk");
    }
    m_nPosition += n;
}

void CChunkStream::insertSpace(int64_t count) {
    const int64_t at = m_nStart + m_nPosition;
    m_pStream->setPosition(at);
    m_pStream->insertSpace(count);
    CChunkStream::spaceInserted(this, at, count);
    if (m_pHolder) m_pHolder->spaceInserted(this, at, count);
}

void CChunkStream::removeSpace(int64_t count) {
    const int64_t at = m_nStart + m_nPosition;
    m_pStream->setPosition(at);
    m_pStream->removeSpace(count);
    CChunkStream::spaceRemoved(this, at, count);
    if (m_pHolder) m_pHolder->spaceRemoved(this, at, count);
}

void CChunkStream::spaceInserted(IStream*, int64_t position, int64_t count) {
    // Both edges count as inside, so an empty chunk can grow and data can be appended. For start
    // 112 and size 20, offset 111 shifts the window, 112 to 132 enlarge it and 133 changes
    // nothing. The next chunk's data starts at 144 or later, after its header, so it shifts
    // instead.
    if (position < m_nStart) m_nStart += count;
    else if (position <= m_nStart + m_nSize) m_nSize += count;
}

void CChunkStream::spaceRemoved(IStream*, int64_t position, int64_t count) {
    const int64_t end = m_nStart + m_nSize;
    const int64_t removedEnd = position + count;
    if (position < m_nStart) {
        // Tested first because an empty window can meet this test and the next: with start 100 and
        // size 0, a removal ending at 100 also took bytes of the size field. The detached mark
        // stops flushSize from writing there.
        if (removedEnd >= end) {
            m_bDetached = true;
            m_nStart = position;
            m_nSize = 0;
        } else if (removedEnd <= m_nStart) {
            m_nStart -= count;
        } else {
            m_nSize -= removedEnd - m_nStart;
            m_nStart = position;
        }
    } else if (position <= end) {
        // Only the part inside the window counts: with start 100 and size 50, removing 30 at 140
        // takes 10 off and leaves 40.
        m_nSize -= std::min(count, end - position);
    }
}

// ---- CChunkIterator

CChunkIterator::CChunkIterator(IChunkHolder* holder, IStream* stream, int64_t start, int64_t size)
    : CChunkStream(holder, stream, start, size) {}

void CChunkIterator::forgetCurrent() {
    m_bHasCurrent = false;
    m_nCurrentId = 0;
    m_nCurrentSize = 0;
    m_nCurrentPosition = 0;
}

void CChunkIterator::reset() {
    m_nPosition = 0;
    m_nNextPosition = 0;
    forgetCurrent();
}

bool CChunkIterator::next() {
    // Worked out at the time of the call, so a current chunk that has grown since is stepped over
    // at its new size. A chunk at 0 with 20 bytes of data leads to 32.
    const int64_t candidate = m_bHasCurrent ? m_nCurrentPosition + 12 + m_nCurrentSize : m_nNextPosition;
    m_nPosition = candidate;
    if (candidate < 0 || m_nSize - candidate < 12) {
        forgetCurrent();
        // The place is remembered, so further calls return false again, or go on from here if the
        // window has grown by then.
        m_nNextPosition = candidate;
        return false;
    }
    uint8_t header[12];
    read(header, 12);
    int64_t size = readInt64(header + 4);
    const int64_t dataStart = m_nStart + candidate + 12;
    // An open window may have changed its size without writing it to the header yet, so its size
    // in memory wins over the one just read.
    for (CChunkStream* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (child->m_nStart == dataStart) {
            size = child->m_nSize;
            break;
        }
    }
    // A negative size would make the next step land here again forever; a
    // size past the end would hand out bytes of whatever follows.
    if (size < 0 || size > m_nSize - candidate - 12) {
        forgetCurrent();
        // Parks the walk at the end, so that the next call returns false instead of meeting the
        // same header again.
        m_nNextPosition = m_nSize;
        throw CDamagedError("a chunk's size does not fit its container");
    }
    m_nCurrentId = readUInt32(header);
    m_nCurrentSize = size;
    m_nCurrentPosition = candidate;
    m_bHasCurrent = true;
    return true;
}

void CChunkIterator::linkChild(CChunkStream* child) {
    // The new child goes to the front and the list holds no references; childClosed takes the
    // child out before it is deleted.
    child->m_pNextSibling = m_pFirstChild;
    if (m_pFirstChild) m_pFirstChild->m_pPrevSibling = child;
    m_pFirstChild = child;
}

CChunkStream* CChunkIterator::openData() {
    if (!m_bHasCurrent) throw std::logic_error("no current chunk");
    auto* child = new CChunkStream(this, m_pStream, m_nStart + m_nCurrentPosition + 12, m_nCurrentSize);
    linkChild(child);
    return child;
}

CChunkIterator* CChunkIterator::openChildren() {
    if (!m_bHasCurrent) throw std::logic_error("no current chunk");
    auto* child = new CChunkIterator(this, m_pStream, m_nStart + m_nCurrentPosition + 12, m_nCurrentSize);
    linkChild(child);
    return child;
}

void CChunkIterator::appendChunk(uint32_t id) {
    uint8_t header[12];
    putUInt32(header, id);
    putInt64(header + 4, 0);
    // Kept aside because the write below raises m_nSize by 12.
    const int64_t at = m_nSize;
    m_nPosition = at;
    write(header, 12);
    m_nCurrentId = id;
    // The size on disk is 0 too. It gets its real value when a window from openData or
    // openChildren has been written to and released.
    m_nCurrentSize = 0;
    m_nCurrentPosition = at;
    m_bHasCurrent = true;
}

void CChunkIterator::childClosed(CChunkStream* child) {
    if (child->m_pPrevSibling) child->m_pPrevSibling->m_pNextSibling = child->m_pNextSibling;
    else if (m_pFirstChild == child) m_pFirstChild = child->m_pNextSibling;
    if (child->m_pNextSibling) child->m_pNextSibling->m_pPrevSibling = child->m_pPrevSibling;
    child->m_pNextSibling = child->m_pPrevSibling = nullptr;
}

void CChunkIterator::spaceInserted(IStream* source, int64_t position, int64_t count) {
    if (m_bHasCurrent) {
        // Uses m_nStart from before the insertion, the layout that position refers to, so this
        // comes ahead of the update of the window itself.
        const int64_t header = m_nStart + m_nCurrentPosition;
        if (position < header) {
            if (position >= m_nStart) m_nCurrentPosition += count;
        } else if (position >= header + 12 && position <= header + 12 + m_nCurrentSize) {
            m_nCurrentSize += count;
        }
    }
    if (source != this) CChunkStream::spaceInserted(source, position, count);
    for (CChunkStream* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (child != source) child->spaceInserted(this, position, count);
    }
    if (source != this && m_pHolder) m_pHolder->spaceInserted(this, position, count);
}

void CChunkIterator::spaceRemoved(IStream* source, int64_t position, int64_t count) {
    if (m_bHasCurrent) {
        const int64_t header = m_nStart + m_nCurrentPosition;
        if (position + count <= header) {
            if (position >= m_nStart) m_nCurrentPosition -= count;
        } else if (position >= header + 12 && position <= header + 12 + m_nCurrentSize) {
            // Clipped to the chunk's data: with the header at 100 and size 20, the data ends at
            // 132, so removing 30 at 120 takes 12 off and leaves 8.
            m_nCurrentSize -= std::min(count, header + 12 + m_nCurrentSize - position);
        }
    }
    if (source != this) CChunkStream::spaceRemoved(source, position, count);
    for (CChunkStream* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (child != source) child->spaceRemoved(this, position, count);
    }
    if (source != this && m_pHolder) m_pHolder->spaceRemoved(this, position, count);
}

// ---- CChunkFile

CChunkFile::CChunkFile(IStream* stream, int64_t start, int64_t size, const char* type)
    : CChunkIterator(nullptr, stream, start, size) {
    std::strncpy(m_type, type, 8);
    // strncpy writes no terminator when the type has 8 characters or more.
    m_type[8] = 0;
}

CChunkFile* CChunkFile::open(IStream* stream) {
    uint8_t header[16];
    stream->read(header, 16);
    const int64_t start = stream->getPosition();
    const int64_t length = readInt64(header + 8);
    // The subtraction cannot overflow as start + length could with a huge length from a damaged
    // file.
    if (length < 0 || length > stream->getSize() - start)
        throw CDamagedError("the chunk area's length does not fit the file");
    char type[9] = {};
    std::memcpy(type, header, 8);
    return new CChunkFile(stream, start, length, type);
}

CChunkFile* CChunkFile::create(IStream* stream, const char* type) {
    // The zeros give a length of 0, which grows through flushSize when the file object is
    // released.
    uint8_t header[16] = {};
    std::strncpy(reinterpret_cast<char*>(header), type, 8);
    stream->setPosition(0);
    stream->write(header, 16);
    stream->setPosition(0);
    return open(stream);
}

CChunkFile* openChunkFile(const peru::String& path) {
    // The chunk file takes its own reference, so this one can end with the function; if open
    // throws, it is the last one and the stream is deleted.
    TRef<CPeruFileStream> stream(new CPeruFileStream(path, 1));
    return CChunkFile::open(stream.get());
}

CChunkFile* createChunkFile(const peru::String& path, const char* type) {
    TRef<CPeruFileStream> stream(new CPeruFileStream(path, 2));
    return CChunkFile::create(stream.get(), type);
}

}  // namespace chf
