#pragma once
// Installs products on this computer, one at a time.
//
// An installation prepares the product's setup directory (SETUP/<product id>
// under the agent's data directory), lets the caller fetch the package into
// it, extracts the product's setup library from the package (also from zip,
// tar or rar archives nested in it, names compared without regard to case),
// checks the library's signature and runs its install entry point on a
// thread of its own. The whole sequence, from preparing the directory to the
// end of the setup library's run, is serialised: a second installation waits
// until the first one's thread has ended before it touches its directory.
//
// A failure on the installation thread is logged at error level and handed
// to the failure reporter (the agent sends it to the server). Only the
// product's own directory below SETUP is ever removed.

#include "plugins/EnterprisePlugin.h"

#include "corlibw/CPathString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ProductInstallationThread;

struct ProductInstallationSettings {
    // The agent's data directory; setup directories are made below it.
    CPathString dataDirectory;
    // The agent's install directory: the archive library and the agent's own
    // copies of setup libraries lie there.
    CPathString installDirectory;
    // Signature check of a file: 0 when the file may be loaded.
    std::function<int32_t(const std::wstring& path)> verifySignature;
    // Told of a failure on the installation thread: product id and text.
    std::function<void(int32_t productId, const std::wstring& text)> reportFailure;
};

class ProductInstallation {
public:
    explicit ProductInstallation(ProductInstallationSettings settings);
    // Waits for a running installation.
    ~ProductInstallation();

    ProductInstallation(const ProductInstallation&) = delete;
    ProductInstallation& operator=(const ProductInstallation&) = delete;

    // Fills the package into the setup directory (given as its argument) and
    // answers the product's record: second text the setup library's file name,
    // third text the package's file name in the setup directory.
    using FetchPackage = std::function<ProductRecord(const CPathString& setupDirectory)>;

    // Waits for a running installation, prepares the product's setup
    // directory, fetches the package, extracts the setup library and starts
    // the installation thread. Failures before the thread starts are thrown
    // (message 1109 when the package holds no setup library of that name).
    void Install(int32_t productId, const FetchPackage& fetch, const PluginConfiguration& setupConfiguration,
                 const PluginConfiguration& productConfiguration);

    // Waits until no installation runs.
    void WaitForInstallation();

    // The setup directory of a product: <data>/SETUP/<id>.
    CPathString SetupDirectory(int32_t productId) const;
    // Removes the product's setup directory with its content and creates it
    // again, empty; other products' directories stay.
    CPathString PrepareSetupDirectory(int32_t productId) const;
    // Removes the product's setup directory with its content.
    void RemoveSetupDirectory(int32_t productId) const;

    // Looks for wanted (without regard to case) in the archive at
    // directory/archiveName and in archives nested in it; extracts it into
    // directory under the name wanted. False when not found or on any failure
    // of the archive library or the archive.
    bool ExtractFromArchive(const CPathString& directory, const std::wstring& archiveName,
                            const std::wstring& wanted) const;

    // The thread's body: picks the library (the agent's own copy when the
    // package's one is older than 9.0.0.0), checks its signature, loads it and
    // calls its install entry point; removes the setup directory afterwards.
    void RunSetupLibrary(const CPathString& setupDirectory, const ProductRecord& record,
                         const PluginConfiguration& setupConfiguration,
                         const PluginConfiguration& productConfiguration) const;

private:
    friend class ProductInstallationThread;
    void RunOnThread(const CPathString& setupDirectory, const ProductRecord& record,
                     const PluginConfiguration& setupConfiguration,
                     const PluginConfiguration& productConfiguration) const;

    ProductInstallationSettings m_settings;
    std::mutex m_sequence;
    std::unique_ptr<ProductInstallationThread> m_thread;
};

// True when the version text is below 9.0.0.0 (parts split at ".", empty
// parts skipped, missing parts 0, compared as unsigned numbers).
bool IsSetupVersionBelowNine(const std::wstring& version);
