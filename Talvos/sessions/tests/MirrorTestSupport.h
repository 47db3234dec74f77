#pragma once
// The update-mirror settings a console stores for the shared test mirror of
// the test program (https on loopback).

#include "GuxTestMirror.h"

#include "enterpriseH.h"

#include <string>

namespace consoletest {

inline GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// The mirror settings a console stores: the test mirror with its password.
inline Configuration MirrorSettings(struct soap* soap, const std::string& password = "mirror-secret") {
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
    add("port", std::to_string(Mirror().SyncPort()));
    add("port_async", std::to_string(Mirror().AsyncPort()));
    add("ssl_server_auth_enable", "true");
    add("ssl_server_auth_cn_check_enable", "true");
    add("login_password", password);
    config.sections->push_back(section);
    Section userParams;
    userParams.name = "VEKUserParam";
    userParams.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    config.sections->push_back(userParams);
    return config;
}

}  // namespace consoletest
