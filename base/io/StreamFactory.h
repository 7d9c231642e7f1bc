// Stream factories turn a URI into a stream; the stream manager is the
// process-wide list of factories, asked in turn.
#pragma once

#include "base/io/Stream.h"
#include "base/io/URI.h"

namespace peru {

// share: 0 nobody else, 1 others may read, 2 others may read and write.
// openMode: 1 existing file, 2 create or empty, 3 open or create.
// Each try-operation answers null for a URI the factory does not serve; its
// partner raises CFileNotFoundError for the URI instead.
class IStreamFactory : public virtual IBase {
public:
    virtual P<IInStream> tryCreateInStream(const IURI* uri, int share) = 0;
    virtual P<IInStream> createInStream(const IURI* uri, int share) = 0;
    virtual P<IResetableInStream> tryCreateResetableInStream(const IURI* uri, int share) = 0;
    virtual P<IResetableInStream> createResetableInStream(const IURI* uri, int share) = 0;
    virtual P<ISeekableInStream> tryCreateSeekableInStream(const IURI* uri, int share) = 0;
    virtual P<ISeekableInStream> createSeekableInStream(const IURI* uri, int share) = 0;
    virtual P<IOutStream> tryCreateOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) = 0;
    virtual P<IOutStream> createOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) = 0;
    virtual P<IResetableOutStream> tryCreateResetableOutStream(const IURI* uri, int share, int openMode,
                                                               bool deleteOnClose) = 0;
    virtual P<IResetableOutStream> createResetableOutStream(const IURI* uri, int share, int openMode,
                                                            bool deleteOnClose) = 0;
    virtual P<ISeekableOutStream> tryCreateSeekableOutStream(const IURI* uri, int share, int openMode,
                                                             bool deleteOnClose) = 0;
    virtual P<ISeekableOutStream> createSeekableOutStream(const IURI* uri, int share, int openMode,
                                                          bool deleteOnClose) = 0;
    virtual P<IIOStream> tryCreateIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) = 0;
    virtual P<IIOStream> createIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) = 0;
    virtual P<IResetableIOStream> tryCreateResetableIOStream(const IURI* uri, int share, int openMode,
                                                             bool deleteOnClose) = 0;
    virtual P<IResetableIOStream> createResetableIOStream(const IURI* uri, int share, int openMode,
                                                          bool deleteOnClose) = 0;
    virtual P<ISeekableIOStream> tryCreateSeekableIOStream(const IURI* uri, int share, int openMode,
                                                           bool deleteOnClose) = 0;
    virtual P<ISeekableIOStream> createSeekableIOStream(const IURI* uri, int share, int openMode,
                                                        bool deleteOnClose) = 0;
};

class IStreamManager : public virtual IStreamFactory {
public:
    // Appends the factory (a reference is taken; no duplicate check).
    virtual void registerFactory(IStreamFactory* factory) = 0;
    // Removes the first entry that is this factory, if any.
    virtual void unregisterFactory(IStreamFactory* factory) = 0;
};

// Answers each raising operation through its try-operation, so that a
// factory implements only the nine try-operations.
class CStreamFactoryBase : public CObject, public virtual IStreamFactory {
public:
    P<IInStream> createInStream(const IURI* uri, int share) override;
    P<IResetableInStream> createResetableInStream(const IURI* uri, int share) override;
    P<ISeekableInStream> createSeekableInStream(const IURI* uri, int share) override;
    P<IOutStream> createOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) override;
    P<IResetableOutStream> createResetableOutStream(const IURI* uri, int share, int openMode,
                                                    bool deleteOnClose) override;
    P<ISeekableOutStream> createSeekableOutStream(const IURI* uri, int share, int openMode,
                                                  bool deleteOnClose) override;
    P<IIOStream> createIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) override;
    P<IResetableIOStream> createResetableIOStream(const IURI* uri, int share, int openMode,
                                                  bool deleteOnClose) override;
    P<ISeekableIOStream> createSeekableIOStream(const IURI* uri, int share, int openMode,
                                                bool deleteOnClose) override;
};

}  // namespace peru
