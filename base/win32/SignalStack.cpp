#include "base/win32/SignalStack.h"

#include <sys/mman.h>
#include <unistd.h>

namespace peru::win32 {

namespace {

size_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

size_t CAlternateSignalStack::getSize() {
    // Room for the kernel's signal frame (large with AVX-512 state) and a
    // handler that keeps its big buffers out of its frame.
    long frame = ::sysconf(_SC_SIGSTKSZ);
    if (frame < MINSIGSTKSZ) frame = MINSIGSTKSZ;
    const size_t page = pageSize();
    const size_t wanted = 64 * 1024 + static_cast<size_t>(frame);
    return (wanted + page - 1) / page * page;
}

CAlternateSignalStack::CAlternateSignalStack() {
    const size_t page = pageSize();
    const size_t size = getSize();
    // One page below the stack stays inaccessible: a handler that overflows
    // it faults instead of writing over other memory.
    void* mapping = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    if (::mprotect(mapping, page, PROT_NONE) != 0) {
        ::munmap(mapping, size + page);
        return;
    }
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = size;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, &m_previous) != 0) {
        ::munmap(mapping, size + page);
        return;
    }
    m_pMapping = mapping;
    m_nMapping = size + page;
    m_bInstalled = true;
}

CAlternateSignalStack::~CAlternateSignalStack() {
    if (!m_bInstalled) return;
    stack_t current{};
    // Only while ours is still the thread's stack: whoever replaced it may
    // hold ours as the one to put back, so it then stays mapped.
    if (::sigaltstack(nullptr, &current) == 0 &&
        current.ss_sp == static_cast<char*>(m_pMapping) + pageSize()) {
        if ((m_previous.ss_flags & SS_DISABLE) != 0) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        } else {
            ::sigaltstack(&m_previous, nullptr);
        }
        ::munmap(m_pMapping, m_nMapping);
    }
}

}  // namespace peru::win32
