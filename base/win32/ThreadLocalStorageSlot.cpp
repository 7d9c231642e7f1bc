/*
 * Wraps one pthreads key for the lifetime of the object. Deleting the key calls no thread-end
 * callback, so whatever the threads still stored must be freed by the storage's user.
 */
#include "base/win32/ThreadLocalStorageSlot.h"

#include "base/object/Error.h"

namespace peru {
namespace win32 {

CSimpleThreadLocalStorage::CSimpleThreadLocalStorage(void (*onThreadEnd)(void*)) {
    if (::pthread_key_create(&m_nIndex, onThreadEnd) != 0) {
        throw CError(String("No thread-local storage slot is left."), String(null));
    }
}

CSimpleThreadLocalStorage::~CSimpleThreadLocalStorage() { ::pthread_key_delete(m_nIndex); }

void CSimpleThreadLocalStorage::setValue(void* value) { ::pthread_setspecific(m_nIndex, value); }

void* CSimpleThreadLocalStorage::getValue() { return ::pthread_getspecific(m_nIndex); }

}  // namespace win32
}  // namespace peru
