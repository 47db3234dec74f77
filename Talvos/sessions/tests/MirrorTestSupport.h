#pragma once
// The update-mirror settings a console stores for the shared test mirror of
// the test program (https on loopback).

#include "ConsoleOpsTestSupport.h"
#include "GuxTestMirror.h"

#include "corlibw/StringConv.h"
#include "enterpriseH.h"

#include <string>
#include <utility>
#include <vector>

namespace consoletest {

inline GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// The mirror settings a console stores: the test mirror (or another one
// under the same name) with its password.
inline Configuration MirrorSettings(struct soap* soap, const std::string& password = "mirror-secret",
                                    const GuxTestMirror& mirror = Mirror(), bool serverAuthentication = true) {
    Configuration config;
    config.sections = soap_new_std__vectorTemplateOfSection(soap);
    Section section;
    section.name = "ServerName=127.0.0.1";
    section.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    auto add = [&](const std::string& name, const std::string& value) {
        Parameter parameter;
        parameter.name = name;
        parameter.value = value;
        section.parameters->push_back(parameter);
    };
    add("port", std::to_string(mirror.SyncPort()));
    add("port_async", std::to_string(mirror.AsyncPort()));
    add("ssl_server_auth_enable", serverAuthentication ? "true" : "false");
    add("ssl_server_auth_cn_check_enable", "true");
    add("login_password", password);
    config.sections->push_back(section);
    Section userParams;
    userParams.name = "VEKUserParam";
    userParams.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    config.sections->push_back(userParams);
    return config;
}

// The in-process server with the test mirror as its consoles' mirror and as
// the default update mirror, its channel to the mirror up.
class TestMirrorConsoleTest : public AdminConsoleTest {
protected:
    using MirrorSections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

    // The configuration the test mirror hands the server.
    virtual MirrorSections MirrorConfiguration() const {
        return {{"gux.communication", {{"http_server_port", "8090"}}}};
    }

    void SetUp() override {
        Mirror().Reset();
        Mirror().SetConfiguration(MirrorConfiguration());
        ServerOptions options;
        options.config.push_back({L"soap", L"gux_ca_file", Utf8ToWide(Mirror().CertificateFile())});
        options.config.push_back({L"server.general", L"vek_default_gux", L"127.0.0.1"});
        Start(options);
        Configuration settings = MirrorSettings(soap());
        empty out{};
        ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK) << admin->FaultText();
        ASSERT_TRUE(WaitUntil([&] {
            bool running = false;
            return soap_call_GetGuxIsRunning(soap(), endpoint(), "", const_cast<char*>("127.0.0.1"), running) ==
                       SOAP_OK &&
                   running;
        }));
    }
    void TearDown() override {
        AdminConsoleTest::TearDown();
        Mirror().Reset();
    }
};

}  // namespace consoletest
