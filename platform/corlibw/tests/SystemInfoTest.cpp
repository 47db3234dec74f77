/*
 * Checks the operating system text and code that GetOSVersion returns, first against os-release
 * style files written into a temporary directory, then against the machine running the test. Both
 * tests take the kernel half of the text from KernelPart, which asks uname afresh, so the expected
 * values hold on whichever host runs them.
 */
#include "CTestTempDir.h"
#include "corlibw/StringConv.h"
#include "corlibw/SystemInfo.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string KernelPart() {
    struct utsname un {};
    ::uname(&un);
    return std::string(", ") + un.sysname + " " + un.release + " " + un.machine;
}

}  // namespace

TEST(SystemInfoTest, DescribesTheDistributionFromOsRelease) {
    CTestTempDir dir{"corlibw-os"};
    struct Case {
        const char* name;
        const char* content;  // null: no file
        const char* distribution;
    };
    // The rows fix the order of choice: PRETTY_NAME first, then NAME with VERSION, then NAME
    // alone, then plain "Linux". An empty PRETTY_NAME counts as absent, so that row falls through
    // to "Arch".
    const Case cases[] = {
        {"pretty", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"name-version", "# comment\nNAME=Fedora\nVERSION='39 (Server Edition)'\n", "Fedora 39 (Server Edition)"},
        {"name-only", "NAME=\"Alpine Linux\"\n", "Alpine Linux"},
        {"escapes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$5\"\n", "Say \"hi\" \\ $5"},
        {"empty-pretty", "PRETTY_NAME=\"\"\nNAME=Arch\n", "Arch"},
        {"crlf-unquoted", "PRETTY_NAME=Plain Name\r\n", "Plain Name"},
        {"nothing-useful", "ID=debian\nbroken line\n", "Linux"},
        {"missing", nullptr, "Linux"},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        if (c.content) std::ofstream(path) << c.content;
        std::wstring text;
        GetOSVersion(text, Utf8ToWide(path.string()));
        EXPECT_EQ(WideToUtf8(text), c.distribution + KernelPart()) << c.name;
    }
}

TEST(SystemInfoTest, CodeNamesThisMachinesFamily) {
    struct utsname un {};
    ASSERT_EQ(::uname(&un), 0);
    const std::string machine = un.machine;
    uint32_t expected = kOsCodeAllUnix;
    if (machine == "x86_64" || machine == "i686" || machine == "i386") expected = kOsCodeLinuxGlibc22I386;
    // Searching backwards from position 0 can match only at the start, so "s390" and "s390x" both
    // take this code, while a machine such as aarch64 keeps the general Unix one.
    if (machine.rfind("s390", 0) == 0) expected = kOsCodeLinuxGlibc22S390;

    std::wstring text;
    EXPECT_EQ(GetOSVersion(text), expected);
    EXPECT_NE(WideToUtf8(text).find(KernelPart()), std::string::npos) << WideToUtf8(text);
    EXPECT_FALSE(WideToUtf8(text).starts_with(","));
}
