// A private Xvfb server for a test program or fixture.
//
// Display numbers are not left to Xvfb's own search from :0: when test programs start and stop
// servers side by side, a new server can take the number of one that is still shutting down,
// and its clients then reach the dying server. Each process starts from a number derived from
// its pid instead, so numbers are not reused while an old server may still be around.
// The server never resets: by default Xvfb resets when its last client leaves, and a client
// that connects during the reset is refused. It offers no GLX: nothing here draws through
// it, and loading the software renderer for it is half of the server's start, paid by
// every test case.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vltest {

class CXvfbServer {
public:
    CXvfbServer() = default;
    ~CXvfbServer() { stop(); }
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    static bool available() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

    // Starts a server with one screen of the given geometry ("1280x1024x24"); false when
    // none could be started. display() is then ":N".
    bool start(const char* screen) {
        stop();
        const int first = 1000 + static_cast<int>(::getpid() % 40000);
        for (int number = first; number < first + 32; ++number) {
            if (tryNumber(number, screen)) return true;
        }
        return false;
    }

    void stop() {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            int status;
            ::waitpid(m_server, &status, 0);
        }
        m_server = -1;
        m_sDisplay.clear();
    }

    const std::string& display() const { return m_sDisplay; }
    pid_t pid() const { return m_server; }

private:
    bool tryNumber(int number, const char* screen) {
        int readyPipe[2];
        if (::pipe2(readyPipe, O_CLOEXEC) != 0) return false;
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(readyPipe[0]);
            ::close(readyPipe[1]);
            return false;
        }
        if (child == 0) {
            // The server goes with the test program however that ends: a crash, or an exit
            // straight from a sanitizer's report, runs no destructor.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::close(readyPipe[0]);
            // The write end must survive exec: Xvfb reports the number on it once it listens.
            const int fd = ::fcntl(readyPipe[1], F_DUPFD, 3);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            const std::string name = ":" + std::to_string(number);
            const std::string fdText = std::to_string(fd);
            ::execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-displayfd", fdText.c_str(), "-screen", "0", screen,
                    "-nolisten", "tcp", "-noreset", "-extension", "GLX", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(readyPipe[1]);
        std::string reported;
        char c;
        while (::read(readyPipe[0], &c, 1) == 1 && c != '\n') reported.push_back(c);
        ::close(readyPipe[0]);
        if (reported == std::to_string(number)) {
            m_server = child;
            m_sDisplay = ":" + reported;
            return true;
        }
        // That number is taken (or the server failed): it has exited or is about to.
        ::kill(child, SIGTERM);
        int status;
        ::waitpid(child, &status, 0);
        return false;
    }

    pid_t m_server = -1;
    std::string m_sDisplay;
};

}  // namespace vltest
