// The operations that change the configuration or delete stored data are
// served to trusted addresses only: against the real evhost on loopback,
// configured to trust another address.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"
#include "KvLoopback.h"

#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class EvhostTrustTest : public ::testing::Test {
protected:
    void Start(const std::wstring& trusted) {
        if (!trusted.empty()) m_evhost.Set(L"evhost.communication", L"trusted_addresses", trusted);
        m_evhost.Start();
        m_client = m_evhost.Client();
    }

    void Register(const EntityInfo& source) { RegisterSource(*m_client, source); }
    void Send(uint32_t sourceId, std::vector<RepEntEvent> events) {
        SendReport(*m_client, sourceId, std::move(events));
    }

    size_t EventCount() {
        EventInfoArrayResponse answer;
        EXPECT_EQ(m_client->getEvents(answer), SOAP_OK);
        return answer.return_.array ? answer.return_.array->size() : 0;
    }

    CEvhostTestProcess m_evhost;
    std::unique_ptr<EnterpriseEvhost> m_client;
};

TEST_F(EvhostTrustTest, AnUntrustedPeerMayNotChangeOrDelete) {
    // Loopback is not in the list, so this test's client is a stranger.
    Start(L"192.0.2.1, 198.51.100.7");
    Register(MakeSource(1, "stranger's source", "192.0.2.99"));
    Send(1, {MakeEvent("one", 0, 20, 1700000001), MakeEvent("two", 1, 30, 1700000002)});
    const std::string config = kvtest::ReadTextFile(m_evhost.ConfigPath());

    struct empty out;
    std::vector<Parameter> parameters(1);
    parameters[0].name = "smtp_to";
    parameters[0].value = "mallory@example.org";
    std::vector<Section> sections(1);
    sections[0].name = "evhost.general";
    sections[0].parameters = &parameters;
    Configuration configuration;
    configuration.sections = &sections;

    struct Case {
        const char* name;
        std::function<int(EnterpriseEvhost&)> call;
    } cases[] = {
        {"setConfig",
         [&](EnterpriseEvhost& c) {
             xsd__boolean set = false;
             return c.setConfig(&configuration, set);
         }},
        {"getConfig",
         [](EnterpriseEvhost& c) {
             ConfigurationResponse answer;
             return c.getConfig(answer);
         }},
        {"deleteAllReports", [&](EnterpriseEvhost& c) { return c.deleteAllReports(&out); }},
        {"deleteReports",
         [&](EnterpriseEvhost& c) {
             return c.deleteReports({1, 2}, &out);
         }},
        {"unregisterSources", [&](EnterpriseEvhost& c) { return c.unregisterSources({1}, &out); }},
        {"deleteProductEvents of a source registered from elsewhere",
         [&](EnterpriseEvhost& c) {
             xsd__int source = 1;
             xsd__int product = 20;
             return c.deleteProductEvents(&source, &product, &out);
         }},
        {"deleteProductEvents of an unknown source",
         [&](EnterpriseEvhost& c) {
             xsd__int source = 77;
             xsd__int product = 20;
             return c.deleteProductEvents(&source, &product, &out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.call(*m_client), SOAP_OK);
        EXPECT_EQ(FaultCode(m_client->soap), 5) << FaultText(m_client->soap);
        vCleanupSoapData(m_client->soap);
    }

    EXPECT_EQ(EventCount(), 2u);
    EXPECT_EQ(kvtest::ReadTextFile(m_evhost.ConfigPath()), config);
    EntityInfoArrayResponse entities;
    ASSERT_EQ(m_client->getEntities({1}, entities), SOAP_OK);
    ASSERT_NE(entities.return_.array, nullptr);
    EXPECT_EQ(entities.return_.array->size(), 1u);

    const std::string log = m_evhost.ReadLog();
    EXPECT_NE(log.find("Evhost:deleteAllReports from 127.0.0.1 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Evhost:setConfig from 127.0.0.1 refused"), std::string::npos) << log;
}

TEST_F(EvhostTrustTest, ASourceMayDeleteTheEventsOfItsOwnProducts) {
    Start(L"192.0.2.1");
    Register(MakeSource(4, "own source", "127.0.0.1"));
    Send(4, {MakeEvent("product 20", 0, 20, 1700000001), MakeEvent("product 30", 1, 30, 1700000002)});

    struct empty out;
    xsd__int source = 4;
    xsd__int product = 20;
    ASSERT_EQ(m_client->deleteProductEvents(&source, &product, &out), SOAP_OK) << FaultText(m_client->soap);
    EventInfoArrayResponse answer;
    ASSERT_EQ(m_client->getEvents(answer), SOAP_OK);
    EXPECT_EQ(Messages(answer), std::vector<std::string>({"product 30"}));
}

TEST_F(EvhostTrustTest, ByDefaultLoopbackIsTrusted) {
    Start(L"");
    Register(MakeSource(1, "source", "192.0.2.99"));
    Send(1, {MakeEvent("one", 0, 20, 1700000001)});
    struct empty out;
    ASSERT_EQ(m_client->deleteAllReports(&out), SOAP_OK) << FaultText(m_client->soap);
    EXPECT_EQ(EventCount(), 0u);
    ConfigurationResponse answer;
    EXPECT_EQ(m_client->getConfig(answer), SOAP_OK) << FaultText(m_client->soap);
}

}  // namespace
