// Runs a piece of work in a child process of its own, so that a decoder that crashes or
// never ends fails the one case that met it instead of the whole test program. The work
// answers a text, which the parent gets back; a child still running after the bound is
// killed and counts as hung.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace imaging_test {

struct SChildRun {
    bool hung = false;
    bool crashed = false;  // a signal, or an exit other than the work's own
    std::string answer;
};

inline SChildRun runInChild(const std::function<std::string()>& work, int boundSeconds = 120) {
    SChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        run.crashed = true;
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const std::string answer = work();
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        run.crashed = true;
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.hung = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.answer.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    if (run.hung) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.crashed = !run.hung && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

}  // namespace imaging_test
