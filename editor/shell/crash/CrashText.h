// The crash log's text: built in a fixed buffer and handed to a file
// descriptor whenever the buffer is full. It allocates nothing and calls only
// write(2), so it can be used inside a signal handler; it formats its numbers
// itself for the same reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace med {

class CCrashText {
public:
    // With fd < 0 the text is only collected, and what does not fit into the
    // buffer is dropped.
    CCrashText(char* buffer, size_t capacity, int fd);
    CCrashText(const CCrashText&) = delete;
    CCrashText& operator=(const CCrashText&) = delete;

    void text(const char* text);
    void text(const char* text, size_t length);
    void character(char c);
    // printf's "%0*lx": lower-case digits, at least minDigits of them.
    void hex(uint64_t value, int minDigits);
    // printf's "%d".
    void decimal(int64_t value);
    // printf's "%*s": right-aligned in width columns, never cut.
    void rightAligned(const char* text, int width);
    // printf's "%e": six decimals, correctly rounded, "inf" and "nan".
    void scientific(double value);

    // Hands the buffered bytes to the descriptor.
    void flush();
    // A write to the descriptor failed (or the collected text was cut).
    bool hasFailed() const { return m_bFailed; }
    // The collected text (fd < 0).
    const char* data() const { return m_pBuffer; }
    size_t size() const { return m_nUsed; }

private:
    char* m_pBuffer;
    size_t m_nCapacity;
    size_t m_nUsed = 0;
    int m_fd;
    bool m_bFailed = false;
};

// The length of a zero-terminated text.
size_t crashTextLength(const char* text);

}  // namespace med
