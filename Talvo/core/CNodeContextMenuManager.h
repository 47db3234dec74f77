#pragma once
// The node verbs of computer, group and product nodes: what a node adds at
// its menu's placeholder, the node-permission checks of its commands, and
// the software query that gates its product views.
//
// Command ids of the verbs:
//   32989        inherit the automatic update mode settings (toggle)
//   32990        no update mirror (the selected server cleared)
//   32991        the explanation shown when the server knows no mirror
//   32992        use the mirror's test mode (toggle)
//   34000-34999  update mirror number (id - 34000) of the known servers
//   35000-39999  product configuration verbs
//   40000-50999  product set-up and modify verbs
//   51000-60999  product commands: 51000 + the command's position in the
//                nodes' command list read when the menu was built
// The configuration and set-up families are added with the product
// configuration sheets; until then no entry of their ranges is put into a
// menu.

#include "CBaseNodeItem.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CConfigTree;
class CManagementCenter;
class CServerConnection;
class CStaticNode;
struct CNodeCommandRecord;

class CNodeContextMenuManager {
public:
    static constexpr long kInheritCommand = 32989;
    static constexpr long kNoMirrorCommand = 32990;
    static constexpr long kNoMirrorKnownCommand = 32991;
    static constexpr long kTestModeCommand = 32992;
    static constexpr long kFirstMirrorCommand = 34000;
    static constexpr long kLastMirrorCommand = 34999;
    static constexpr long kFirstNodeVerb = 35000;
    static constexpr long kFirstSetupVerb = 40000;
    static constexpr long kFirstProductCommand = 51000;
    static constexpr long kEndOfNodeVerbs = 61000;  // the first id after them

    CNodeContextMenuManager(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind, bool virtualGroupMember);

    uint32_t GetNodeId() const { return m_nodeId; }
    int32_t GetIconKind() const { return m_iconKind; }
    bool IsVirtualGroupMember() const { return m_virtualGroupMember; }

    // Adds the node verbs at the placeholder for the nodes of the list:
    // reads the node's automatic update mode settings (kept for the
    // commands of this menu) and adds their entries. Nothing without a
    // connection or for an empty list.
    HRESULT AddMenuItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);

    // Whether the user holds the node permission on every node of the
    // list; false for an empty list or without a connection.
    bool HasPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& permission) const;

    // Asks the server for the software of the nodes (kept as the nodes'
    // software information) and answers whether that gave any: with
    // productId -1 any software id, else that product among the software
    // of the nodes. ignorePendingOps is handed to the server.
    bool CheckNode(const std::vector<uint32_t>& nodeIds, int32_t ignorePendingOps, int32_t productId);
    // The installed products of the nodes (the software of any of them);
    // false when the query failed.
    bool GetInstalledProducts(const std::vector<uint32_t>& nodeIds, std::vector<uint32_t>& products);
    // The software information of the last successful query.
    const std::optional<CNodesSoftwareInfoRecord>& GetSoftwareInfo() const { return m_softwareInfo; }

    // The automatic update mode settings as read when the menu was built.
    const CAutomaticUpdateModeRecord& GetAutomaticUpdateSettings() const { return m_autoUpdate; }
    bool HasAutomaticUpdateSettings() const { return m_autoUpdateRead; }
    // Runs commands 32989-32992 and 34000-34999 for the node with the
    // settings read for the menu; handled when the id is one of them. A
    // mirror number beyond the known servers does nothing.
    HRESULT RunAutomaticUpdateCommand(long commandId, bool& handled);

    // The product verbs of the three ranges; handled stays false for an id
    // that no family added.
    HRESULT ProcessNodeVerb(long commandId, const std::vector<uint32_t>& nodeIds, bool& handled);

    // The product commands of the menu's nodes as read when the menu was
    // built (the entries 51000 onwards).
    const std::vector<CNodeCommandRecord>& GetProductCommands() const;

    // The dialog of a product command, installed by the console with
    // dialogs: shows the command's dialog for the nodes over its parameter
    // tree; 1 (IDOK) with the tree filled and, when the user scheduled the
    // command, the task; any other result sends nothing.
    using ProductCommandRunner = int (*)(CStaticNode& root, const std::vector<uint32_t>& nodeIds,
                                         const CNodeCommandRecord& command, CConfigTree& parameters,
                                         std::unique_ptr<CTaskRecord>& task);
    static void SetProductCommandRunner(ProductCommandRunner runner);
    static bool IsNodeVerb(long commandId) { return commandId >= kFirstNodeVerb && commandId < kEndOfNodeVerbs; }

private:
    CServerConnection* Connection() const;
    HRESULT AddAutomaticUpdateItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    HRESULT AddProductCommandItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    // Reads the command's parameters, runs its dialog and sends it.
    void RunProductCommand(const CNodeCommandRecord& command, const std::vector<uint32_t>& nodeIds);

    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    int32_t m_iconKind;
    bool m_virtualGroupMember;
    CAutomaticUpdateModeRecord m_autoUpdate;
    bool m_autoUpdateRead = false;
    std::optional<CNodesSoftwareInfoRecord> m_softwareInfo;
    std::vector<CNodeCommandRecord> m_productCommands;
};
