// A program of the editor's start-up run as a child process with a home of the
// test's own: its standard error and its log, read once it has ended.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "appbase/tests/TestSupport.h"
#include "editor/shell/tests/MainWindowClose.h"

namespace vltest {

struct SStartupRun {
    int exitCode = -1;
    std::string err, log;
    size_t line(const std::string& text) const { return ("\n" + err).find("\n" + text + "\n"); }
    bool has(const std::string& text) const { return line(text) != std::string::npos; }
    size_t count(const std::string& start) const {
        size_t n = 0;
        for (size_t at = ("\n" + err).find("\n" + start); at != std::string::npos;
             at = ("\n" + err).find("\n" + start, at + 1))
            ++n;
        return n;
    }
};

// Runs the program with the home below root (tmp, config, run) and the variables
// given on top; a program still running after a minute is killed and fails the test.
inline SStartupRun runStartupProgram(const std::string& executable, const std::filesystem::path& root,
                                     const std::map<std::string, std::string>& extra) {
    std::filesystem::create_directories(root / "tmp");
    std::filesystem::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    const std::string errFile = root / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        std::map<std::string, std::string> env = {{"TMPDIR", root / "tmp"},
                                                  {"XDG_CONFIG_HOME", root / "config"},
                                                  {"XDG_RUNTIME_DIR", root / "run"},
                                                  {"VISTALUME_INET_JOURNAL", root / "journal"},
                                                  {"VISTALUME_TRACE", "1"},
                                                  {"GDK_BACKEND", "x11"},
                                                  {"NO_AT_BRIDGE", "1"}};
        for (const auto& [name, value] : extra) env[name] = value;
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    SStartupRun run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    auto nextClose = std::chrono::steady_clock::now();
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // A shown main window is closed as the user closes it, after the
        // first project's question and wizard.
        if (std::chrono::steady_clock::now() >= nextClose &&
            readFile(errFile).find("show the mainframe") != std::string::npos) {
            askProgramToClose(CXvfbEnvironment::display());
            nextClose = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program hangs";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readFile(errFile);
    run.log = readFile(root / ("tmp/brl_tmp-" + std::to_string(::getuid()) + "/med.log"));
    return run;
}

}  // namespace vltest
