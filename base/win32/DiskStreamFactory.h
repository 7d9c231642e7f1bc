// The stream factory for "file" URIs and URIs without scheme.
#pragma once

#include "base/io/StreamFactory.h"

namespace peru::win32 {

// Creates disk streams by direction (in, out or both) and by capability (plain, resetable or
// seekable). A method returns null for a null URI or a foreign scheme, and throws when a served
// URI cannot be opened.
class CDiskStreamFactory : public CStreamFactoryBase {
public:
    // An input stream takes no openMode: the file must exist already.
    P<IInStream> tryCreateInStream(const IURI* uri, int share) override;
    P<IResetableInStream> tryCreateResetableInStream(const IURI* uri, int share) override;
    P<ISeekableInStream> tryCreateSeekableInStream(const IURI* uri, int share) override;
    // With deleteOnClose the file is removed when the stream closes, unless its name leads to a
    // different file by then.
    P<IOutStream> tryCreateOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) override;
    P<IResetableOutStream> tryCreateResetableOutStream(const IURI* uri, int share, int openMode,
                                                       bool deleteOnClose) override;
    P<ISeekableOutStream> tryCreateSeekableOutStream(const IURI* uri, int share, int openMode,
                                                     bool deleteOnClose) override;
    P<IIOStream> tryCreateIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) override;
    P<IResetableIOStream> tryCreateResetableIOStream(const IURI* uri, int share, int openMode,
                                                     bool deleteOnClose) override;
    P<ISeekableIOStream> tryCreateSeekableIOStream(const IURI* uri, int share, int openMode,
                                                   bool deleteOnClose) override;
};

}  // namespace peru::win32
