#pragma once
// The job that carries configuration work to one computer's agent: it
// pushes a product's configuration (kind 0), reads it back and stores it
// (1), sends a console's product command (2) or a server task's (3), tells
// the agent to update a product (4), or sends the server tasks that apply
// to the computer (5). An agent that cannot be reached gets the work as a
// pending operation, unless the job itself came from one.

#include "jobs/CServerJobBase.h"

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <memory>
#include <string>

struct ServerTaskData;

// The computer's update address: "http://" + the HTTP address of the update
// mirror of its automatic-update settings + ":" + the mirror's HTTP port
// (its test port when the settings ask for test mode and the mirror runs
// in test mode). Empty, logged, when there is no such mirror.
std::wstring GetNodeUpdateURL(uint32_t nodeId);

class CComputerConfigJob : public CServerJobBase {
public:
    static constexpr int32_t kKindPushConfiguration = 0;
    static constexpr int32_t kKindReadConfiguration = 1;
    static constexpr int32_t kKindCommand = 2;
    static constexpr int32_t kKindServerTaskCommand = 3;
    static constexpr int32_t kKindProductUpdate = 4;
    static constexpr int32_t kKindServerTasks = 5;

    CComputerConfigJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, int32_t kind,
                       const CConfigTree& data, uint32_t productId, const ServerTaskData* task, bool chained);
    ~CComputerConfigJob() override;

    void OnLevelMessage(int level, const std::wstring& text) override;
    std::wstring GetJobText() override;
    bool DoWork(int32_t& agentState, std::wstring& details) override;

    int32_t GetConfigKind() const { return m_kind; }
    const CConfigTree& GetData() const { return m_data; }

private:
    void DoAgentWork();
    void ReadConfiguration();
    void UpdateProduct();
    void SendServerTasks();
    bool LeavePendingOperation(int32_t& agentState);

    std::unique_ptr<ServerTaskData> m_task;
    CConfigTree m_data;
    int32_t m_kind;
    bool m_haveJobText = false;
    std::wstring m_jobText;
};
