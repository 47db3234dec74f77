#pragma once
// The report manager's tests: a program directory with the real reporting
// library, the report layout and the archive library; a reports directory;
// a server configuration that names the one real evhost of the test program
// (started once, on first use); the server's message table; a fixed clock;
// the server's scheduler on a clock the test sets (reading the same time as
// the generations), scanning every 5 ms.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include "SchedulerTestSupport.h"

#include "nodes/tests/NodeTestSupport.h"
#include "scheduler/CReportManager.h"
#include "scheduler/CScheduler.h"
#include "scheduler/ReportEnvironment.h"
#include "service/SOAPServerConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace reporttest {

namespace fs = std::filesystem;
using nodetest::MessageIdOf;
using nodetest::ReadFile;
using nodetest::WriteFile;

// 2023-11-14 22:13:20 UTC.
inline constexpr int64_t kNow = 1700000000;

// The program's event manager, stopped when the test program ends (the test
// framework tears its environments down after the last test).
class EvhostEnvironment : public ::testing::Environment {
public:
    void TearDown() override { process.Stop(); }
    CEvhostTestProcess process;
};

inline CEvhostTestProcess& Evhost() {
    static EvhostEnvironment* environment = [] {
        auto* created = new EvhostEnvironment();
        created->process.Start();
        ::testing::AddGlobalTestEnvironment(created);
        return created;
    }();
    return environment->process;
}

inline std::string FixturePath(const std::string& name) {
    return std::string(KV_REPORT_FIXTURES) + "/libreportfix_" + name + ".so";
}

class ReportSetup {
public:
    explicit ReportSetup(const std::string& evhostEndpoint = "") {
        nodetest::UseServerMessages();
        fs::create_directories(programDir());
        fs::create_directories(reportsDir());
        for (const char* name : {"libReporting.so", "ReportTemplate.html", "ReportTemplate.zip", "libKvPack.so"})
            fs::create_symlink(fs::path(KV_BUILD_BIN) / name, programDir() / name);
        config = std::make_unique<SOAPServerConfig>(Utf8ToWide((root / "vek.conf").string()), false);
        SetEvhost(evhostEndpoint);
        environment.programDirectory = Utf8ToWide(programDir().string());
        environment.reportsDirectory = Utf8ToWide(reportsDir().string());
        environment.config = config.get();
        environment.clock = [] { return kNow; };
    }
    // The generations' clock follows the scheduler's.
    void FollowSchedulerClock() {
        environment.clock = [this] { return clock.Now(); };
    }

    void SetEvhost(const std::string& endpoint) { config->manual_set(L"soap", L"evhost_uri", Utf8ToWide(endpoint)); }
    // A manager with its libraries and templates loaded (the templates on
    // this setup's scheduler, which outlives every manager of the test).
    std::unique_ptr<CReportManager> Manager() {
        auto manager = std::make_unique<CReportManager>(environment);
        manager->LoadReportLibraries();
        manager->LoadTemplates(scheduler);
        return manager;
    }

    fs::path programDir() const { return root / "program"; }
    fs::path reportsDir() const { return root / "Reports"; }

    nodetest::TempDir root;
    std::unique_ptr<SOAPServerConfig> config;
    ReportEnvironment environment;
    schedtest::FakeClock clock{kNow};
    CScheduler scheduler{&clock, 5};
};

}  // namespace reporttest
