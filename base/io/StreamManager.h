// The stream manager: the process-wide, ordered list of stream factories.
#pragma once

#include "base/container/SimpleArray.h"
#include "base/io/StreamFactory.h"
#include "base/win32/Mutex.h"

namespace peru {

// Asks its factories in registration order; the first stream wins. The lock
// is held across the factory calls (it is re-entrant).
class CStreamManager : public CStreamFactoryBase, public virtual IStreamManager {
public:
    CStreamManager();
    ~CStreamManager() override;

    void registerFactory(IStreamFactory* factory) override;
    void unregisterFactory(IStreamFactory* factory) override;

    P<IInStream> tryCreateInStream(const IURI* uri, int share) override;
    P<IResetableInStream> tryCreateResetableInStream(const IURI* uri, int share) override;
    P<ISeekableInStream> tryCreateSeekableInStream(const IURI* uri, int share) override;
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

private:
    template <class T, class Ask>
    P<T> askFactories(Ask ask);

    P<IMutex> m_pMutex;
    P<TCleaningSimpleArray<P<IStreamFactory>>> m_factories;
};

// The process-wide manager, born with the disk stream factory registered.
IStreamManager* getStreamManager();
P<IInStream> openInStream(const IURI* uri, int share);

}  // namespace peru
