#pragma once
// A console logged in to the test's scripting server (FaultServer) for the
// group tests: the registry and Talvo.ini of a temporary directory name the
// server, which answers the login, the root group and the asynchronous
// channel; each test adds the answers it needs before Connect.

#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// One child of a group in the node-information form the server answers
// ("Group" or "Computer" with the node's name).
inline std::string GroupChildItem(uint32_t id, const char* kind, const std::string& name) {
    return "<Config Name=\"" + std::to_string(id) + "\">" + kind + "<Config Name=\"NodeInfoTagName\">" + name +
           "</Config></Config>";
}

struct GroupFaultConsole {
    GroupFaultConsole() {
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        server.On("InitServer3", "<InitServer3Response><ulSessionID>77</ulSessionID></InitServer3Response>");
        server.On("GetUserPermissions", "<GetUserPermissionsResponse><cPermissions>All</cPermissions>"
                                        "</GetUserPermissionsResponse>");
        server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" +
                                     FaultServer::Base64("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                                         "<Config Name=\"0\">Group<Config Name=\"NodeInfoTagName\">"
                                                         "Root</Config></Config></Config>") +
                                     "</cSoapArray></GetNodeInfoResponse>");
        server.On("InitAsyncServer", "<empty/>");
        server.On("GetAsyncReplyDime",
                  "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
    }
    // Logs in; the console exists from then on.
    bool Connect() {
        console = std::make_unique<TestConsole>();
        const bool connected = console->Connect(L"someone", L"pw") == S_OK;
        console->services.boxes.clear();
        return connected;
    }
    CServerConnection& connection() { return *console->root().GetServerConnection(); }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::unique_ptr<TestConsole> console;
};
