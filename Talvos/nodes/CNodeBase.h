#pragma once
// What every node of the server's tree of groups and computers shares: its
// id, the link to its parent and its owned children, its data tree with the
// data sets, its rights table, its task version, its automatic-update
// settings, its own log file and the counters that jobs use.
//
// The data tree's root has an empty value and the children
//   "inheritable"                        data the descendants inherit
//   "inheritable"/"inheritablesetup"/id  setup data of product id
//   "inheritable"/"inheritableconfig"/id configuration data of product id
//   "specific"                           data of this node only
//   "temporary"                          data of this node only
// (a product id in decimal without leading zeros). Data sets are created on
// demand.
//
// Nodes take no lock of their own: every caller holds the node container's
// tree lock. Only the hold count is changed by interlocked operations.

#include "nodes/CNodeUserPermissions.h"
#include "nodes/NodeIdCounter.h"

#include "DataTypes/CConfigTree.h"
#include "service/CKvLocalizedLogFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A node's automatic-update settings.
struct AutoUpdateSettings {
    bool inherit = true;             // take the settings of the parent
    std::wstring server;             // the update mirror to use
    bool testMode = false;           // use the mirror's test address
    bool testModeActivated = false;  // copied with the record, never stored
};

// The automatic product installation setting of a node.
struct ProductInstallSettings {
    std::vector<uint32_t> productIds;
    bool enabled = false;
    bool inherited = true;
    bool agent = false;
    bool uninstall = false;
};

class CNodeBase {
public:
    using Children = std::vector<std::unique_ptr<CNodeBase>>;

    // The log line format and size limit of every node's own log.
    static constexpr const wchar_t* kNodeLogFormat = L"[%date%,%time%] %loglevel% %logstring%\n";
    static constexpr uint64_t kNodeLogMaxSize = 8388608;
    // The agent's own product id.
    static constexpr uint32_t kAgentProductId = 3;

    // An id of NODE_ID_NONE takes the next id of the counter. The parent is
    // recorded only; AddChild links a child. The root (id 0) never inherits
    // automatic-update settings.
    CNodeBase(uint32_t ownerContext, CNodeBase* parent, uint32_t id);
    CNodeBase(uint32_t ownerContext, uint32_t id);
    virtual ~CNodeBase();

    CNodeBase(const CNodeBase&) = delete;
    CNodeBase& operator=(const CNodeBase&) = delete;

    // ---- Virtual operations ----

    // Replaces the data tree by a copy of tree and reads the members from its
    // specific data. True.
    bool LoadData(const CConfigTree& tree);
    // The same, taking over tree itself (left empty) instead of a copy.
    virtual bool LoadData(CConfigTree&& tree);
    // out becomes a copy of UpdateData(). True.
    virtual bool GetData(CConfigTree& out);
    // Writes the members back into the specific data; the data tree.
    virtual CConfigTree& UpdateData();
    virtual bool IsComputer() const = 0;
    // Removes the first "SoftwareID" of the id and, when one was removed, the
    // product's configuration and setup data; with recurse on a group the
    // same for each direct child (without recursion). True when this node
    // had the id.
    virtual bool RemoveSoftwareID(uint32_t productId, bool recurse);
    // The "SoftwareID" values that are neither empty nor "-1", in tree order.
    // The flags matter for computers only.
    virtual void GetSoftwareIDs(std::vector<uint32_t>& out, bool includeUnavailable, bool unadjusted);
    // The level of the subtree: 1 when a child answers 1, else the last
    // non-zero answer of the children, else 0.
    virtual uint32_t GetErrorLevel(uint32_t productId);
    // True when any child has an error state.
    virtual bool HasErrorState();
    // Removes matching error entries below (productId / errorId may be
    // 0xFFFFFFFF for any); appends the ids of changed nodes. True on a change.
    virtual bool ResetErrorStates(uint32_t productId, uint32_t errorId, std::vector<uint32_t>& changedIds) = 0;
    // Writes "SpecificAvail" (messages 7576/7577: whether the node's own
    // configuration data holds a product with data) and answers 19999.
    virtual int32_t GetStatus(CConfigTree& info);

    // ---- Tree ----

    uint32_t GetId() const { return m_id; }
    uint32_t GetOwnerContext() const { return m_ownerContext; }
    CNodeBase* GetParent() const { return m_parent; }
    const Children& GetChildren() const { return m_children; }
    // Links the child below this node (its parent becomes this node) and
    // appends it; the node owns it from then on.
    CNodeBase* AddChild(std::unique_ptr<CNodeBase> child);
    // Deletes a child with its subtree, after deleting the log files of the
    // subtree. False when it is no child of this node.
    bool DeleteChild(CNodeBase* child);
    // Unlinks a child without deleting it; null when it is no child.
    std::unique_ptr<CNodeBase> DetachChild(CNodeBase* child);
    // Deletes all children; true when there were any.
    bool DeleteChildren();

    // ---- Name, log ----

    // The specific key "name" (setting creates the specific data).
    void SetName(const std::wstring& name);
    // Leaves out unchanged when there is no specific data.
    void GetName(std::wstring& out) const;
    std::wstring GetName() const;

    const std::wstring& GetLogFileName() const { return m_logFileName; }
    void SetLogFileName(const std::wstring& name) { m_logFileName = name; }
    // Opens the node's own log in the directory: a node without a log file
    // name gets a new unique one first (MakeNodeLogFileName). Level: the
    // server configuration's log level; format kNodeLogFormat; at most
    // kNodeLogMaxSize bytes.
    void InitLogFile(const std::wstring& logDirectory);
    // The same with the log directory held open (loading starts the logs
    // of a whole tree).
    void InitLogFile(const std::wstring& logDirectory, const CKvLogDirectory& openDirectory);
    // Deletes the current log file of this node and of every node below.
    void DeleteLogFiles();
    CKvLocalizedLogFile& GetNodeLog() { return m_log; }

    // ---- Rights ----

    CNodeUserPermissions& GetPermissions() { return m_permissions; }
    const CNodeUserPermissions& GetPermissions() const { return m_permissions; }
    // The rights of a node without stored rights (the root: the all-users
    // entry "All"); sets the process-wide node-data-changed flag when that
    // changed anything.
    void ResetDefaultPermissions();

    // ---- Task version ----

    // The sum of the task versions of this node and of all its ancestors.
    int32_t GetTaskVersion() const;
    int32_t GetOwnTaskVersion() const { return m_taskVersion; }
    // A new pseudo-random own task version (0 to 32767) that differs from the
    // old one; returns it.
    int32_t NewTaskVersion();

    // ---- Automatic update ----

    AutoUpdateSettings GetAutoUpdateSettings() const { return m_autoUpdate; }
    void SetAutoUpdateSettings(const AutoUpdateSettings& settings) { m_autoUpdate = settings; }

    // ---- Data sets ----

    CConfigTree& GetDataTree() { return m_data; }
    const CConfigTree& GetDataTree() const { return m_data; }
    // The data sets, null when absent.
    CConfigTree* GetSpecificData();
    const CConfigTree* GetSpecificData() const;
    CConfigTree* GetInheritableData();
    const CConfigTree* GetInheritableData() const;
    CConfigTree* GetTemporaryData();
    CConfigTree* GetConfigData(uint32_t productId);
    const CConfigTree* GetConfigData(uint32_t productId) const;
    CConfigTree* GetSetupData(uint32_t productId);
    const CConfigTree* GetSetupData(uint32_t productId) const;
    // The data sets, created with their missing levels; inheritableCreated
    // (when given) tells whether the "inheritable" level was created.
    CConfigTree& EnsureSpecificData();
    CConfigTree& EnsureTemporaryData();
    CConfigTree& EnsureInheritableData(bool* inheritableCreated = nullptr);
    CConfigTree& EnsureConfigData(uint32_t productId, bool* inheritableCreated = nullptr);
    CConfigTree& EnsureSetupData(uint32_t productId, bool* inheritableCreated = nullptr);

    // out's inheritable data becomes a copy of this node's own; nothing when
    // the node has none.
    void GetInheritableData(CConfigTree& out) const;
    // This node's inheritable data becomes a copy of tree's; nothing when
    // tree has none.
    void SetInheritableData(const CConfigTree& tree);
    // out: the own specific and temporary data, and the inheritable data of
    // the root merged down the parent chain to this node (a value closer to
    // the node wins; nothing is removed).
    void GetEffectiveData(CConfigTree& out);
    // The effective configuration of the agent sets "agent.general" /
    // "use_pull_mode" to exactly "true".
    bool UsesPullMode();

    void RemoveProductData(uint32_t productId);
    bool HasProductData(uint32_t productId) const;

    // On a computer: adds "SoftwareID" unless present and creates the
    // product's data sets; true when added. On a group: with recurse, the
    // AND over the direct children (without recursion); else false.
    bool AddSoftwareID(uint32_t productId, bool recurse);
    bool HasSoftwareID(uint32_t productId, bool includeUnavailable, bool unadjusted);

    void SetProductInstall(const ProductInstallSettings& settings);
    // The own setting, else the nearest ancestor's with inherited set, else
    // the default record (inherited set).
    void GetProductInstall(ProductInstallSettings& out, bool own) const;

    void SetCommand(const std::wstring& name, const CConfigTree& command);
    bool GetCommand(const std::wstring& name, CConfigTree& out) const;

    // ---- Busy state ----

    // A computer: whether a job holds it; a group: whether a job holds any
    // computer below.
    bool IsHeldInSubtree() const;

protected:
    // Reads the members from the specific data (LoadData).
    void ReadMembers();
    // Writes them back (UpdateData).
    void WriteMembers();
    // InitLogFile, with the directory held open or not.
    void StartLog(const std::wstring& logDirectory, const CKvLogDirectory* openDirectory);

    CKvLocalizedLogFile m_log;
    std::wstring m_logFileName;
    uint32_t m_id;
    CNodeBase* m_parent;
    Children m_children;
    CConfigTree m_data;
    // Set by the container to ask the job that holds a computer to stop.
    volatile uint8_t m_stopFlag = 0;
    // Live holds by jobs; interlocked only.
    volatile int32_t m_holdCount = 0;
    uint32_t m_ownerContext;
    CNodeUserPermissions m_permissions;
    int32_t m_taskVersion = 0;
    AutoUpdateSettings m_autoUpdate;
};
