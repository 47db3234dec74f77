/*
 * Builds event manager records with fixed filler values, sends them through a client and reads
 * results back in a form that tests can compare. The wire structures refer to their lists by
 * pointer, so the code here keeps each list alive next to the structure that points to it. A
 * failed call shows up as a test failure with the fault's text.
 */
#include "EvhostTestWire.h"

#include "soapruntime/SoapFault.h"

#include <gtest/gtest.h>

RepEntEvent MakeEvent(const std::string& msg, int level, uint32_t productId, int issueTime, uint32_t type,
                      uint32_t subtype) {
    RepEntEvent event;
    event.event_id = 0;
    event.product_id = productId;
    event.product_name = "product " + std::to_string(productId);
    event.actor_name = "module";
    event.event_attribute = 0;
    event.event_level = level;
    event.event_type = type;
    event.event_subtype = subtype;
    event.issue_time = issueTime;
    event.msg = msg;
    event.msg_index = 0;
    return event;
}

void RegisterSource(EnterpriseEvhost& client, const EntityInfo& source) {
    // The call takes a pointer it may write through, while source is const, so it gets a copy.
    EntityInfo copy = source;
    xsd__long serverTime = 0;
    // A failing ASSERT leaves only this function, not the test that called it. The test runs on,
    // marked as failed, and must not count on the source being registered.
    ASSERT_EQ(client.registerSource(&copy, serverTime), SOAP_OK) << FaultText(client.soap);
}

void SendReport(EnterpriseEvhost& client, uint32_t sourceId, std::vector<RepEntEvent> events) {
    RepEntEventArray array;
    // The array only points to events, which is this function's own by-value parameter and so
    // lives until the call is over.
    array.array = &events;
    xsd__uint id = sourceId;
    struct empty out;
    ASSERT_EQ(client.sendReport(&id, &array, &out), SOAP_OK) << FaultText(client.soap);
}

EntityInfo MakeSource(uint32_t id, const std::string& displayName, const std::string& ip) {
    EntityInfo source;
    source.id = id;
    source.type = 1;
    source.name = "agent";
    source.version = "6.0.0.0";
    source.display_name = displayName;
    // The id makes the texts distinct: 7 gives "{guid-7}" and "host7". Sources with different ids
    // thus never share a guid or a host name.
    source.guid = "{guid-" + std::to_string(id) + "}";
    source.product_ids = {20, 30};
    source.host = "host" + std::to_string(id);
    source.ip = ip;
    source.port = 7030;
    source.os_id = 12;
    source.os_name = "Debian";
    source.connect_time = 0;
    return source;
}

std::vector<std::string> Messages(const EventInfoArrayResponse& answer) {
    std::vector<std::string> messages;
    // An answer may come without a list; that reads as no messages.
    if (answer.return_.array)
        for (const EventInfo& info : *answer.return_.array) messages.push_back(info.ev.msg);
    return messages;
}

int FaultCode(struct soap* soap) {
    int32_t code = -1;
    return GetSoapFaultCode(soap, code) ? code : -1;
}

std::string FaultText(struct soap* soap) {
    std::string text;
    FormatSoapFault(soap, text);
    return text;
}

OneSectionConfiguration::OneSectionConfiguration(const std::string& section,
                                                 const std::vector<std::pair<std::string, std::string>>& values)
    : parameters(values.size()), sections(1) {
    for (size_t i = 0; i < values.size(); ++i) {
        parameters[i].name = values[i].first;
        parameters[i].value = values[i].second;
    }
    sections[0].name = section;
    // configuration points to sections, and its one section to parameters, all within this object.
    // A copied object would still point into the first one, hence the deleted copy operations.
    // Both vectors get their size at the start and must not grow afterwards.
    sections[0].parameters = &parameters;
    configuration.sections = &sections;
}
