#pragma once
// An installation of the event manager for a test that runs the real evhost
// program: a data directory with the database settings (a SQLite file in the
// directory unless the test names another database) and an evhost.conf that
// makes the daemon listen on 127.0.0.1 at a free port and log at debug level,
// and the registry file that names its directories (ORLANI_REGISTRY of the
// programs the test runs). How the daemon is started is the test's; this
// class chooses its port, waits until it serves and stops whatever daemon
// serves the data directory.

#include "KvLoopback.h"
#include "KvPidFile.h"

#include "EvhostDb/CEvhostDbSettings.h"
#include "corlibw/AppRunning.h"
#include "corlibw/BasicXmlConfig.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

class CEvhostTestInstance {
public:
    static constexpr auto COME_UP_LIMIT = std::chrono::seconds(30);
    static constexpr auto STOP_LIMIT = std::chrono::seconds(60);

    // dataDir is made (with its parents); registry is the file that
    // WriteRegistry writes. connectionString: the event database; empty for
    // the embedded one in the data directory.
    CEvhostTestInstance(std::string dataDir, std::string registry, const std::wstring& connectionString = L"")
        : m_dir(std::move(dataDir)), m_registry(std::move(registry)) {
        std::filesystem::create_directories(m_dir);
        CEvhostDbSettings(Utf8ToWide(m_dir + "/EvhostDb.ini"))
            .SetConnectionString(connectionString.empty()
                                     ? CEvhostDbSettings::GetEmbeddedConnectionString(Utf8ToWide(m_dir))
                                     : connectionString);
        Set(L"communication", L"ip", L"127.0.0.1");
        Set(L"general", L"log_level", L"debug");
    }

    CEvhostTestInstance(const CEvhostTestInstance&) = delete;
    CEvhostTestInstance& operator=(const CEvhostTestInstance&) = delete;

    // The event manager's registry key: its install directory (where its
    // message file lies; left out when empty) and its data directory.
    static std::string RegistryKey(const std::string& install, const std::string& data) {
        std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\n";
        if (!install.empty()) key += "Path=" + install + "\n";
        return key + "DataPath=" + data + "\n";
    }
    // Writes the registry file: otherKeys (whole sections) and the event
    // manager's key with this data directory.
    void WriteRegistry(const std::string& install = "", const std::string& otherKeys = "") const {
        std::ofstream(m_registry) << otherKeys << RegistryKey(install, m_dir);
    }

    // A key of evhost.conf, read by the next start of the daemon.
    void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) const {
        BasicXmlConfig config(Utf8ToWide(ConfigPath()), true);
        config.manual_set(section, key, value);
        config.saveToFile();
    }

    // The port the daemon is to listen on: chosen, or a free one when 0.
    void ChoosePort(int chosen = 0) {
        m_port = chosen ? chosen : kvtest::FreeLoopbackPort();
        if (m_port == 0) throw std::runtime_error("no free loopback port could be bound");
        Set(L"evhost.communication", L"port", std::to_wstring(m_port));
    }

    int Port() const { return m_port; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& DataDir() const { return m_dir; }
    const std::string& Registry() const { return m_registry; }
    std::string ConfigPath() const { return m_dir + "/evhost.conf"; }
    // The service frame's pid file: the unit name of the service in the data
    // directory.
    std::string PidFilePath() const { return m_dir + "/orlani-vek-center-event-manager.pid"; }
    std::wstring PidFile() const { return Utf8ToWide(PidFilePath()); }

    // The pid of the daemon that holds the pid file now; 0 when none runs.
    pid_t RunningPid() const { return AppRunning::isRunning(PidFile()) ? AppRunning::runningPid(PidFile()) : 0; }
    bool Runs() const { return AppRunning::isRunning(PidFile()); }
    // Whether something accepts connections on the chosen port.
    bool Accepts() const { return kvtest::LoopbackAccepts(m_port); }

    // The daemon's log file as text.
    std::string ReadLog() const { return kvtest::ReadTextFile(m_dir + "/logs/evhost.log"); }
    // Whether the daemon logged that another process held its port.
    bool PortWasTaken() const {
        return ReadLog().find("Cannot listen on 127.0.0.1 port " + std::to_string(m_port)) != std::string::npos;
    }

    // Waits until a daemon holds the pid file and accepts on the port; false
    // when none runs or it does not come up in time.
    bool WaitUntilServing() const {
        const auto deadline = std::chrono::steady_clock::now() + COME_UP_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Runs()) {
                // The daemon may not have taken its pid file yet; give it a
                // moment before taking "not running" for an answer.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!Runs()) return false;
            }
            if (Accepts()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits until no daemon holds the pid file; false when one still does
    // after the stop limit.
    bool WaitUntilEnds() const {
        const auto deadline = std::chrono::steady_clock::now() + STOP_LIMIT;
        while (Runs()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Runs start (a start of the daemon in some way, giving its exit code)
    // until the daemon serves. Another process may take the chosen port
    // between the choice and the daemon's bind: the start is then repeated on
    // another port. Fails when a start gives another exit code than 0 or the
    // daemon does not come up for another reason (the caller adds the logs
    // that tell why).
    ::testing::AssertionResult StartUntilServing(const std::function<int()>& start) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int code = start();
            if (code != 0) return ::testing::AssertionFailure() << "the start gave exit code " << code;
            if (WaitUntilServing()) return ::testing::AssertionSuccess();
            if (!PortWasTaken()) break;
            ChoosePort();
        }
        return ::testing::AssertionFailure() << "evhost did not come up";
    }

    // Stops the daemon that serves the data directory, if any.
    void Stop() const { kvtest::StopByPidFile(PidFile(), STOP_LIMIT); }

private:
    std::string m_dir;
    std::string m_registry;
    int m_port = 0;
};
