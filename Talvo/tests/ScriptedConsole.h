#pragma once
// A console logged in to the test's scripted server: a data directory of its
// own pointing at the server, and the answers a login and its logoff need.

#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"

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
