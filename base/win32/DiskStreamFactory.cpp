/*
 * Offers disk streams under the in, out and two-way interfaces, with three helpers doing the work.
 * A method passes its arguments to openIn, openOut or openIO and returns the result as the
 * interface asked for, so the plain, resetable and seekable variants of a direction yield the same
 * concrete class. Null means the URI is not served; failures of a served one arrive as exceptions
 * from the stream's constructor.
 */
#include "base/win32/DiskStreamFactory.h"

#include "base/win32/DiskStream.h"

namespace peru::win32 {

namespace {

// Bits 1 and 2 together make 3, which the constructor maps to O_RDWR.
constexpr int kReadWrite = CDiskIOStream::kAccessRead | CDiskIOStream::kAccessWrite;

P<CDiskInStream> openIn(const IURI* uri, int share) {
    // Tested before construction, because the constructor would answer the same case with
    // CFileNotFoundError.
    if (!CDiskIOStream::isServed(uri)) return nullptr;
    return makeObject<CDiskInStream>(uri, share);
}

P<CDiskOutStream> openOut(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    if (!CDiskIOStream::isServed(uri)) return nullptr;
    // openMode and share go on unchecked; the constructor throws for values outside 1 to 3 and 0
    // to 2.
    return makeObject<CDiskOutStream>(uri, share, openMode, deleteOnClose);
}

// Needs no wrapper, since CDiskIOStream itself implements both directions.
P<CDiskIOStream> openIO(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    if (!CDiskIOStream::isServed(uri)) return nullptr;
    return makeObject<CDiskIOStream>(uri, share, openMode, kReadWrite, deleteOnClose);
}

}  // namespace

P<IInStream> CDiskStreamFactory::tryCreateInStream(const IURI* uri, int share) { return openIn(uri, share); }

P<IResetableInStream> CDiskStreamFactory::tryCreateResetableInStream(const IURI* uri, int share) {
    return openIn(uri, share);
}

P<ISeekableInStream> CDiskStreamFactory::tryCreateSeekableInStream(const IURI* uri, int share) {
    return openIn(uri, share);
}

P<IOutStream> CDiskStreamFactory::tryCreateOutStream(const IURI* uri, int share, int openMode,
                                                     bool deleteOnClose) {
    return openOut(uri, share, openMode, deleteOnClose);
}

P<IResetableOutStream> CDiskStreamFactory::tryCreateResetableOutStream(const IURI* uri, int share, int openMode,
                                                                       bool deleteOnClose) {
    return openOut(uri, share, openMode, deleteOnClose);
}

P<ISeekableOutStream> CDiskStreamFactory::tryCreateSeekableOutStream(const IURI* uri, int share, int openMode,
                                                                     bool deleteOnClose) {
    return openOut(uri, share, openMode, deleteOnClose);
}

P<IIOStream> CDiskStreamFactory::tryCreateIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    return openIO(uri, share, openMode, deleteOnClose);
}

P<IResetableIOStream> CDiskStreamFactory::tryCreateResetableIOStream(const IURI* uri, int share, int openMode,
                                                                     bool deleteOnClose) {
    return openIO(uri, share, openMode, deleteOnClose);
}

P<ISeekableIOStream> CDiskStreamFactory::tryCreateSeekableIOStream(const IURI* uri, int share, int openMode,
                                                                   bool deleteOnClose) {
    return openIO(uri, share, openMode, deleteOnClose);
}

}  // namespace peru::win32
