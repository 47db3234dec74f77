#pragma once
// The job-thread configuration of a console session, "KvConfig.ini" in the
// directory of the session's account: four job groups with their thread
// counts, and the group that runs each kind of job.
//
//   [JobGroup0..3] ThreadCount         threads of the group; -1: group unused
//                  DynamicThreadCount  whether the group grows and shrinks
//   [Jobs]         NetworkBrowseJob, ComputerConfigJob, ComputerInfoJob,
//                  ComputerSetupJob    the group number of each job kind
//
// Defaults: group 0 with 10 threads (dynamic), group 1 with 20 (not dynamic),
// groups 2 and 3 unused; network browsing in group 0, the computer jobs in
// group 1.

#include "service/CIniFileConfigReader.h"

#include <cstdint>
#include <string>

class CKvConfiguration : public CIniFileConfigReader {
public:
    static constexpr int kJobGroupCount = 4;
    static constexpr int32_t kUnusedGroup = -1;

    explicit CKvConfiguration(const std::wstring& directory);
    ~CKvConfiguration() override;

    // Read or write "KvConfig.ini" in the directory.
    bool Load();
    bool Save();

    const std::wstring& GetDirectory() const { return m_directory; }
    void SetDirectory(const std::wstring& directory) { m_directory = directory; }
    std::wstring GetIniPath() const;

    // Group numbers 0 to 3; another number throws Exception (EINVAL).
    int32_t GetThreadCount(int group) const;
    bool GetDynamicThreadCount(int group) const;
    void SetThreadCount(int group, int32_t threads);
    void SetDynamicThreadCount(int group, bool dynamic);

    // The job groups in use: the groups before the first one whose thread
    // count is -1 (a session creates one job executor for each of them).
    int GetUsedJobGroupCount() const;

    int32_t GetNetworkBrowseJobGroup() const { return m_networkBrowseJob; }
    int32_t GetComputerInfoJobGroup() const { return m_computerInfoJob; }
    int32_t GetComputerSetupJobGroup() const { return m_computerSetupJob; }
    int32_t GetComputerConfigJobGroup() const { return m_computerConfigJob; }

private:
    static void CheckGroup(int group);

    int32_t m_threadCount[kJobGroupCount] = {10, 20, kUnusedGroup, kUnusedGroup};
    bool m_dynamicThreadCount[kJobGroupCount] = {true, false, false, false};
    int32_t m_networkBrowseJob = 0;
    int32_t m_computerInfoJob = 1;
    int32_t m_computerSetupJob = 1;
    int32_t m_computerConfigJob = 1;
    std::wstring m_directory;
    CIniFileConfigTable m_table;
};
