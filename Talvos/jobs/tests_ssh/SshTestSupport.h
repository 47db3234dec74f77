#pragma once
// What the SSH test programs share: the node log that keeps its lines, the
// target's users, and the agent package whose install script records what
// it got (and, in mode "agent", starts the real agent with it).

#include "CTestSshd.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sshtest {

namespace fs = std::filesystem;

inline const std::string kPassword = "Pw with blank 7!";
inline const std::wstring kGuid = L"{5B1F7A2E-0C11-4D2B-9E0A-3C5D6E7F8091}";

// The node log of one computer: the lines it was given.
class RecordingLog : public CKvLogger {
public:
    using CKvLogger::log;
    void log(int level, const std::wstring& text, const char*, int) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_lines.push_back(std::to_wstring(level) + L" " + text);
    }
    std::vector<std::wstring> Lines() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lines;
    }
    std::wstring Text() const {
        std::wstring all;
        for (const auto& line : Lines()) all += line + L"\n";
        return all;
    }
    // The message ids of the lines, in order.
    std::vector<long> Ids() const {
        std::vector<long> ids;
        for (const auto& line : Lines()) {
            const size_t open = line.find(L";[");
            if (open != std::wstring::npos) ids.push_back(std::wcstol(line.c_str() + open + 2, nullptr, 10));
        }
        return ids;
    }
    bool Has(long id) const {
        for (long i : Ids())
            if (i == id) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
};

inline long MessageIdOf(const Exception& e) {
    const std::wstring& text = e.text();
    const size_t open = text.find(L";[");
    return open == std::wstring::npos ? -1 : std::wcstol(text.c_str() + open + 2, nullptr, 10);
}


// The target's users: "kvinst" with sudo, "Root" without, and "kvmac" with
// sudo and a uname on its PATH that says what a Mac says.
inline void AddTestUsers(CTestSshd& sshd, const fs::path& scratch) {
    fs::create_directories(scratch / "fakebin");
    CTestSshd::Write(scratch / "fakebin" / "uname", "#!/bin/sh\necho Darwin\n", 0755);
    sshd.AddUser({"kvinst", kPassword, 2101, true, ""});
    sshd.AddUser({"Root", kPassword, 2102, false, ""});
    sshd.AddUser({"kvmac", kPassword, 2103, true, (scratch / "fakebin").string()});
}

// The files the install script reads: the password to look for, the mode,
// and the directory it records into.
inline void PrepareScratch(const fs::path& scratch) {
    fs::permissions(scratch, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(scratch / "record");
    fs::permissions(scratch / "record", fs::perms::all);
    CTestSshd::Write(scratch / "secret", kPassword + "\n", 0644);
    CTestSshd::Write(scratch / "mode", "record", 0644);
}

// agent/install records who runs it and its arguments, looks for the
// password in every process's argument vector, and then does what the
// mode file says: "stderr" complains, "hang" never ends, "agent" sources
// start-agent.sh of the scratch directory (with the script's arguments).
inline void MakeAgentPackage(const fs::path& scratch, const fs::path& data, const std::string& section,
                             const std::string& label) {
    const fs::path build = scratch / ("pkg-" + label);
    fs::create_directories(build / "agent" / "vekpkg");
    CTestSshd::Write(build / "agent" / "vekpkg" / "setup.inf", "[Setup]\n", 0644);
    const std::string root = scratch.string();
    CTestSshd::Write(build / "agent" / "install",
                     "#!/bin/sh\n"
                     "out=" +
                         root +
                         "/record/out\n"
                         "{ echo \"label=" +
                         label +
                         "\"; echo \"uid=$(id -u)\"; echo \"sudo_user=${SUDO_USER:-}\";\n"
                         "  echo \"script=$0\";\n"
                         "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                         "  if grep -a -l -F -f " +
                         root +
                         "/secret /proc/[0-9]*/cmdline >/dev/null 2>&1;\n"
                         "  then echo leak=yes; else echo leak=no; fi; } > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n"
                         "case \"$(cat " +
                         root +
                         "/mode)\" in\n"
                         "  stderr) echo 'install: disk full' >&2 ;;\n"
                         "  hang) sleep 300 ;;\n"
                         "  agent) . " +
                         root +
                         "/start-agent.sh ;;\n"
                         "esac\n"
                         "exit 0\n",
                     0755);
    fs::create_directories(data / "agent" / section);
    if (!CTestSshd::Run("tar -C '" + build.string() + "' -czf '" + (data / "agent" / section / "agent.tgz").string() +
                        "' agent"))
        throw std::runtime_error("tar failed");
}

}  // namespace sshtest
