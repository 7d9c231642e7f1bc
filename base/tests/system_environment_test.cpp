// The system object's environment: operating system, memory, processors,
// user, sub-systems, shell open and the process-wide object.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SystemTestHelpers.h"
#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/win32/SystemObject.h"
#include "base/win32/SystemShell.h"

using namespace peru;
using peru::win32::CSystem;
using peru_test::commandOutput;

namespace {

// gtest builds a new fixture for every test, so each TEST_F works on a system object made for it
// alone. SubSystemsByType relies on this when it expects type x to be unregistered at the start.
class CSystemTest : public ::testing::Test {
protected:
    P<CSystem> m_pSystem = makeObject<CSystem>();
};

// Adds nothing to CObject; tests only need its pointer identity and reference count.
class CThing : public CObject {};

}  // namespace

TEST(SystemEnvironment, OSNameFromOsRelease) {
    struct SCase {
        const char* text;
        const char* expected;
    };
    // PRETTY_NAME wins over NAME and VERSION. Without it the two are joined, as in "Foo 2.0", or
    // NAME stands alone, and with neither the second argument is the result. Quotes of both kinds
    // are stripped and backslash escapes undone.
    const SCase cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=Bare\n", "Bare"},
        {"PRETTY_NAME=\"With \\\"escape\\\"\"\n", "With \"escape\""},
        {"NAME=Foo\nVERSION=\"2.0\"\n", "Foo 2.0"},
        {"NAME=Foo\n", "Foo"},
        {"ID=x\n", "Linux"},
        {"", "Linux"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toStdString(CSystem::osNameFromOsRelease(c.text, "Linux")), c.expected);
    }
}

TEST_F(CSystemTest, OSNameAndVersionOfThisMachine) {
    // The shell sources os-release itself, which gives an expected name that doesn't depend on the
    // parser under test. Without the file the output is empty and the name falls back to "Linux".
    std::string expected = commandOutput(". /etc/os-release 2>/dev/null && echo \"$PRETTY_NAME\"");
    if (expected.empty()) expected = "Linux";
    EXPECT_EQ(toStdString(m_pSystem->getOSName()), expected);

    SOSVersion version;
    m_pSystem->getOSVersion(version);
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // Keeps the text before the first dot, so "6.1.0-18-amd64" gives "6". Without a dot, find
    // returns npos and substr keeps the whole release.
    EXPECT_EQ(std::to_string(version.nMajor), std::string(names.release).substr(0, std::string(names.release).find('.')));
    EXPECT_EQ(toStdString(version.sName), expected);
    EXPECT_FALSE(version.bNT);
}

TEST(SystemEnvironment, KernelReleaseNumbers) {
    struct SCase {
        const char* release;
        uint32_t major, minor, build;
    };
    // Parsing stops at the first character that fits neither a number nor a dot, so the 18 after
    // the dash is not read. Absent numbers become 0. A number too large for 32 bits becomes
    // 0xFFFFFFFF, and the 2 and 3 after it are still read.
    const SCase cases[] = {{"6.1.0-18-amd64", 6, 1, 0}, {"5.15.133.1-microsoft", 5, 15, 133},
                           {"4.19", 4, 19, 0},          {"", 0, 0, 0},
                           {"abc", 0, 0, 0},            {"99999999999.2.3", 0xFFFFFFFFu, 2, 3}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.release);
        // Starting from 7 shows that all three outputs are written, even for an empty release
        // where the results are 0.
        uint32_t major = 7, minor = 7, build = 7;
        CSystem::parseKernelRelease(c.release, major, minor, build);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(build, c.build);
    }
}

TEST_F(CSystemTest, MemoryProcessorsUserAndProcess) {
    SMemoryStatus memory;
    m_pSystem->getMemoryStatus(memory);
    // /proc/meminfo counts in units of 1024 bytes while getMemoryStatus reports bytes, hence the
    // factor below.
    const uint64_t totalKiB = std::stoull(commandOutput("awk '/^MemTotal:/ {print $2}' /proc/meminfo"));
    EXPECT_EQ(memory.nTotalPhysical, totalKiB * 1024);
    EXPECT_GT(memory.nAvailablePhysical, 0u);
    // Available memory changes from moment to moment, so it is checked against bounds, not an
    // exact value.
    EXPECT_LE(memory.nAvailablePhysical, memory.nTotalPhysical);
    EXPECT_LE(memory.nAvailableVirtual, memory.nTotalVirtual);
    struct rlimit limit {};
    // A process with an address space limit may have a total below 4 GiB, so the check needs
    // RLIMIT_AS to be unlimited.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
        // 64-bit counts, not cut to 4 GiB.
        EXPECT_GT(memory.nTotalVirtual, uint64_t(1) << 32);
    }

    EXPECT_EQ(m_pSystem->getProcessorCount(), std::stoi(commandOutput("getconf _NPROCESSORS_ONLN")));
    EXPECT_EQ(toStdString(m_pSystem->getUserName()), commandOutput("id -un"));
    EXPECT_EQ(m_pSystem->getProcessId(), static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(toStdString(m_pSystem->getLineSeparator()), "\n");
}

TEST_F(CSystemTest, SubSystemsByType) {
    // EXPECT_THROW would not give access to the message, so the error is caught by hand. FAIL also
    // leaves the test when nothing is thrown.
    try {
        m_pSystem->getSubSystem(String("x"));
        FAIL() << "no error";
    } catch (const CNoSuchObjectError& e) {
        EXPECT_EQ(toStdString(e.getText()), "No sub system of type x was found.");
    }
    // findSubSystem reports an unknown type with a null result, where getSubSystem throws.
    EXPECT_FALSE(m_pSystem->findSubSystem(String("x")));

    auto a = makeObject<CThing>();
    auto b = makeObject<CThing>();
    auto c = makeObject<CThing>();
    m_pSystem->addSubSystem(String("x"), a.get());
    m_pSystem->addSubSystem(String("x"), b.get());
    m_pSystem->addSubSystem(String("y"), c.get());
    EXPECT_EQ(a->getRefCount(), 2);  // registered objects are held
    // With two objects under x, the one added first is returned. Removing a further down makes b
    // the answer.
    EXPECT_EQ(m_pSystem->getSubSystem(String("x")).get(), static_cast<IBase*>(a.get()));
    EXPECT_EQ(m_pSystem->getSubSystem(String("y")).get(), static_cast<IBase*>(c.get()));
    EXPECT_EQ(m_pSystem->getSubSystems(String("x"))->getCount(), 2);
    EXPECT_EQ(m_pSystem->getSubSystems(String("z"))->getCount(), 0);
    // A null type selects all types, here two of x and one of y. An unknown type gives an empty
    // list.
    EXPECT_EQ(m_pSystem->getSubSystems(String(null))->getCount(), 3);

    EXPECT_TRUE(m_pSystem->removeSubSystem(String("x"), a.get()));
    // Removal needs a registered pair of type and object: a is already gone from x, and b was
    // never under y.
    EXPECT_FALSE(m_pSystem->removeSubSystem(String("x"), a.get()));
    EXPECT_FALSE(m_pSystem->removeSubSystem(String("y"), b.get()));
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(m_pSystem->getSubSystem(String("x")).get(), static_cast<IBase*>(b.get()));
    EXPECT_TRUE(m_pSystem->removeSubSystem(String("x"), b.get()));
    EXPECT_THROW(m_pSystem->getSubSystem(String("x")), CNoSuchObjectError);
}

TEST_F(CSystemTest, ShellOpenBuildsTheCommandAndLaunchesNothingElse) {
    std::vector<std::vector<std::string>> launched;
    // The replacement records argument lists and starts no program. It refers to the local vector,
    // so the old launcher must be put back before the test ends.
    auto old = win32::setShellLauncher([&](const std::vector<std::string>& a) { launched.push_back(a); });
    m_pSystem->shellOpen(newURI(String("file:///tmp/a%20b.txt")).get());
    m_pSystem->shellOpen(newURI(String("https://example.org/x?y=1")).get());
    // An empty URI launches nothing, which is why two launches are expected from three calls.
    m_pSystem->openWithShell(newURI(String("")).get());
    win32::setShellLauncher(old);
    ASSERT_EQ(launched.size(), 2u);
    // A file URI is passed as a decoded path, with %20 turned into a space. Other URIs keep their
    // text, query included.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "/tmp/a b.txt"}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", "https://example.org/x?y=1"}));
    // The "./" prefix keeps xdg-open from reading a name with a leading dash as an option.
    EXPECT_EQ(win32::buildShellOpenArguments("-n"), (std::vector<std::string>{"xdg-open", "./-n"}));
    EXPECT_TRUE(win32::buildShellOpenArguments("").empty());
}

TEST(SystemObject, OneProcessWideObjectWithoutTheWindowsInterface) {
    P<ISystem> first = getSystem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), getSystem().get());
    // tryCast yields null for an interface the object lacks, so the Windows one can be probed
    // without an exception.
    EXPECT_EQ(tryCast<win32::IWin32System>(first), nullptr);
    EXPECT_NE(tryCast<IWorkerManager>(first), nullptr);
    EXPECT_NE(tryCast<win32::CSystem>(first), nullptr);
}
