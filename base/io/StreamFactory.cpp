/*
 * Gives every raising create operation one shared meaning: call the matching try operation, which
 * the concrete factory supplies through a virtual call, and turn a null answer into
 * CFileNotFoundError for the same URI. The arguments go through unchanged and nothing is stored,
 * so what is served, and which errors arise inside a try operation, is up to the factory. A caller
 * of a create operation never gets a null stream.
 */
#include "base/io/StreamFactory.h"

#include "base/object/Error.h"

namespace peru {

namespace {
// T is deduced from the try operation's result, so each interface keeps its own stream type and no
// cast is needed.
template <class T>
P<T> orNotFound(P<T> stream, const IURI* uri) {
    // Only a null answer is translated here; an exception thrown by the try operation reaches the
    // caller as it is.
    if (!stream) throw CFileNotFoundError(uri);
    return stream;
}
}  // namespace

P<IInStream> CStreamFactoryBase::createInStream(const IURI* uri, int share) {
    return orNotFound(tryCreateInStream(uri, share), uri);
}

P<IResetableInStream> CStreamFactoryBase::createResetableInStream(const IURI* uri, int share) {
    return orNotFound(tryCreateResetableInStream(uri, share), uri);
}

P<ISeekableInStream> CStreamFactoryBase::createSeekableInStream(const IURI* uri, int share) {
    return orNotFound(tryCreateSeekableInStream(uri, share), uri);
}

P<IOutStream> CStreamFactoryBase::createOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    return orNotFound(tryCreateOutStream(uri, share, openMode, deleteOnClose), uri);
}

P<IResetableOutStream> CStreamFactoryBase::createResetableOutStream(const IURI* uri, int share, int openMode,
                                                                    bool deleteOnClose) {
    return orNotFound(tryCreateResetableOutStream(uri, share, openMode, deleteOnClose), uri);
}

P<ISeekableOutStream> CStreamFactoryBase::createSeekableOutStream(const IURI* uri, int share, int openMode,
                                                                  bool deleteOnClose) {
    return orNotFound(tryCreateSeekableOutStream(uri, share, openMode, deleteOnClose), uri);
}

P<IIOStream> CStreamFactoryBase::createIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    return orNotFound(tryCreateIOStream(uri, share, openMode, deleteOnClose), uri);
}

P<IResetableIOStream> CStreamFactoryBase::createResetableIOStream(const IURI* uri, int share, int openMode,
                                                                  bool deleteOnClose) {
    return orNotFound(tryCreateResetableIOStream(uri, share, openMode, deleteOnClose), uri);
}

P<ISeekableIOStream> CStreamFactoryBase::createSeekableIOStream(const IURI* uri, int share, int openMode,
                                                                bool deleteOnClose) {
    return orNotFound(tryCreateSeekableIOStream(uri, share, openMode, deleteOnClose), uri);
}

}  // namespace peru
