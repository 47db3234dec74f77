// Who may call what, against the real evhost on loopback: the trusted
// address (the server's) is served everything; a peer from another loopback
// address (an agent) only reports for a source registered from its own
// address, and reads, deletes and configures nothing.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"
#include "KvLoopback.h"

#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

class EvhostTrustTest : public ::testing::Test {
protected:
    void Start(const std::wstring& trusted) {
        // An empty argument leaves the setting unwritten, so that the daemon's default applies.
        // Settings have to be in place before the daemon starts.
        if (!trusted.empty()) m_evhost.Set(L"evhost.communication", L"trusted_addresses", trusted);
        m_evhost.Start();
        m_server = m_evhost.Client();
    }
    // A client whose connections come from the loopback address given.
    struct Peer {
        std::unique_ptr<EnterpriseEvhost> client;
        // Only the pointer is kept, so the text has to outlive the peer. The tests pass string
        // literals.
        const char* address;
        // The client for one call (the runtime forgets the address once it
        // has connected).
        EnterpriseEvhost& operator*() {
            client->soap->client_addr = address;
            return *client;
        }
        // Goes through operator*, so that a call written with an arrow also gets its address set.
        // Using the client member directly skips that step, which is why the tests do so only to
        // reach the soap context after a call.
        EnterpriseEvhost* operator->() { return &**this; }
    };
    Peer ClientFrom(const char* address) { return Peer{m_evhost.Client(), address}; }

    size_t EventCount() {
        EventInfoArrayResponse answer;
        EXPECT_EQ(m_server->getEvents(answer), SOAP_OK) << FaultText(m_server->soap);
        // An answer without an array counts as no events. A failed call would also give 0, but the
        // expectation above has then already failed the test.
        return answer.return_.array ? answer.return_.array->size() : 0;
    }
    std::map<uint32_t, std::string> SourceAddresses() {
        EntityInfoArrayResponse answer;
        // Asks for ids 1 and 4, the two that the tests register. A test that registers another id
        // has to add it here, or the source will be missing from the map.
        EXPECT_EQ(m_server->getEntities({1, 4}, answer), SOAP_OK) << FaultText(m_server->soap);
        std::map<uint32_t, std::string> addresses;
        if (answer.return_.array)
            for (const EntityInfo& entity : *answer.return_.array) addresses[entity.id] = entity.ip;
        return addresses;
    }
    size_t LogCount(const std::string& text) {
        const std::string log = m_evhost.ReadLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    CEvhostTestProcess m_evhost;
    std::unique_ptr<EnterpriseEvhost> m_server;  // from 127.0.0.1
};

TEST_F(EvhostTrustTest, AnUntrustedPeerReadsDeletesAndConfiguresNothing) {
    Start(L"127.0.0.1");
    RegisterSource(*m_server, MakeSource(1, "server's source", "192.0.2.99"));
    SendReport(*m_server, 1, {MakeEvent("one", 0, 20, 1700000001), MakeEvent("two", 1, 30, 1700000002)});
    // The whole text of the file is kept, so that any change made by a refused setConfig shows in
    // the comparison at the end.
    const std::string config = kvtest::ReadTextFile(m_evhost.ConfigPath());

    struct empty out;
    OneSectionConfiguration general("evhost.general", {{"smtp_to", "mallory@example.org"}});
    EventFilter filter{};

    using Call = std::function<int(EnterpriseEvhost&)>;
    // Each entry makes one call on the client it is given and returns the result code. The loop
    // passes *stranger, which sets the peer's address again for each call. What the entries
    // capture by reference lives until the end of the test.
    const std::pair<const char*, Call> cases[] = {
        {"setConfig",
         [&](EnterpriseEvhost& c) {
             xsd__boolean set = false;
             return c.setConfig(&general.configuration, set);
         }},
        {"getConfig",
         [](EnterpriseEvhost& c) {
             ConfigurationResponse a;
             return c.getConfig(a);
         }},
        {"deleteAllReports", [&](EnterpriseEvhost& c) { return c.deleteAllReports(&out); }},
        {"deleteReports",
         [&](EnterpriseEvhost& c) {
             return c.deleteReports({1, 2}, &out);
         }},
        {"unregisterSources", [&](EnterpriseEvhost& c) { return c.unregisterSources({1}, &out); }},
        {"deleteProductEvents of another address's source",
         [&](EnterpriseEvhost& c) {
             xsd__int s = 1, p = 20;
             return c.deleteProductEvents(&s, &p, &out);
         }},
        {"deleteProductEvents of an unknown source",
         [&](EnterpriseEvhost& c) {
             // No source 77 is registered. The refusal has to carry the same code 5 as for source
             // 1, so the code doesn't tell a peer which ids exist.
             xsd__int s = 77, p = 20;
             return c.deleteProductEvents(&s, &p, &out);
         }},
        {"getEvents",
         [](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             return c.getEvents(a);
         }},
        {"getEntities",
         [](EnterpriseEvhost& c) {
             EntityInfoArrayResponse a;
             return c.getEntities({1}, a);
         }},
        {"filterEntity",
         [](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             xsd__uint s = 1;
             return c.filterEntity(&s, a);
         }},
        {"filterProduct",
         [](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             xsd__uint p = 20;
             return c.filterProduct(&p, a);
         }},
        {"filterLevel",
         [](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             xsd__int l = 0;
             return c.filterLevel(&l, a);
         }},
        {"filterString",
         [](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             return c.filterString(const_cast<char*>("o"), a);
         }},
        {"filterEventFilter",
         [&](EnterpriseEvhost& c) {
             EventInfoArrayResponse a;
             return c.filterEventFilter({1}, &filter, a);
         }},
        {"countEvents",
         [&](EnterpriseEvhost& c) {
             ItemCountArrayResponse a;
             xsd__uint col = 0;
             return c.countEvents({1}, &filter, &col, a);
         }},
        {"sendReport for another address's source",
         [](EnterpriseEvhost& c) {
             std::vector<RepEntEvent> events{MakeEvent("forged", 0, 20, 1700000003)};
             RepEntEventArray array;
             array.array = &events;
             xsd__uint s = 1;
             struct empty o;
             return c.sendReport(&s, &array, &o);
         }},
        {"keepAlive for another address's source",
         [&](EnterpriseEvhost& c) {
             xsd__uint s = 1;
             return c.keepAlive(&s, &out);
         }},
        {"registerSource of another address's id",
         [](EnterpriseEvhost& c) {
             // The body gives the caller's true address, yet id 1 already belongs to 192.0.2.99.
             // The call has to be refused for the id's owner, not for a false address.
             EntityInfo source = MakeSource(1, "taken over", "127.0.0.2");
             xsd__long time = 0;
             return c.registerSource(&source, time);
         }},
    };
    Peer stranger = ClientFrom("127.0.0.2");
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_NE(call(*stranger), SOAP_OK);
        EXPECT_EQ(FaultCode(stranger.client->soap), 5) << FaultText(stranger.client->soap);
        // The refusal must not reveal the address that the source is registered with.
        EXPECT_EQ(FaultText(stranger.client->soap).find("192.0.2.99"), std::string::npos);
        // The clean-up comes after the last read of the fault, since the next case uses the same
        // soap context.
        vCleanupSoapData(stranger.client->soap);
    }
    // Refusals are logged once a minute per address and operation.
    EXPECT_NE(stranger->deleteAllReports(&out), SOAP_OK);
    // deleteAllReports was refused twice, in the loop and just above, but has one log line because
    // both fall within the same minute. setConfig was refused once and has its own line, so one
    // operation doesn't silence another.
    EXPECT_EQ(LogCount("Evhost:deleteAllReports from 127.0.0.2 refused"), 1u) << m_evhost.ReadLog();
    EXPECT_EQ(LogCount("Evhost:setConfig from 127.0.0.2 refused"), 1u);

    // The fault codes alone don't prove that nothing happened. Both events, the configuration text
    // and the address of source 1 have to be as they were before the refused calls.
    EXPECT_EQ(EventCount(), 2u);
    EXPECT_EQ(kvtest::ReadTextFile(m_evhost.ConfigPath()), config);
    EXPECT_EQ(SourceAddresses(), (std::map<uint32_t, std::string>{{1, "192.0.2.99"}}));
}

TEST_F(EvhostTrustTest, AnAgentReportsForTheSourceItRegisteredFromItsOwnAddress) {
    Start(L"127.0.0.1");
    Peer agent = ClientFrom("127.0.0.2");
    // The source records where it came from, not what the body says.
    RegisterSource(*agent, MakeSource(4, "agent", "10.9.9.9"));
    SendReport(*agent, 4, {MakeEvent("product 20", 0, 20, 1700000001), MakeEvent("product 30", 1, 30, 1700000002)});
    struct empty out;
    xsd__uint self = 4;
    EXPECT_EQ(agent->keepAlive(&self, &out), SOAP_OK) << FaultText(agent.client->soap);
    xsd__int source = 4;
    xsd__int product = 20;
    // The agent sent one event each for products 20 and 30. This removes the first, so only
    // "product 30" may be left when the server reads the events at the end.
    ASSERT_EQ(agent->deleteProductEvents(&source, &product, &out), SOAP_OK) << FaultText(agent.client->soap);
    EXPECT_EQ(SourceAddresses(), (std::map<uint32_t, std::string>{{4, "127.0.0.2"}}));
    // Registering again from the same address is the agent's own business.
    RegisterSource(*agent, MakeSource(4, "agent, renamed", "10.9.9.9"));

    // Another agent can neither report for it nor take it over.
    Peer other = ClientFrom("127.0.0.3");
    std::vector<RepEntEvent> events{MakeEvent("forged", 0, 20, 1700000003)};
    RepEntEventArray array;
    // The array only points to the vector, which therefore has to stay alive until the call has
    // returned.
    array.array = &events;
    EXPECT_NE(other->sendReport(&self, &array, &out), SOAP_OK);
    EXPECT_EQ(FaultCode(other.client->soap), 5);
    EntityInfo takeover = MakeSource(4, "mine now", "127.0.0.3");
    xsd__long time = 0;
    EXPECT_NE(other->registerSource(&takeover, time), SOAP_OK);
    EXPECT_EQ(FaultCode(other.client->soap), 5);

    EventInfoArrayResponse answer;
    ASSERT_EQ(m_server->getEvents(answer), SOAP_OK);
    // The single message proves two things at once: the agent's delete took effect, and the forged
    // event was not stored.
    EXPECT_EQ(Messages(answer), std::vector<std::string>({"product 30"}));
    EXPECT_EQ(SourceAddresses(), (std::map<uint32_t, std::string>{{4, "127.0.0.2"}}));
    // The trusted server may still re-register any source.
    RegisterSource(*m_server, MakeSource(4, "agent", "192.0.2.5"));
    EXPECT_EQ(SourceAddresses(), (std::map<uint32_t, std::string>{{4, "192.0.2.5"}}));
}

TEST_F(EvhostTrustTest, ByDefaultOnlyTheServersOwnAddressIsTrusted) {
    m_evhost.Set(L"soap", L"server_uri", L"http://127.0.0.1:7000");
    Start(L"");
    RegisterSource(*m_server, MakeSource(1, "source", "192.0.2.99"));
    SendReport(*m_server, 1, {MakeEvent("one", 0, 20, 1700000001)});
    Peer agent = ClientFrom("127.0.0.2");
    EventInfoArrayResponse events;
    EXPECT_NE(agent->getEvents(events), SOAP_OK);
    EXPECT_EQ(FaultCode(agent.client->soap), 5);
    struct empty out;
    // The same operation is refused to an untrusted peer in the first test. Here it succeeds and
    // leaves no events.
    ASSERT_EQ(m_server->deleteAllReports(&out), SOAP_OK) << FaultText(m_server->soap);
    EXPECT_EQ(EventCount(), 0u);
}

// Copies the parameters of the named section into a map, which is empty if the answer has no such
// section. If a name occurs twice, the later value wins. The type has to be written ::Section
// because this function hides it inside the namespace.
std::map<std::string, std::string> Section(const ConfigurationResponse& answer, const std::string& name) {
    std::map<std::string, std::string> values;
    if (answer.return_.sections)
        for (const ::Section& section : *answer.return_.sections)
            if (section.name == name && section.parameters)
                for (const Parameter& parameter : *section.parameters) values[parameter.name] = parameter.value;
    return values;
}

TEST_F(EvhostTrustTest, SecretsAreSentEmptyAndAnEmptySecretSentBackKeepsTheStoredOne) {
    // Two secrets in different sections and one plain setting beside them. The plain one has to
    // come back in full, which shows that only the secrets are blanked and not the whole section.
    m_evhost.Set(L"communication", L"smtp_password", L"s3cret-mail");
    m_evhost.Set(L"soap", L"ssl_passwd", L"s3cret-key");
    m_evhost.Set(L"communication", L"smtp_server", L"mail.example.org");
    Start(L"127.0.0.1");

    ConfigurationResponse answer;
    ASSERT_EQ(m_server->getConfig(answer), SOAP_OK) << FaultText(m_server->soap);
    std::map<std::string, std::string> communication = Section(answer, "communication");
    EXPECT_EQ(communication["smtp_password"], "");
    EXPECT_EQ(communication["smtp_server"], "mail.example.org");
    EXPECT_EQ(Section(answer, "soap")["ssl_passwd"], "");

    // The console sends back what it got, with one change.
    OneSectionConfiguration sentBack("communication", {{"smtp_password", ""}, {"smtp_server", "relay.example.org"}});
    // Starts as false, so that a true value below can only come from the call.
    xsd__boolean set = false;
    ASSERT_EQ(m_server->setConfig(&sentBack.configuration, set), SOAP_OK) << FaultText(m_server->soap);
    EXPECT_TRUE(set);
    // The file is read directly because getConfig returns the password empty and so couldn't show
    // whether it was kept. Finding the new server name there as well proves that the change was
    // saved and the old password survived that save.
    const std::string saved = kvtest::ReadTextFile(m_evhost.ConfigPath());
    EXPECT_NE(saved.find("s3cret-mail"), std::string::npos);
    EXPECT_NE(saved.find("relay.example.org"), std::string::npos);
}

}  // namespace
