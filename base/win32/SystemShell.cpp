/*
 * Builds the command line that opens a target on the desktop and runs it through a replaceable
 * launcher. The launcher sits in one process-wide slot behind a mutex; while the slot is empty,
 * commands go to launchDetached, which spawns the process and leaves waiting for it to a
 * background thread.
 */
#include "base/win32/SystemShell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace peru::win32 {

namespace {

std::mutex& launcherGuard() {
    static std::mutex guard;
    return guard;
}

ShellLauncher& launcherSlot() {
    static ShellLauncher launcher;
    return launcher;
}

}  // namespace

std::vector<std::string> buildShellOpenArguments(const std::string& target) {
    if (target.empty()) return {};
    // A relative name that looks like an option stays a name.
    if (target[0] == '-') return {"xdg-open", "./" + target};
    return {"xdg-open", target};
}

void launchDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return;
    std::vector<char*> argv;
    // The pointers borrow from arguments, which must stay unchanged until the spawn call returns.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    // Reaped in the background so that no zombie stays behind.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
}

ShellLauncher setShellLauncher(ShellLauncher launcher) {
    std::lock_guard<std::mutex> lock(launcherGuard());
    ShellLauncher old = std::move(launcherSlot());
    launcherSlot() = std::move(launcher);
    return old;
}

void runShellLauncher(const std::vector<std::string>& arguments) {
    // Copied under the lock but called outside it, so a launcher may itself call setShellLauncher
    // without deadlock.
    ShellLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(launcherGuard());
        launcher = launcherSlot();
    }
    if (launcher) launcher(arguments);
    else launchDetached(arguments);
}

}  // namespace peru::win32
