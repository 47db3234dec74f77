#pragma once
// What every console test against the test's scripted server needs: a data
// directory whose registry and Talvo.ini point the console at that server,
// and the answers a login and its logoff need.

#include "FaultServer.h"
#include "KvLoopback.h"

#include <filesystem>
#include <functional>
#include <string>

// Writes dir/registry.ini (GUIDataPath dir/data, followed by `dataPathEnd`)
// and dir/data/Talvo.ini for the server's port.
inline void WriteScriptedConsoleFiles(const std::filesystem::path& dir, int port, const std::string& dataPathEnd = "") {
    std::filesystem::create_directories(dir / "data");
    kvtest::WriteTextFile((dir / "registry.ini").string(),
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" +
                              (dir / "data").string() + dataPathEnd + "\n");
    kvtest::WriteTextFile((dir / "data/Talvo.ini").string(),
                          "[Server]\nServerName=127.0.0.1\nUseSSL=False\nSyncPort=" + std::to_string(port) +
                              "\nAsyncPort=" + std::to_string(port) + "\n");
}

// The login (session 5), the permissions the function answers at each
// login, a root without a node tree, the asynchronous channel that ends at
// once, and the logoff.
inline void ScriptLogin(FaultServer& server, const std::function<std::string()>& permissions) {
    server.On("InitServer4", "<InitServer4Response><ulSessionID>5</ulSessionID></InitServer4Response>");
    server.On("GetUserPermissions", [permissions](const std::string&) {
        return "<GetUserPermissionsResponse><cPermissions>" + permissions() +
               "</cPermissions></GetUserPermissionsResponse>";
    });
    server.On("GetNodeInfo", FaultServer::Fault("Server", "no tree here", 1));
    server.On("InitAsyncServer", "<empty/>");
    server.On("GetAsyncReplyDime", "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
}

// The same with every permission.
inline void ScriptLogin(FaultServer& server) {
    ScriptLogin(server, [] { return std::string("All"); });
}
