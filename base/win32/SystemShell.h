// Opening a file or an address with the desktop's default program
// (xdg-open). The launcher can be replaced, so tests never start anything.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace peru::win32 {

using ShellLauncher = std::function<void(const std::vector<std::string>& arguments)>;

// The command line that opens the target (a path or an address, UTF-8);
// empty when there is nothing to open.
std::vector<std::string> buildShellOpenArguments(const std::string& target);

// Starts the command without waiting for it; failures are ignored.
void launchDetached(const std::vector<std::string>& arguments);

// Replaces the launcher (null restores launchDetached); answers the old one.
ShellLauncher setShellLauncher(ShellLauncher launcher);
void runShellLauncher(const std::vector<std::string>& arguments);

}  // namespace peru::win32
