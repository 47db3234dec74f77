#pragma once
// Builders of wire records and small call helpers for the event manager's
// tests.

#include "EnterpriseEvhost.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

RepEntEvent MakeEvent(const std::string& msg, int level, uint32_t productId, int issueTime, uint32_t type = 0,
                      uint32_t subtype = 0);
EntityInfo MakeSource(uint32_t id, const std::string& displayName, const std::string& ip = "127.0.0.1");

// Evhost:registerSource and Evhost:sendReport through a client; a call that
// fails fails the test.
void RegisterSource(EnterpriseEvhost& client, const EntityInfo& source);
void SendReport(EnterpriseEvhost& client, uint32_t sourceId, std::vector<RepEntEvent> events);

// A configuration of one section with the values given, as Evhost:setConfig
// takes it (the lists stay with the object).
struct OneSectionConfiguration {
    OneSectionConfiguration(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    OneSectionConfiguration(const OneSectionConfiguration&) = delete;
    OneSectionConfiguration& operator=(const OneSectionConfiguration&) = delete;
    std::vector<Parameter> parameters;
    std::vector<Section> sections;
    Configuration configuration;
};

// The messages of an answer's events, in answer order.
std::vector<std::string> Messages(const EventInfoArrayResponse& answer);

// The code of the fault the last call got (-1 when it carries none).
int FaultCode(struct soap* soap);
// The text of the failure of the last call.
std::string FaultText(struct soap* soap);
