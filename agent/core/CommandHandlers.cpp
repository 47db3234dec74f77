#include "core/CommandHandlers.h"

#include "core/AgentFileTransfer.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/AgentWireConversions.h"
#include "core/CAgent.h"
#include "core/PackageDownload.h"
#include "core/ServerProxy.h"
#include "core/SecretMasking.h"

#include "plugins/CPluginCommands.h"
#include "plugins/PluginContainer.h"
#include "plugins/ProductInstallation.h"

#include "soapruntime/DimeStreams.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "corlibw/SystemInfo.h"

#include <vector>

namespace {

// Ids of the operations' entry messages and of the refusals.
enum : uint32_t {
    MSG_GET_INTERFACE_VERSION = 1010,
    MSG_PING = 1011,
    MSG_ALIVE = 1012,
    MSG_GET_OS_VERSION = 1013,
    MSG_LIST_PRODUCTS = 1014,
    MSG_GET_PRODUCT_VERSIONS = 1015,
    MSG_GET_PRODUCT_VERSION_INFO = 1016,
    MSG_GET_PRODUCT_STATUS = 1017,
    MSG_GET_MODULE_STATUS = 1018,
    MSG_GET_LOG_FILES = 1019,
    MSG_GET_PRODUCT_CONFIG = 1021,
    MSG_GET_FILE = 1025,
    MSG_EXECUTE_FILE = 1027,
    MSG_SETUP_DIME_WRITE = 1028,
    MSG_PLUGIN_TOO_OLD_FOR_UPDATE = 1087,
    MSG_SERVER_SYNC = 1090,
    MSG_SET_TASKS = 1096,
    MSG_REFUSED_IN_PULL_MODE = 1112,
};

uint32_t RequiredProductId(const unsigned int* productid) {
    if (!productid) throw Exception(L"The request names no product.", -1);
    return *productid;
}

PluginContainer& Container(CAgent& agent) {
    PluginContainer* container = agent.GetPluginContainer();
    if (!container) throw Exception(L"The agent's plug-ins are not loaded yet.", -1);
    return *container;
}

// A plug-in library that the server names is loaded into the agent, which
// runs as root: only a file that carries a valid signature is taken.
std::wstring CheckedPluginPath(CAgent& agent, const std::string& path) {
    const std::wstring file = Utf8ToWide(path);
    if (agent.VerifyFileSignature(file) != 0) throw Exception(AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {file}), -1);
    return file;
}

}  // namespace

CommandHandlers::CommandHandlers(CAgent& agent) : m_agent(agent) {}

CommandHandlers::~CommandHandlers() = default;

ProductInstallation& CommandHandlers::Installation() {
    std::lock_guard<std::mutex> hold(m_installationGuard);
    if (!m_installation) {
        ProductInstallationSettings settings;
        settings.dataDirectory = GetAgentDataPath();
        settings.installDirectory = GetAgentPath();
        settings.verifySignature = [this](const std::wstring& path) { return m_agent.VerifyFileSignature(path); };
        settings.reportFailure = [this](int32_t productId, const std::wstring& text) {
            ServerProxy* server = m_agent.GetServerProxy();
            if (!server) return;
            try {
                server->NotifyError(m_agent.GetAgentId(), productId, 1, text);
            } catch (const std::exception& e) {
                KVLOG(KvLogError,
                      L"The installation failure could not be sent to the server: " << Utf8ToWide(e.what()));
            }
        };
        m_installation = std::make_unique<ProductInstallation>(std::move(settings));
    }
    return *m_installation;
}

void CommandHandlers::WaitForProductInstallation() {
    {
        std::lock_guard<std::mutex> hold(m_installationGuard);
        if (!m_installation) return;
    }
    m_installation->WaitForInstallation();
}

std::wstring CommandHandlers::Begin(struct soap* soap, uint32_t entryMessage, unsigned checks) {
    std::wstring entry = AgentMessage(entryMessage);
    KVLOG(KvLogInfo, entry);
    if ((checks & PULL) && m_agent.GetConfiguration().IsPullModeEnabled())
        throw Exception(AgentMessage(MSG_REFUSED_IN_PULL_MODE), -1);
    if (checks & GUID) m_agent.CheckRequestGuid(soap);
    return entry;
}

int CommandHandlers::Done(const std::wstring& entry) {
    KVLOG(KvLogInfo, entry << AgentMessage(MSG_DONE));
    return SOAP_OK;
}

int CommandHandlers::Agent__getInterfaceVersion(struct soap* soap, unsigned int& version) {
    const std::wstring entry = Begin(soap, MSG_GET_INTERFACE_VERSION, NONE);
    version = AGENT_INTERFACE_VERSION;
    return Done(entry);
}

int CommandHandlers::Agent__ping(struct soap* soap, struct empty*) { return Done(Begin(soap, MSG_PING, NONE)); }

int CommandHandlers::Agent__alive(struct soap* soap, unsigned int& id) {
    const std::wstring entry = Begin(soap, MSG_ALIVE, GUID);
    id = m_agent.GetAgentId();
    return Done(entry);
}

int CommandHandlers::Agent__getOSVersionInfo(struct soap* soap, OSVersionInfoResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_OS_VERSION, GUID);
    std::wstring name;
    result.return_.id = GetOSVersion(name);
    result.return_.name = WideToUtf8(name);
    return Done(entry);
}

int CommandHandlers::Agent__listsInstalledProducts(struct soap* soap, BasicProductArrayResponse& result) {
    const std::wstring entry = Begin(soap, MSG_LIST_PRODUCTS, GUID);
    PluginContainer& container = Container(m_agent);
    std::vector<BasicProduct>* products = soap_new_std__vectorTemplateOfBasicProduct(soap);
    if (!products) throw Exception(L"Out of memory for the answer.", -1);
    {
        CriticalSectionLock hold(container);
        for (const auto& [productId, pluginEntry] : container.GetEntries()) {
            (void)pluginEntry;
            BasicProduct product;
            product.product_id = static_cast<xsd__uint>(productId);
            products->push_back(product);
        }
    }
    result.return_.array = products;
    return Done(entry);
}

int CommandHandlers::Agent__getProductVersions(struct soap* soap, VersionInfoArrayResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_PRODUCT_VERSIONS, PULL | GUID);
    PluginContainer& container = Container(m_agent);
    std::vector<ProductRecord> records;
    {
        CriticalSectionLock hold(container);
        for (const auto& [productId, pluginEntry] : container.GetEntries()) {
            (void)productId;
            ProductRecord record;
            pluginEntry.plugin->getProductVersions(record);
            records.push_back(record);
        }
    }
    ConvertVersionInfoList(soap, records, result.return_);
    return Done(entry);
}

int CommandHandlers::Agent__getProductVersionInfo(struct soap* soap, unsigned int* productid,
                                                  VersionInfoArrayResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_PRODUCT_VERSION_INFO, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    PluginContainer& container = Container(m_agent);
    std::vector<ProductRecord> records;
    {
        CriticalSectionLock hold(container);
        container.GetPluginByProductId(static_cast<int32_t>(productId))->getProductVersionInfo(records);
    }
    ConvertVersionInfoList(soap, records, result.return_);
    return Done(entry);
}

int CommandHandlers::Agent__getProductStatus(struct soap* soap, std::vector<ProductStatus>& v) {
    const std::wstring entry = Begin(soap, MSG_GET_PRODUCT_STATUS, PULL | GUID);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    for (const auto& [productId, pluginEntry] : container.GetEntries()) {
        EnterprisePlugin* plugin = pluginEntry.plugin;
        if (plugin->getInterfaceVersion() < PLUGIN_VERSION_STATUS_CALLBACK) continue;
        int32_t status = 0;
        plugin->getProductStatus(status);
        ProductStatus record;
        record.product_id = productId;
        record.error_status = status;
        v.push_back(record);
    }
    return Done(entry);
}

int CommandHandlers::Agent__getModuleStatus(struct soap* soap, unsigned int* productid, std::vector<ModuleStatus>& v) {
    const std::wstring entry = Begin(soap, MSG_GET_MODULE_STATUS, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    PluginContainer& container = Container(m_agent);
    std::vector<PluginModuleStatus> modules;
    {
        CriticalSectionLock hold(container);
        container.GetPluginByProductId(static_cast<int32_t>(productId))->getModuleStatus(modules);
    }
    ConvertModuleStatusList(modules, static_cast<int32_t>(productId), v);
    return Done(entry);
}

int CommandHandlers::Agent__getAllLogFilesList(struct soap* soap, LogFileArrayResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_LOG_FILES, GUID);
    PluginContainer& container = Container(m_agent);
    {
        CriticalSectionLock hold(container);
        for (const auto& [productId, pluginEntry] : container.GetEntries()) {
            std::vector<PluginLogFile> files;
            pluginEntry.plugin->getAllLogFilesList(files);
            ConvertLogFileList(soap, files, productId, result.return_);
        }
    }
    if (!result.return_.array) {
        result.return_.array = soap_new_std__vectorTemplateOfLogFile(soap);
        if (!result.return_.array) throw Exception(L"Out of memory for the answer.", -1);
    }
    return Done(entry);
}

int CommandHandlers::Agent__commandProduct(struct soap* soap, unsigned int* productid, Command* c, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_COMMAND_PRODUCT, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    if (!c) throw Exception(L"The request carries no command.", -1);
    runProductCommand(productId, *c);
    return Done(entry);
}

void CommandHandlers::runProductCommand(uint32_t productId, const Command& command) {
    if (CKvLogger::instance().isEnabledFor(KvLogDebug)) {
        KVLOG(KvLogDebug, L"Command data:");
        KVLOG(KvLogDebug, Utf8ToWide(command.name));
        for (const CommandParam& parameter : command.parameters) {
            const std::wstring name = Utf8ToWide(parameter.name);
            KVLOG(KvLogDebug, name << L"=" << MaskSecretValue(name, Utf8ToWide(parameter.value)));
        }
    }
    PluginCommand pluginCommand;
    ConvertWireCommandToPlugin(command, pluginCommand);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    container.GetPluginByProductId(static_cast<int32_t>(productId))->commandProduct(pluginCommand);
}

int CommandHandlers::Agent__getProductConfig(struct soap* soap, unsigned int* productid,
                                             ConfigurationResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_PRODUCT_CONFIG, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    PluginConfiguration configuration;
    container.GetPluginByProductId(static_cast<int32_t>(productId))->getProductConfig(configuration);
    ConvertPluginConfigurationToWire(soap, configuration, result.return_);
    return Done(entry);
}

int CommandHandlers::Agent__setProductConfig(struct soap* soap, unsigned int* productid, Configuration* c,
                                             struct empty*) {
    const std::wstring entry = Begin(soap, MSG_SET_PRODUCT_CONFIG, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    if (!c) throw Exception(L"The request carries no configuration.", -1);
    setProductConfiguration(productId, *c);
    return Done(entry);
}

void CommandHandlers::setProductConfiguration(uint32_t productId, const Configuration& configuration) {
    PluginConfiguration pluginConfiguration;
    ConvertWireConfigurationToPlugin(configuration, pluginConfiguration);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    container.GetPluginByProductId(static_cast<int32_t>(productId))->setProductConfig(pluginConfiguration);
}

int CommandHandlers::Agent__updateProduct(struct soap* soap, unsigned int* productid, char* update_uri, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_UPDATE_PRODUCT, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    updateProductFromSource(productId, update_uri ? update_uri : "");
    return Done(entry);
}

void CommandHandlers::updateProductFromSource(uint32_t productId, const std::string& source) {
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    EnterprisePlugin* plugin = container.GetPluginByProductId(static_cast<int32_t>(productId));
    if (plugin->getInterfaceVersion() < PLUGIN_VERSION_UNINSTALL_UPDATE)
        throw Exception(AgentMessage(MSG_PLUGIN_TOO_OLD_FOR_UPDATE, {Utf8ToWide(plugin->m_productName)}), -1);
    const std::wstring text = L"Updating product " + std::to_wstring(productId) + L" from server " + Utf8ToWide(source);
    KVLOG(KvLogTrace, text << L"...");
    plugin->update(source);
    KVLOG(KvLogTrace, text << L"...OK");
}

int CommandHandlers::Agent__installProduct(struct soap* soap, unsigned int* productid, Configuration* installconfig,
                                           Configuration* productconfig, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_INSTALL_PRODUCT, PULL | GUID);
    installProductFromServer(RequiredProductId(productid), installconfig, productconfig);
    return Done(entry);
}

void CommandHandlers::installProductFromServer(uint32_t productId, const Configuration* installConfig,
                                               const Configuration* productConfig) {
    PluginConfiguration setupConfiguration;
    PluginConfiguration productConfiguration;
    if (installConfig) ConvertWireConfigurationToPlugin(*installConfig, setupConfiguration);
    if (productConfig) ConvertWireConfigurationToPlugin(*productConfig, productConfiguration);
    ServerProxy* server = m_agent.GetServerProxy();
    if (!server) throw Exception(L"The agent has no server connection.", -1);
    // Where the package comes from is read once, so that one installation
    // does not mix the two sources.
    const bool fromUpdateManager = m_agent.GetConfiguration().IsPackagesFromPovEnabled();
    const std::wstring updateUri = m_agent.GetConfiguration().GetUpdateUri();
    const uint32_t agentId = m_agent.GetAgentId();
    auto fetch = [&](const CPathString& setupDirectory) {
        BasicProduct product;
        server->GetProductInfo(agentId, productId, product);
        // The server's file name becomes a file in the setup folder: it must
        // be a plain name.
        const std::wstring setupName = Utf8ToWide(product.setup_name);
        if (setupName.empty() || setupName == L"." || setupName == L".." ||
            setupName.find_first_of(L"/\\") != std::wstring::npos)
            throw Exception(L"The server names no valid setup file: \"" + setupName + L"\".", -1);
        if (fromUpdateManager) {
            try {
                downloadProductPackage(updateUri, productId, setupName, setupDirectory);
            } catch (const Exception& e) {
                KVLOG(KvLogError, L"The package of product "
                                      << productId << L" could not be taken from the update manager: " << e.text());
                throw;
            }
        } else {
            server->GetSetupFile(agentId, productId, setupDirectory.getExtend(setupName));
        }
        ProductRecord record;
        record.productId = static_cast<int32_t>(productId);
        record.name = product.product_name;
        record.moduleName = product.plugin_name;
        record.version = product.setup_name;
        return record;
    };
    Installation().Install(static_cast<int32_t>(productId), fetch, setupConfiguration, productConfiguration);
}

int CommandHandlers::Agent__uninstallProduct(struct soap* soap, unsigned int* productid, Configuration* installconfig,
                                             struct empty*) {
    const std::wstring entry = Begin(soap, MSG_UNINSTALL_PRODUCT, PULL | GUID);
    uninstallProductLocally(RequiredProductId(productid), installconfig);
    return Done(entry);
}

void CommandHandlers::uninstallProductLocally(uint32_t productId, const Configuration* installConfig) {
    PluginConfiguration request;
    if (installConfig) ConvertWireConfigurationToPlugin(*installConfig, request);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    EnterprisePlugin* plugin = container.GetPluginByProductId(static_cast<int32_t>(productId));
    if (plugin->getInterfaceVersion() < PLUGIN_VERSION_UNINSTALL_UPDATE) return;
    plugin->uninstall(request);
    // Only this product's setup folder: another product's installation may
    // be using its own at the same time.
    RemoveDir(GetAgentDataPath().getExtend(AGENT_SETUP_FOLDER).getExtend(std::to_wstring(productId)), true, false);
}

// The file operations. A file comes in two requests on one kept-alive
// connection: Agent:setupDimeWrite prepares the connection to stream the next
// attachment into the product's file, Agent:installFile carries it and tells
// the plug-in. Names from the request stay inside the product's folder.

int CommandHandlers::Agent__getFile(struct soap* soap, unsigned int*, char* filename,
                                    struct Agent__getFileResponse& result) {
    const std::wstring entry = Begin(soap, MSG_GET_FILE, GUID);
    DimeClearHooks(soap);
    ClearDimeTargetPath(soap);
    const std::wstring requested = Utf8ToWide(filename ? filename : "");
    PluginContainer& container = Container(m_agent);
    std::vector<std::wstring> listed;
    {
        CriticalSectionLock hold(container);
        for (const auto& [productId, pluginEntry] : container.GetEntries()) {
            (void)productId;
            std::vector<PluginLogFile> files;
            pluginEntry.plugin->getAllLogFilesList(files);
            for (const PluginLogFile& file : files) listed.push_back(Utf8ToWide(file.name));
        }
    }
    const CPathString data = GetAgentDataPath();
    std::vector<CPathString> secrets{data.getExtend(AgentConfig::FILE_NAME)};
    const std::wstring key = m_agent.GetConfiguration().GetSslKeyFile();
    if (!key.empty()) secrets.push_back(key.starts_with(L'/') ? CPathString(key) : GetAgentPath().getExtend(key));
    const CPathString path =
        CheckServedFilePath(requested, listed, ServedFileRoots(container, data, GetAgentPath()), secrets);
    bool converted = false;
    const int fd = convertFileToUnicode(path, data.getExtend(AGENT_TEMP_FOLDER), converted);
    KVLOG(KvLogInfo, L"Sending " << path << (converted ? L" as UTF-16 text" : L""));
    int size = 0;
    void* handle = DimeAdoptSendStream(soap, fd, size);
    result.file.__ptr = static_cast<unsigned char*>(handle);
    result.file.__size = size;
    result.file.id = nullptr;
    result.file.type = soap_strdup(soap, "application/binary");
    result.file.options = DimeOptionText(soap, "filename");
    return Done(entry);
}

int CommandHandlers::Agent__installFile(struct soap* soap, unsigned int* productid, struct xsd__base64Binary*,
                                        struct empty*) {
    const std::wstring entry = Begin(soap, MSG_INSTALL_FILE, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    const std::wstring target = GetDimeTargetPath(soap);
    const bool received = DimeReceivedFile(soap);
    // One set-up takes one attachment.
    DimeClearHooks(soap);
    ClearDimeTargetPath(soap);
    if (target.empty())
        throw Exception(L"No file was prepared on this connection (Agent:setupDimeWrite) for Agent:installFile.", -1);
    if (!received) throw Exception(L"The request carries no attachment for " + target, -1);
    PluginContainer& container = Container(m_agent);
    CriticalSectionLock hold(container);
    container.GetPluginByProductId(static_cast<int32_t>(productId))->installFiles(WideToUtf8(target));
    return Done(entry);
}

int CommandHandlers::Agent__executeFile(struct soap* soap, unsigned int* productid, char* subdirectory, char* fileName,
                                        char* commandLine, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_EXECUTE_FILE, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    const CPathString path =
        resolveProductFilePath(Container(m_agent), static_cast<int32_t>(productId),
                               Utf8ToWide(subdirectory ? subdirectory : ""), Utf8ToWide(fileName ? fileName : ""));
    KVLOG(KvLogInfo, path);
    StartCheckedProgram(m_agent, path, Utf8ToWide(commandLine ? commandLine : ""));
    return Done(entry);
}

int CommandHandlers::Agent__setupDimeWrite(struct soap* soap, unsigned int* productid, char* filename,
                                           char* subdirectory, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_SETUP_DIME_WRITE, PULL | GUID);
    const uint32_t productId = RequiredProductId(productid);
    DimeClearHooks(soap);
    ClearDimeTargetPath(soap);
    const CPathString path =
        resolveProductFilePath(Container(m_agent), static_cast<int32_t>(productId),
                               Utf8ToWide(subdirectory ? subdirectory : ""), Utf8ToWide(filename ? filename : ""));
    KVLOG(KvLogInfo, path);
    DimeReceiveToFile(soap, WideToUtf8(path));
    SetDimeTargetPath(soap, path);
    return Done(entry);
}

int CommandHandlers::Agent__setTasks(struct soap* soap, TaskArray* newTasks, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_SET_TASKS, PULL | GUID);
    IAgentTaskScheduler& scheduler = m_agent.GetTaskScheduler();
    const std::vector<Task> none;
    scheduler.SetTasks(newTasks && newTasks->array ? *newTasks->array : none);
    return Done(entry);
}

int CommandHandlers::Agent__doServerSync(struct soap* soap, struct empty*) {
    const std::wstring entry = Begin(soap, MSG_SERVER_SYNC, GUID);
    if (m_agent.GetConfiguration().IsPullModeEnabled()) m_agent.RequestSynchronization();
    return Done(entry);
}

// The plug-in commands of the local command channel, served over SOAP: the
// guid check first, as for every other operation.

int CommandHandlers::Agent__registerPlugin(struct soap* soap, std::string label, std::string path, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to register plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().RegisterPlugin(Utf8ToWide(label), CheckedPluginPath(m_agent, path));
    return SOAP_OK;
}

int CommandHandlers::Agent__unregisterPlugin(struct soap* soap, std::string label, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to unregister plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().UnregisterPlugin(Utf8ToWide(label));
    return SOAP_OK;
}

int CommandHandlers::Agent__loadPlugin(struct soap* soap, std::string label, std::string path, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to load plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().LoadPlugin(Utf8ToWide(label), CheckedPluginPath(m_agent, path));
    return SOAP_OK;
}

int CommandHandlers::Agent__unloadPlugin(struct soap* soap, std::string label, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to unload plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().UnloadPlugin(Utf8ToWide(label));
    return SOAP_OK;
}

int CommandHandlers::Agent__installPlugin(struct soap* soap, std::string label, std::string path, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to install plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().InstallPlugin(Utf8ToWide(label), CheckedPluginPath(m_agent, path));
    return SOAP_OK;
}

int CommandHandlers::Agent__uninstallPlugin(struct soap* soap, std::string label, struct empty*) {
    KVLOG(KvLogInfo, L"Server asks to uninstall plug-in " << Utf8ToWide(label));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().UninstallPlugin(Utf8ToWide(label));
    return SOAP_OK;
}

int CommandHandlers::Agent__notifyGroupChange(struct soap* soap, std::string name, struct empty*) {
    KVLOG(KvLogInfo, L"Server tells the agent's new group " << Utf8ToWide(name));
    m_agent.CheckRequestGuid(soap);
    m_agent.GetPluginCommands().ChangeGroup(Utf8ToWide(name));
    return SOAP_OK;
}
