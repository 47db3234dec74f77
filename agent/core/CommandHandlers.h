#pragma once
// The Agent: operations that the agent serves to the management server.
//
// Every operation runs the same frame: it logs its entry message, refuses to
// run in pull mode when it changes or asks for product data (message 1112,
// tested before the guid), checks the request's guid (all but
// Agent:getInterfaceVersion and Agent:ping), does its work, logs the entry
// message followed by message 1002 and answers. Failures leave as Exception
// and become the request's SOAP fault; nothing is caught here.
//
// Products are reached through the plug-in container, whose lock is held
// from the look-up of a plug-in through the call into it.
//
// Operations of the other services of the schema are not overridden: they
// answer SOAP error 12; an element that names no operation answers 13.

#include "WireHandlers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CAgent;
class ProductInstallation;

class CommandHandlers : public WireHandlers {
public:
    explicit CommandHandlers(CAgent& agent);
    ~CommandHandlers() override;

    int Agent__getInterfaceVersion(struct soap* soap, unsigned int& version) override;
    int Agent__ping(struct soap* soap, struct empty* out) override;
    int Agent__alive(struct soap* soap, unsigned int& id) override;
    int Agent__getOSVersionInfo(struct soap* soap, OSVersionInfoResponse& result) override;
    int Agent__listsInstalledProducts(struct soap* soap, BasicProductArrayResponse& result) override;
    int Agent__getProductVersions(struct soap* soap, VersionInfoArrayResponse& result) override;
    int Agent__getProductVersionInfo(struct soap* soap, unsigned int* productid,
                                     VersionInfoArrayResponse& result) override;
    int Agent__getProductStatus(struct soap* soap, std::vector<ProductStatus>& v) override;
    int Agent__getModuleStatus(struct soap* soap, unsigned int* productid, std::vector<ModuleStatus>& v) override;
    int Agent__getAllLogFilesList(struct soap* soap, LogFileArrayResponse& result) override;
    int Agent__commandProduct(struct soap* soap, unsigned int* productid, Command* c, struct empty* out) override;
    int Agent__getProductConfig(struct soap* soap, unsigned int* productid, ConfigurationResponse& result) override;
    int Agent__setProductConfig(struct soap* soap, unsigned int* productid, Configuration* c,
                                struct empty* out) override;
    int Agent__updateProduct(struct soap* soap, unsigned int* productid, char* update_uri, struct empty* out) override;
    int Agent__installProduct(struct soap* soap, unsigned int* productid, Configuration* installconfig,
                              Configuration* productconfig, struct empty* out) override;
    int Agent__uninstallProduct(struct soap* soap, unsigned int* productid, Configuration* installconfig,
                                struct empty* out) override;
    int Agent__getFile(struct soap* soap, unsigned int* productid, char* filename,
                       struct Agent__getFileResponse& result) override;
    int Agent__installFile(struct soap* soap, unsigned int* productid, struct xsd__base64Binary* file,
                           struct empty* out) override;
    int Agent__executeFile(struct soap* soap, unsigned int* productid, char* subdirectory, char* fileName,
                           char* commandLine, struct empty* out) override;
    int Agent__setupDimeWrite(struct soap* soap, unsigned int* productid, char* filename, char* subdirectory,
                              struct empty* out) override;
    int Agent__setTasks(struct soap* soap, TaskArray* newTasks, struct empty* out) override;
    int Agent__doServerSync(struct soap* soap, struct empty* out) override;
    int Agent__registerPlugin(struct soap* soap, std::string label, std::string file, struct empty* out) override;
    int Agent__unregisterPlugin(struct soap* soap, std::string label, struct empty* out) override;
    int Agent__loadPlugin(struct soap* soap, std::string label, std::string file, struct empty* out) override;
    int Agent__unloadPlugin(struct soap* soap, std::string label, struct empty* out) override;
    int Agent__installPlugin(struct soap* soap, std::string label, std::string file, struct empty* out) override;
    int Agent__uninstallPlugin(struct soap* soap, std::string label, struct empty* out) override;
    int Agent__notifyGroupChange(struct soap* soap, std::string name, struct empty* out) override;

    // The inner steps that pull mode and the task scheduler reuse without
    // the frame.
    // Runs a command of a product through its plug-in.
    void runProductCommand(uint32_t productId, const Command& command);
    // Gives a product's plug-in its new configuration.
    void setProductConfiguration(uint32_t productId, const Configuration& configuration);
    // Lets a product's plug-in update the product from source; plug-ins older
    // than interface version 2200 are refused with message 1087 (the product).
    void updateProductFromSource(uint32_t productId, const std::string& source);
    // Lets the product's plug-in remove the product (plug-ins of interface
    // version 2200 or later; older ones are left alone) and removes the
    // product's own setup folder (SETUP/<id> of the data directory).
    void uninstallProductLocally(uint32_t productId, const Configuration* installConfig);
    // Installs a product: fetches its package into the product's setup
    // folder (from the server, or with packages_from_pov from the update
    // manager of update_uri, downloaded and unpacked there), extracts the
    // setup library and runs it on the installation thread (one installation
    // at a time). A failure to fetch the package is thrown before the
    // installation starts; a failure on the thread is logged and sent to the
    // server as Server:notifyError.
    void installProductFromServer(uint32_t productId, const Configuration* installConfig,
                                  const Configuration* productConfig);
    // Waits until no product installation runs.
    void WaitForProductInstallation();

private:
    enum Check : unsigned { NONE = 0, PULL = 1, GUID = 2 };
    // The frame's opening: the entry message, the pull-mode refusal and the
    // guid check as checks asks. Returns the entry text for Done.
    std::wstring Begin(struct soap* soap, uint32_t entryMessage, unsigned checks);
    // The frame's closing line; returns SOAP_OK.
    int Done(const std::wstring& entry);

    // The product installation, made on first use (the agent's folders are
    // known by then).
    ProductInstallation& Installation();

    CAgent& m_agent;
    std::mutex m_installationGuard;
    std::unique_ptr<ProductInstallation> m_installation;
};
