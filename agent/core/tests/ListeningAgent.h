#pragma once
// The service object as the registration and the network change handling
// see it: a SOAP server that listens on an address of the test's choosing
// (loopback unless the test says otherwise), agent id 4711, no products.

#include "core/AgentRegistration.h"

#include <cstdint>
#include <string>
#include <vector>

class ListeningAgent : public IAgentRegistrationHost {
public:
    bool HasSoapServer() override { return true; }
    std::string GetSoapServerAddress() override { return address; }
    int GetSoapServerPort() override { return 7030; }
    void GetLoadedProductIds(std::vector<int32_t>&) override {}
    int32_t GetOldestPluginInterfaceVersion() override { return 2610; }
    uint32_t GetAgentId() override { return 4711; }
    void SetAgentId(uint32_t) override {}
    int32_t GetClockOffset() override { return 0; }
    void SetClockOffset(int32_t) override {}
    bool CheckRun() override { return true; }

    std::string address = "127.0.0.1";
};
