#pragma once
// Records the computer-information jobs that are queued (which computers are
// asked for, with what), in place of the registered computer jobs for the
// life of the object.

#include "jobs/CComputerJobs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

struct InfoJob {
    uint32_t context;
    uint32_t mode;
    uint32_t entryId;
    std::wstring netName;
    bool direct;
};

// Records the information jobs the manager queues (the real ones are not
// needed to see which computers it asks for).
class RecordingJobs : public CComputerJobs {
public:
    RecordingJobs() : m_previous(GetComputerJobs()) { SetComputerJobs(this); }
    ~RecordingJobs() override { SetComputerJobs(m_previous); }

    bool QueueComputerInfoJob(CJobExecutor*, uint32_t jobContext, uint32_t mode, uint32_t nodeId,
                              const std::wstring& netName, bool direct, const std::wstring& text1,
                              const std::wstring& text2) override {
        EXPECT_TRUE(text1.empty());
        EXPECT_TRUE(text2.empty());
        std::lock_guard<std::mutex> lock(m_mutex);
        jobs.push_back({jobContext, mode, nodeId, netName, direct});
        return true;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        jobs.clear();
    }
    std::vector<InfoJob> Jobs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return jobs;
    }
    std::vector<InfoJob> jobs;

private:
    std::mutex m_mutex;
    IComputerJobs* m_previous;
};
