/*
 * Presents an ordered list of factories as a single factory. Each try operation hands askFactories
 * a lambda that repeats the call on one factory, and the first non-null stream is the answer; the
 * create operations inherited from CStreamFactoryBase come back to these try operations and raise
 * when no factory answers. The mutex guards the list, which registration changes and each request
 * copies. The process-wide instance starts with the disk factory, so factories registered later
 * are asked only when it answers null.
 */
#include "base/io/StreamManager.h"

#include <vector>

#include "base/object/Singleton.h"
#include "base/win32/DiskStreamFactory.h"
#include "base/win32/Factories.h"

namespace peru {

CStreamManager::CStreamManager()
    : m_pMutex(createMutex()), m_factories(makeObject<TCleaningSimpleArray<P<IStreamFactory>>>(10)) {}

CStreamManager::~CStreamManager() = default;

void CStreamManager::registerFactory(IStreamFactory* factory) {
    // Null is kept out of the list, since askFactories hands each entry on without testing it.
    if (!factory) return;
    CMutexLock lock(m_pMutex);
    m_factories->m_array.append(P<IStreamFactory>(factory));
}

void CStreamManager::unregisterFactory(IStreamFactory* factory) {
    // A request already under way works on its own copy of the list, so a factory removed here may
    // still be asked by it.
    CMutexLock lock(m_pMutex);
    if (m_factories->m_array.remove(P<IStreamFactory>(factory))) m_factories->clearSlots(1);
}

template <class T, class Ask>
P<T> CStreamManager::askFactories(Ask ask) {
    // The factories are asked over a copy of the list, outside the lock: a factory may
    // register or unregister while it is asked, and one that raises an error may build a
    // singleton (the localizer), whose creator may open streams in turn.
    std::vector<P<IStreamFactory>> factories;
    {
        // The copied entries hold references of their own, which keeps each factory alive until
        // the loop is done even if another thread unregisters it meanwhile.
        CMutexLock lock(m_pMutex);
        const auto& list = m_factories->m_array;
        factories.assign(list.m_pItems, list.m_pItems + list.m_nCount);
    }
    for (const P<IStreamFactory>& factory : factories) {
        // An exception from a factory ends the search; the factories after it are not asked.
        if (P<T> stream = ask(factory.get())) return stream;
    }
    // Also the answer for an empty list; the create operations turn it into CFileNotFoundError.
    return nullptr;
}

// Capturing by reference is enough because askFactories runs the lambda only before it returns.
P<IInStream> CStreamManager::tryCreateInStream(const IURI* uri, int share) {
    return askFactories<IInStream>([&](IStreamFactory* f) { return f->tryCreateInStream(uri, share); });
}

P<IResetableInStream> CStreamManager::tryCreateResetableInStream(const IURI* uri, int share) {
    return askFactories<IResetableInStream>(
        [&](IStreamFactory* f) { return f->tryCreateResetableInStream(uri, share); });
}

P<ISeekableInStream> CStreamManager::tryCreateSeekableInStream(const IURI* uri, int share) {
    return askFactories<ISeekableInStream>(
        [&](IStreamFactory* f) { return f->tryCreateSeekableInStream(uri, share); });
}

P<IOutStream> CStreamManager::tryCreateOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    return askFactories<IOutStream>(
        [&](IStreamFactory* f) { return f->tryCreateOutStream(uri, share, openMode, deleteOnClose); });
}

P<IResetableOutStream> CStreamManager::tryCreateResetableOutStream(const IURI* uri, int share, int openMode,
                                                                   bool deleteOnClose) {
    return askFactories<IResetableOutStream>(
        [&](IStreamFactory* f) { return f->tryCreateResetableOutStream(uri, share, openMode, deleteOnClose); });
}

P<ISeekableOutStream> CStreamManager::tryCreateSeekableOutStream(const IURI* uri, int share, int openMode,
                                                                 bool deleteOnClose) {
    return askFactories<ISeekableOutStream>(
        [&](IStreamFactory* f) { return f->tryCreateSeekableOutStream(uri, share, openMode, deleteOnClose); });
}

P<IIOStream> CStreamManager::tryCreateIOStream(const IURI* uri, int share, int openMode, bool deleteOnClose) {
    return askFactories<IIOStream>(
        [&](IStreamFactory* f) { return f->tryCreateIOStream(uri, share, openMode, deleteOnClose); });
}

P<IResetableIOStream> CStreamManager::tryCreateResetableIOStream(const IURI* uri, int share, int openMode,
                                                                 bool deleteOnClose) {
    return askFactories<IResetableIOStream>(
        [&](IStreamFactory* f) { return f->tryCreateResetableIOStream(uri, share, openMode, deleteOnClose); });
}

P<ISeekableIOStream> CStreamManager::tryCreateSeekableIOStream(const IURI* uri, int share, int openMode,
                                                               bool deleteOnClose) {
    return askFactories<ISeekableIOStream>(
        [&](IStreamFactory* f) { return f->tryCreateSeekableIOStream(uri, share, openMode, deleteOnClose); });
}

namespace {
P<IStreamManager> createStreamManager() {
    P<IStreamManager> manager = makeObject<CStreamManager>();
    P<IStreamFactory> disk = makeObject<win32::CDiskStreamFactory>();
    // Registered before the manager is handed out, so no caller meets it with an empty list; the
    // list's reference outlives the local one.
    manager->registerFactory(disk.get());
    return manager;
}
}  // namespace

IStreamManager* getStreamManager() { return TSingleton<IStreamManager, &createStreamManager>::get(); }

P<IInStream> openInStream(const IURI* uri, int share) { return getStreamManager()->createInStream(uri, share); }

}  // namespace peru
