#pragma once
// A console logged in to the test's scripted server: a data directory of its
// own pointing at the server, and the answers a login and its logoff need.

#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"

#include "ConsoleRecords.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <memory>
#include <string>

// The test's server with a console's data directory pointing at it, the
// answers a login needs and a console logged in to it.
struct ScriptedConsole {
    ScriptedConsole() {
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        registry = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (dir / "registry.ini").string());
        ScriptLogin(server);
        server.On("ResetErrorState", "<empty/>");
        server.On("DeletePendingOp", "<empty/>");
        console = std::make_unique<TestConsole>();
        connected = console->Connect(L"someone", L"pw") == S_OK;
        console->services.boxes.clear();
    }
    ~ScriptedConsole() { console.reset(); }
    CHeadlessView& view() { return console->host.View(0); }
    size_t Count(const std::string& operation) {
        const auto received = server.Received();
        return static_cast<size_t>(std::count(received.begin(), received.end(), operation));
    }

    CTestTempDir dir;
    FaultServer server;
    std::unique_ptr<CScopedEnv> registry;
    std::unique_ptr<TestConsole> console;
    bool connected = false;
};

inline std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

// The server's answers listing error states and pending operations.
inline std::string ErrorStates(const std::vector<CErrorStateRecord>& records) {
    std::string body = "<CSoapNodeErrorStateInfoListResponse><return>";
    for (const CErrorStateRecord& r : records)
        body += "<list>" + Element("mcNodeName", WideToUtf8(r.nodeName)) +
                Element("muiErrorID", std::to_string(r.errorId)) +
                Element("muiProductID", std::to_string(r.productId)) +
                Element("mcErrorString", WideToUtf8(r.errorText)) + Element("meErrorLevel", std::to_string(r.level)) +
                Element("muiNodeID", std::to_string(r.nodeId)) +
                Element("mulErrorCreation", std::to_string(r.creation)) + "</list>";
    return body + "</return></CSoapNodeErrorStateInfoListResponse>";
}

inline std::string PendingOps(const std::vector<CPendingOpRecord>& records) {
    std::string body = "<CSoapServerPendingOpDatasResponse><return>";
    for (const CPendingOpRecord& r : records)
        body += "<array>" + Element("mulPendingOpID", std::to_string(r.pendingOpId)) +
                Element("mulProductID", std::to_string(r.productId)) +
                Element("mcComputerName", WideToUtf8(r.computerName)) + Element("mcAction", WideToUtf8(r.action)) +
                Element("mcProductName", WideToUtf8(r.productName)) + Element("mcRemarks", WideToUtf8(r.remarks)) +
                Element("mcComputerDisplayName", WideToUtf8(r.computerDisplayName)) +
                Element("mulNodeID", std::to_string(r.nodeId)) +
                Element("mulCreationTime", std::to_string(r.creationTime)) + "</array>";
    return body + "</return></CSoapServerPendingOpDatasResponse>";
}
