#pragma once
// The agent's package (product 3) for the live tests: a fresh instance's
// repository is empty, and the agent's computer names its product from it.

#include "CServerConnection.h"
#include "ConsoleRecords.h"

#include "KvArchiveWriter.h"
#include "corlibw/StringConv.h"

#include <filesystem>
#include <string>

// Uploads a package of product 3 made in the directory; false (the
// connection has reported why) when the server refused it.
inline bool UploadAgentPackage(CServerConnection& connection, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path zip = dir / "agent-package.zip";
    kvtest::WriteArchive(zip, {{"agentplug.so", "agent plug-in"},
                               {"template.xml", "<template><config/></template>"},
                               {"product.pkg", "ID=3\nNAME=Agent\nPLUGIN=agentplug.so\nARCHIVE=install.zip"
                                               "\nTEMPLATE=template.xml\nVERSION=6.0\nOS=ALL\n"}});
    console::CSoftwarePackageInfo added;
    bool replaced = false;
    return connection.AddSoftwarePackage(Utf8ToWide(zip.string()), added, replaced);
}
