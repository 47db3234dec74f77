#pragma once
// The product plug-in interface of the agent.
//
// Every product that the agent manages brings one plug-in: a shared object
// that exports a factory (PluginFactory3, PluginFactory2 or PluginFactory) and
// hands the agent an object derived from EnterprisePlugin. This header is the
// whole binary interface between the agent and its plug-ins. The agent and
// every plug-in compile it alike, with the same compiler (g++) and against the
// same C++ runtime (libstdc++ with its C++11 string ABI), because the object
// layout, the virtual table and the std::string / std::vector objects that
// cross the boundary in both directions must be the same on both sides. The
// layout checks at the end of this header refuse to compile a plug-in that
// would see another layout.
//
// Rules for plug-in writers:
// - Every text is UTF-8 unless an operation says otherwise.
// - The host constructs every "out" argument, the plug-in fills it through
//   the runtime's members (assignment, push_back), the host destroys it.
//   "In" arguments belong to the host and are valid during the call only.
// - The object is created by the plug-in's factory and destroyed by the host
//   through the virtual destructor, so the plug-in's own code frees it.
// - Failures are reported as the common library's Exception (corlibw, a
//   shared object that host and plug-ins link, so its type is one on both
//   sides), or by the results that the operations name.
// - The host calls the operations under its plug-in container lock, one at a
//   time. The lock is re-entrant: a callback made on the calling thread
//   during such a call is safe. But a plug-in must never wait, inside an
//   operation that the host called (stop included), for one of its own
//   threads that is making a callback at that moment: status and version
//   callbacks take the container lock on the host side and would wait for
//   the call that waits for them. Let such threads finish their callback
//   before joining them, or join them outside the host's calls.
// - stop(-1) is called before the object is destroyed; a plug-in must have
//   ended every thread of its own when stop returns true, because the host
//   unloads the shared object afterwards. A plug-in that returns false from
//   stop (or throws) is taken out of service but stays loaded.
// - The callbacks may be called from any thread of the plug-in. A callback
//   the host did not give is null: test the pointer before calling it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- interface versions ---------------------------------------------------

// The host's own interface version, passed to the factories, and the version
// that the base class answers.
constexpr int32_t PLUGIN_INTERFACE_VERSION = 2610;
// Below this version a plug-in is refused.
constexpr int32_t PLUGIN_VERSION_OLDEST_ACCEPTED = 1600;
// From this version on the status callback is given.
constexpr int32_t PLUGIN_VERSION_STATUS_CALLBACK = 1700;
// From this version on uninstall and update are called.
constexpr int32_t PLUGIN_VERSION_UNINSTALL_UPDATE = 2200;
// From this version on the versions callback is given and, when every loaded
// plug-in has it, changes are reported as whole reports.
constexpr int32_t PLUGIN_VERSION_WHOLE_REPORTS = 2600;
// From this version on the log callback is given and the install directory
// is asked.
constexpr int32_t PLUGIN_VERSION_LOG_AND_INSTALL_DIR = 2610;

// ---- records that cross the interface ---------------------------------------

// One name/value pair of a configuration section or of a command.
struct PluginParameter {
    std::string name;
    std::string value;
    bool operator==(const PluginParameter&) const = default;
};

// One section of a product configuration.
struct PluginSection {
    std::string name;
    std::vector<PluginParameter> parameters;
    bool operator==(const PluginSection&) const = default;
};

// A product configuration: its sections and its name.
struct PluginConfiguration {
    std::vector<PluginSection> sections;
    std::string name;
    bool operator==(const PluginConfiguration&) const = default;
};

// A command for a product: its parameters and its name.
struct PluginCommand {
    std::vector<PluginParameter> parameters;
    std::string name;
    bool operator==(const PluginCommand&) const = default;
};

// The version record of a product or of one of its modules.
struct ProductRecord {
    int32_t productId = 0;
    std::string name;        // the product's display name
    std::string moduleName;  // file name of the (main) module
    std::string version;     // first text of the module's version information
    std::string details;     // second text of the module's version information
    int64_t reserved = 0;    // copied along by the host, not read
    bool operator==(const ProductRecord&) const = default;
};

// The state of one module of a product.
struct PluginModuleStatus {
    std::string moduleName;
    int32_t errorStatus = 0;
    int32_t executionStatus = 0;
    std::string details;
    bool operator==(const PluginModuleStatus&) const = default;
};

// One log file that a product offers.
struct PluginLogFile {
    std::string owner;
    std::string name;
    int32_t size = 0;
    int64_t date = 0;  // seconds since 1970
    bool operator==(const PluginLogFile&) const = default;
};

// An event that a product reports; it belongs to the plug-in, and the host
// copies what it needs during the callback.
struct PluginEvent {
    int32_t productId = 0;
    std::string productName;
    std::string actorName;
    int32_t eventLevel = 0;
    int32_t eventType = 0;
    int32_t eventSubtype = 0;
    int32_t issueTime = 0;  // seconds since 1970
    int32_t reserved = 0;   // not read by the host
    std::string msg;
    int32_t msgIndex = 0;
    std::string p1;
    std::string p2;
    std::string p3;
    std::string p4;
    std::string p5;
    int32_t eventAttribute = 0;
    std::string p6;
    std::string p7;
    std::string p8;
    bool operator==(const PluginEvent&) const = default;
};

// ---- callbacks ----------------------------------------------------------------

// What a plug-in tells the host. Each pointer is null unless the host gave it.
struct PluginCallbacks {
    // Every version.
    void (*OnPluginEvent)(const PluginEvent* event) = nullptr;
    // Versions 1700 and later.
    void (*OnPluginStatusChanged)(int32_t productId, int32_t errorStatus) = nullptr;
    // Every version, while the agent's setting asks for it.
    void (*OnPluginConfigurationChanged)(int32_t productId, int32_t renew) = nullptr;
    // Every version; text is UTF-8.
    void (*OnPluginError)(int32_t productId, int32_t errorLevel, const std::string& text) = nullptr;
    // Versions 2600 and later.
    void (*OnPluginVersionsChanged)() = nullptr;
    // Versions 2610 and later; level 0 debug .. 4 error; text in the ANSI
    // code page (UTF-8 on this platform).
    void (*OnPluginLogMessage)(int32_t productId, int32_t level, const std::string& text) = nullptr;
};

// ---- the plug-in object -----------------------------------------------------------

class EnterprisePlugin {
public:
    EnterprisePlugin(const char* productName, int32_t productId)
        : m_productName(productName ? productName : ""), m_productId(productId) {}

    // The order of the virtual operations below is part of the interface:
    // never reorder, insert or remove one.
    virtual ~EnterprisePlugin() = default;
    virtual void ReservedSlot1(void*) {}
    virtual void ReservedSlot2(void*) {}
    virtual void setProductConfig(const PluginConfiguration& configuration) = 0;
    virtual void commandProduct(const PluginCommand& command) = 0;
    virtual void getProductVersionInfo(std::vector<ProductRecord>& versions) = 0;
    virtual void getAllLogFilesList(std::vector<PluginLogFile>& /*logFiles*/) {}
    virtual void installFiles(const std::string& /*text*/) {}
    virtual bool ReservedSlot8() { return true; }
    // false: the product side did not start.
    virtual bool start() { return true; }
    // timeoutMs -1: no limit. false: not stopped.
    virtual bool stop(int32_t /*timeoutMs*/) { return true; }
    virtual void ReservedSlot11(void*, void*) {}
    virtual int32_t getInterfaceVersion() { return PLUGIN_INTERFACE_VERSION; }
    virtual std::string getVendor() { return "ORLANI"; }
    virtual void getProductVersions(ProductRecord& record) = 0;
    virtual void getProductConfig(PluginConfiguration& configuration) = 0;
    virtual void getProductStatus(int32_t& status) = 0;
    virtual void getModuleStatus(std::vector<PluginModuleStatus>& modules) = 0;
    // Called only for plug-ins of version 2200 and later.
    virtual void uninstall(const PluginConfiguration& request) = 0;
    virtual void update(const std::string& source) = 0;
    // Asked only of plug-ins of version 2610 and later. When it returns
    // false, directory is the base directory for files that the server sends
    // for the product; an empty text means the plug-in's own directory.
    virtual bool getInstallDirectory(std::string& /*directory*/) { return false; }

    EnterprisePlugin(const EnterprisePlugin&) = delete;
    EnterprisePlugin& operator=(const EnterprisePlugin&) = delete;

    // Fields, in this order. The host reads the product id and writes the
    // callbacks; it does not touch the two first texts.
    std::string m_firstText;
    std::string m_secondText;
    std::string m_productName;
    int32_t m_productId;
    PluginCallbacks m_callbacks;
};

// ---- factories exported by a plug-in (extern "C", undecorated names) ---------------

extern "C" {
// hostVersion: the host's interface version (2610).
typedef EnterprisePlugin* (*PluginFactory3Function)(int32_t hostVersion);
// directory and name of the plug-in's file (UTF-8), hostVersion as above.
typedef EnterprisePlugin* (*PluginFactory2Function)(const char* directory, const char* name, int32_t hostVersion);
typedef EnterprisePlugin* (*PluginFactoryFunction)(const char* directory, const char* name);
}

constexpr const char PLUGIN_FACTORY3_NAME[] = "PluginFactory3";
constexpr const char PLUGIN_FACTORY2_NAME[] = "PluginFactory2";
constexpr const char PLUGIN_FACTORY_NAME[] = "PluginFactory";

// ---- layout checks --------------------------------------------------------------------
// The interface holds only for this layout (x86-64, libstdc++ with the C++11
// string ABI). A plug-in built otherwise must not compile against it.

#if !defined(__GNUC__) || !defined(__x86_64__)
#error "The plug-in interface is defined for g++ on x86-64 only"
#endif
#if !defined(_GLIBCXX_USE_CXX11_ABI) || _GLIBCXX_USE_CXX11_ABI != 1
#error "The plug-in interface needs libstdc++ with the C++11 string ABI (_GLIBCXX_USE_CXX11_ABI=1)"
#endif

static_assert(sizeof(void*) == 8);
static_assert(sizeof(std::string) == 32);
static_assert(sizeof(std::vector<PluginParameter>) == 24);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(EnterprisePlugin, m_firstText) == 8);
static_assert(offsetof(EnterprisePlugin, m_secondText) == 40);
static_assert(offsetof(EnterprisePlugin, m_productName) == 72);
static_assert(offsetof(EnterprisePlugin, m_productId) == 104);
static_assert(offsetof(EnterprisePlugin, m_callbacks) == 112);
static_assert(sizeof(EnterprisePlugin) == 160);
#pragma GCC diagnostic pop

static_assert(sizeof(PluginCallbacks) == 6 * sizeof(void*));
static_assert(offsetof(PluginCallbacks, OnPluginEvent) == 0);
static_assert(offsetof(PluginCallbacks, OnPluginStatusChanged) == 8);
static_assert(offsetof(PluginCallbacks, OnPluginConfigurationChanged) == 16);
static_assert(offsetof(PluginCallbacks, OnPluginError) == 24);
static_assert(offsetof(PluginCallbacks, OnPluginVersionsChanged) == 32);
static_assert(offsetof(PluginCallbacks, OnPluginLogMessage) == 40);

static_assert(offsetof(PluginEvent, productId) == 0);
static_assert(offsetof(PluginEvent, productName) == 8);
static_assert(offsetof(PluginEvent, actorName) == 40);
static_assert(offsetof(PluginEvent, eventLevel) == 72);
static_assert(offsetof(PluginEvent, eventType) == 76);
static_assert(offsetof(PluginEvent, eventSubtype) == 80);
static_assert(offsetof(PluginEvent, issueTime) == 84);
static_assert(offsetof(PluginEvent, reserved) == 88);
static_assert(offsetof(PluginEvent, msg) == 96);
static_assert(offsetof(PluginEvent, msgIndex) == 128);
static_assert(offsetof(PluginEvent, p1) == 136);
static_assert(offsetof(PluginEvent, p5) == 264);
static_assert(offsetof(PluginEvent, eventAttribute) == 296);
static_assert(offsetof(PluginEvent, p6) == 304);
static_assert(offsetof(PluginEvent, p8) == 368);
static_assert(sizeof(PluginEvent) == 400);

static_assert(offsetof(ProductRecord, productId) == 0);
static_assert(offsetof(ProductRecord, name) == 8);
static_assert(offsetof(ProductRecord, moduleName) == 40);
static_assert(offsetof(ProductRecord, version) == 72);
static_assert(offsetof(ProductRecord, details) == 104);
static_assert(offsetof(ProductRecord, reserved) == 136);
static_assert(sizeof(ProductRecord) == 144);

static_assert(offsetof(PluginModuleStatus, moduleName) == 0);
static_assert(offsetof(PluginModuleStatus, errorStatus) == 32);
static_assert(offsetof(PluginModuleStatus, executionStatus) == 36);
static_assert(offsetof(PluginModuleStatus, details) == 40);
static_assert(sizeof(PluginModuleStatus) == 72);

static_assert(offsetof(PluginLogFile, owner) == 0);
static_assert(offsetof(PluginLogFile, name) == 32);
static_assert(offsetof(PluginLogFile, size) == 64);
static_assert(offsetof(PluginLogFile, date) == 72);
static_assert(sizeof(PluginLogFile) == 80);

static_assert(offsetof(PluginParameter, value) == 32 && sizeof(PluginParameter) == 64);
static_assert(offsetof(PluginSection, parameters) == 32 && sizeof(PluginSection) == 56);
static_assert(offsetof(PluginConfiguration, name) == 24 && sizeof(PluginConfiguration) == 56);
static_assert(offsetof(PluginCommand, name) == 24 && sizeof(PluginCommand) == 56);
