#pragma once
// Helpers of the repository's tests: a repository over a temporary data
// directory, archives written at run time (libarchive's writer), the signed
// GUI plug-in fixtures of the build and the message id of an exception.

#include "repository/CSoftwareRepository.h"

#include "corlibw/StringConv.h"
#include "nodes/tests/NodeTestSupport.h"
#include "service/CKvServerConfiguration.h"

#include "KvArchiveWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace repotest {

namespace fs = std::filesystem;
using nodetest::MessageIdOf;
using nodetest::ReadFile;
using nodetest::TempDir;
using nodetest::UseServerMessages;
using nodetest::WriteFile;

using Entries = kvtest::ArchiveEntries;
using kvtest::WriteArchive;

inline std::string ArchiveBytes(const fs::path& scratch, const Entries& entries) {
    WriteArchive(scratch, entries);
    std::string bytes = ReadFile(scratch);
    fs::remove(scratch);
    return bytes;
}

// The bytes of a signed GUI plug-in fixture ("complete", "marker", ...).
inline std::string GuiFixtureBytes(const std::string& name) {
    return ReadFile(fs::path(KV_GUI_FIXTURE_DIR) / ("libGuiFixture_" + name + ".so"));
}

// A repository over <temp>/data with its Software folder.
class RepositoryTest : public ::testing::Test {
protected:
    RepositoryTest() {
        UseServerMessages();
        fs::create_directories(m_dir.path() / "data" / "Software");
        fs::create_directories(m_dir.path() / "upload");
        m_configuration = std::make_unique<CKvServerConfiguration>(Utf8ToWide((m_dir.path() / "data").string()));
        Reopen();
    }

    // A fresh repository object over the same folders (a restart).
    void Reopen() {
        m_repository.reset();
        m_repository = std::make_unique<CSoftwareRepository>(*m_configuration);
        m_repository->SetKvPackLibraryPath(Utf8ToWide(KV_KVPACK_LIBRARY));
    }

    fs::path Software() const { return m_dir.path() / "data" / "Software"; }
    fs::path Index() const { return Software() / "Software.ini"; }
    fs::path Upload() const { return m_dir.path() / "upload"; }

    // Writes the package file into the upload folder and imports it.
    CSoftwarePackageInfo Import(const Entries& entries, const std::string& fileName = "package.zip") {
        const fs::path path = Upload() / fileName;
        WriteArchive(path, entries);
        std::list<CSoftwarePackageInfo> added;
        m_repository->AddSoftwarePackage(Utf8ToWide(path.string()), added);
        EXPECT_EQ(added.size(), 1u);
        return added.empty() ? CSoftwarePackageInfo() : added.front();
    }

    // The id of the message of the import's failure (-1 for none, -2 for
    // another kind of exception).
    long ImportFailure(const Entries& entries, const std::string& fileName = "package.zip") {
        try {
            Import(entries, fileName);
        } catch (const Exception& e) {
            return MessageIdOf(e);
        } catch (...) {
            return -2;
        }
        return -1;
    }

    bool UploadFolderEmpty() const { return fs::is_empty(Upload()); }

    TempDir m_dir;
    std::unique_ptr<CKvServerConfiguration> m_configuration;
    std::unique_ptr<CSoftwareRepository> m_repository;
};

// A descriptor of a package with a template.
inline std::string Descriptor(const std::string& extraLines = std::string(), uint32_t id = 1201,
                              const std::string& name = "Scanner") {
    return "ID=" + std::to_string(id) + "\nNAME=" + name +
           "\nPLUGIN=scanplug.so\nARCHIVE=scanner.zip\nTEMPLATE=template.xml\nVERSION=2.1\nOS=ALLUNIX\n" + extraLines;
}

}  // namespace repotest
