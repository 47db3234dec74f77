#pragma once
// The real agent's installation on an SSH target of the namespace tests,
// which the agent package's install script starts (mode "agent" of
// SshTestSupport.h): the agent runs as a daemon of its own until the object
// ends.

#include "SshTestSupport.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifndef AGENT_PROGRAM_FILE
#error "AGENT_PROGRAM_FILE must name the agent program (cmake: kv_use_agent_process)"
#endif

namespace sshtest {

// The agent's installation on the target: its program and message file, a
// data directory, the registry file that names both, and the settings an
// installed agent starts from.
struct TargetAgent {
    explicit TargetAgent(const fs::path& dir) : root(dir) {
        const fs::path program(AGENT_PROGRAM_FILE);
        fs::create_directories(root / "install");
        fs::create_directories(root / "data" / "logs");
        fs::copy_file(program.parent_path() / "agent_msg.kvr", root / "install" / "agent_msg.kvr");
        fs::create_symlink(program, root / "install" / "agent");
        CTestSshd::Write(root / "registry.ini",
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Agent]\nPath=" +
                             (root / "install").string() + "\nDataPath=" + (root / "data").string() + "\n",
                         0644);
        CTestSshd::Write(root / "data" / "agent.ini",
                         "[communication]\nssl_enable=false\nevhost_uri=http://127.0.0.1:9\n"
                         "[general]\nlog_level=debug\nregistration_delay=1\n",
                         0644);
    }
    ~TargetAgent() {
        const std::string pid = CTestSshd::Read((root / "agent.pid").string());
        if (pid.empty()) return;
        const pid_t agent = static_cast<pid_t>(std::stol(pid));
        kill(agent, SIGTERM);
        for (int i = 0; i < 300 && kill(agent, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(agent, SIGKILL);
    }
    // Sourced by the install script: the options go into agent.ini, then the
    // agent runs as a daemon of its own.
    std::string StartScript() const {
        const std::string agent = (root / "install" / "agent").string();
        const std::string out = (root / "agent.out").string();
        return "export ORLANI_REGISTRY=" + (root / "registry.ini").string() + "\n" + agent + " \"$@\" >>" + out +
               " 2>&1\nsetsid " + agent + " </dev/null >>" + out + " 2>&1 &\necho $! >" +
               (root / "agent.pid").string() + "\n";
    }
    std::string Diagnostics() const {
        return CTestSshd::Read((root / "agent.out").string()) + "\n" +
               CTestSshd::Read((root / "data" / "logs" / "agent.log").string());
    }
    fs::path root;
};

}  // namespace sshtest
