#pragma once
// A product package as its maker ships it, for the tests in which the real
// agent installs a product through the server: a zip holding the descriptor
// and the agent's fixture setup library, signed with the build's test key.
// The server keeps the uploaded zip as the package's installer; the agent
// fetches it and finds the setup library inside. Also: the upload through
// the console's operations, and the computer that a real agent registered.

#include "ConsoleOpsTestSupport.h"
#include "KvProgram.h"

#include "nodes/CNodeContainer.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef SETUP_FIXTURE_FILE
#error "SETUP_FIXTURE_FILE must name the fixture setup library (cmake: kv_use_product_setup_fixture)"
#endif

namespace setuptest {

namespace fs = std::filesystem;

// The setup library's name in the package, and the package's file name once
// imported.
inline constexpr const char* kSetupLibrary = "setup.so";
inline constexpr const char* kInstaller = "labproduct.zip";

inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The package zip (its bytes) for product id under that name, for every
// operating system. Empty when a step failed (the failure is in why).
inline std::string MakeProductPackage(const fs::path& stage, uint32_t id, const std::string& name, std::string& why) {
    fs::remove_all(stage);
    fs::create_directories(stage);
    {
        std::ofstream descriptor(stage / "labproduct.pkg", std::ios::trunc);
        descriptor << "ID=" << id << "\nNAME=" << name << "\nPLUGIN=" << kSetupLibrary << "\nARCHIVE=" << kInstaller
                   << "\nTEMPLATE=template.xml\nVERSION=1.0\nOS=ALL\n";
    }
    {
        // A package brings its configuration's description.
        std::ofstream description(stage / "template.xml", std::ios::trunc);
        description << "<template><config><section name=\"fixture\" label=\"Fixture\">"
                       "<parameter name=\"report\" value=\"\"/></section></config></template>";
    }
    fs::copy_file(SETUP_FIXTURE_FILE, stage / kSetupLibrary);
    // The agent runs only a signed setup library.
    kvtest::ProgramResult signing =
        kvtest::RunProgram({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, (stage / kSetupLibrary).string()});
    if (signing.exitCode != 0) {
        why = "KvSign: " + signing.output;
        return std::string();
    }
    const fs::path zip = stage / "upload.zip";
    kvtest::ProgramResult zipping =
        kvtest::RunProgram({"zip", "-j", "-q", zip.string(), (stage / "labproduct.pkg").string(),
                            (stage / kSetupLibrary).string(), (stage / "template.xml").string()});
    if (zipping.exitCode != 0) {
        why = "zip: " + zipping.output;
        return std::string();
    }
    return ReadAll(zip);
}

// PrepareAddSoftwarePackage, then AddSoftwarePackage with the package as
// attachment, on the console's connection.
inline int UploadPackage(consoletest::ConsoleClient& console, const std::string& bytes, CSoapSoftware& added) {
    empty out{};
    const int prepared = soap_call_PrepareAddSoftwarePackage(console.soap(), console.endpoint(), "",
                                                             consoletest::Text("upload.zip"), &out);
    if (prepared != SOAP_OK) return prepared;
    xsd__base64Binary data{};
    data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    data.__size = static_cast<int>(bytes.size());
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(console.soap(), 0, "Package");
    return soap_call_AddSoftwarePackage(console.soap(), console.endpoint(), "", consoletest::Text("upload.zip"), data,
                                        added);
}

// The computer of the tree that carries the GUID (a registration made it);
// CNodeContainer::kNoNode when none did within the limit.
inline uint32_t WaitForComputerOfGuid(CNodeContainer& nodes, const std::wstring& guid,
                                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<uint32_t> ids;
        nodes.CollectComputerIds(0, ids, false);
        for (uint32_t id : ids)
            if (nodes.GetComputerUUIDString(id) == guid) return id;
        if (std::chrono::steady_clock::now() > deadline) return CNodeContainer::kNoNode;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits (bounded) until the condition holds.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace setuptest
