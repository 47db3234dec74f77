#pragma once
// Doubles of the scheduler's tests: a clock the test sets, an object that
// counts its runs and can be held inside a run, and a scheduler that records
// the order in which it starts objects.

#include "scheduler/CIntervalObjectBase.h"
#include "scheduler/CScheduler.h"
#include "scheduler/ISchedulerClock.h"

#include "CTestTempDir.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "nodes/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace schedtest {

class FakeClock : public ISchedulerClock {
public:
    explicit FakeClock(int64_t now = 1000000, int32_t zone = 0) : m_now(now), m_zone(zone) {}
    int64_t Now() override { return m_now.load(); }
    int32_t Timezone() override { return m_zone.load(); }
    void Set(int64_t now) { m_now = now; }
    void Advance(int64_t seconds) { m_now += seconds; }
    void SetZone(int32_t zone) { m_zone = zone; }

private:
    std::atomic<int64_t> m_now;
    std::atomic<int32_t> m_zone;
};

// Waits (polling, bounded) until the condition holds.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// A gate that runs wait at until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
};

// An interval object that counts its runs; with a gate, each run waits at it.
class CountingObject : public CIntervalObjectBase {
public:
    CountingObject(std::string name, uint32_t interval, ISchedulerClock* clock, Gate* gate = nullptr,
                   bool immediate = false)
        : CIntervalObjectBase(interval, clock), m_name(std::move(name)), m_gate(gate), m_immediate(immediate) {}

    void Execute() override {
        m_inside = true;
        if (m_gate) m_gate->Pass();
        m_inside = false;
        ++m_runs;
    }
    bool IsImmediate() const override { return m_immediate; }

    const std::string& Name() const { return m_name; }
    int Runs() const { return m_runs.load(); }
    bool Inside() const { return m_inside.load(); }

private:
    std::string m_name;
    Gate* m_gate;
    bool m_immediate;
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_inside{false};
};

class RecordingScheduler : public CScheduler {
public:
    RecordingScheduler(ISchedulerClock* clock, int scanMs) : CScheduler(clock, scanMs) {}
    ~RecordingScheduler() override { Stop(-1); }

    std::vector<std::string> Started() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }

protected:
    void StartObject(CScheduledObjectBase& object) override {
        if (auto* counting = dynamic_cast<CountingObject*>(&object)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_started.push_back(counting->Name());
        }
        CScheduler::StartObject(object);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_started;
};


// The server's own message table, as the node tree's tests load it.
using nodetest::UseServerMessages;

// The process-wide logger writing into a file of a temporary directory
// while the object lives.
class CapturedLog {
public:
    CapturedLog() : m_path(m_dir / "log.txt") {
        m_logger.initlog(Utf8ToWide(m_path.string()),
                         CKvLoggerConfiguration(KvLogTrace, CKvLoggerConfiguration::kDefaultFormat));
        CKvLogger::setInstance(&m_logger);
    }
    ~CapturedLog() { CKvLogger::setInstance(nullptr); }
    std::string Text() const {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    CKvLogger& Logger() { return m_logger; }

private:
    CTestTempDir m_dir{"schedlog"};
    std::filesystem::path m_path;
    CKvLogger m_logger;
};

}  // namespace schedtest
