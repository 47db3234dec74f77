#pragma once
// Asks a computer's agent for the list of its log files: the server's agent
// connection implements it (a connection to the agent port with the
// computer's GUID, closed again in every case).

#include "service/CLogFileRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class IAgentLogFileClient {
public:
    virtual ~IAgentLogFileClient() = default;

    // Appends the agent's records to out; the result of the agent's call.
    // A failed connection or call throws CKvLocalizedException.
    virtual bool GetAllLogFilesList(const std::wstring& netName, int32_t agentPort, const std::wstring& uuid,
                                    std::vector<CLogFileRecord>& out) = 0;
};
