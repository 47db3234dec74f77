#pragma once
// The job groups a console session runs, as "KvConfig.ini" gives them: one
// executor for each group before the first unused one (ThreadCount -1), and
// the group of each job kind.
//
// A setting no executor could work with is corrected, each with a warning
// naming "KvConfig.ini" and the key: a value that is no whole number takes
// the key's default; a used group with ThreadCount 0 or below -1 gets one
// worker, one above kMaxThreadCount gets that many; a job kind mapped to a
// group that is not made runs in group 0; when no group at all is used,
// group 0 is made with one worker.

#include <cstdint>
#include <string>
#include <vector>

class CKvConfiguration;

struct JobGroupPlan {
    static constexpr int32_t kMaxThreadCount = 1000;

    struct Group {
        int32_t threadCount = 0;
        bool dynamic = false;
    };
    // Groups 0 to n-1, each with at least one worker.
    std::vector<Group> groups;
    // Index into groups of each job kind.
    int networkBrowse = 0;
    int computerInfo = 0;
    int computerSetup = 0;
    int computerConfig = 0;
    // One text per corrected setting, in the order they were found.
    std::vector<std::wstring> warnings;

    static JobGroupPlan FromConfiguration(const CKvConfiguration& configuration);
};
