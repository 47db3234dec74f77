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
//   35000-39999  product configuration: 35000 + the product's position in
//                the menu's product list (the software of any of the nodes,
//                in the server's order)
//   40000-50999  product set-up (40000 + 2 * position) and modify
//                (40000 + 2 * position + 1) of the same list: set-up for a
//                product that matches the nodes' systems but is not on all
//                of them, modify for a product on any of them
//   51000-60998  product commands: 51000 + the command's position in the
//                nodes' command list read when the menu was built
//   60999        copy files of this machine to the computers (computer and
//                group menus)

#include "CBaseNodeItem.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CConfigTree;
class CManagementCenter;
struct ConfigurationRecord;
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
    static constexpr long kCopyFilesCommand = 60999;
    static constexpr long kEndOfNodeVerbs = 61000;  // the first id after them
    // The product whose folder on the computers takes copied files: the
    // agent, which every managed computer has.
    static constexpr uint32_t kCopyFilesProduct = 3;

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
    // tree; 1 (IDOK) with the tree filled sends the command at once,
    // kScheduledCommand (12325) with the tree filled and the task adds the
    // command as a task of the nodes; any other result sends nothing. commandList is
    // the product's command list (the console's own dialog shows it when the
    // product's plug-in gives none).
    static constexpr int kScheduledCommand = 12325;
    using ProductCommandRunner = int (*)(CStaticNode& root, const std::vector<uint32_t>& nodeIds,
                                         const CNodeCommandRecord& command, const ConfigurationRecord& commandList,
                                         CConfigTree& parameters, std::unique_ptr<CTaskRecord>& task);
    static void SetProductCommandRunner(ProductCommandRunner runner);
    // A scheduled command's task runs the command with the parameters of
    // the tree's section of that name (else its first section).
    static void SetTaskCommand(CTaskRecord& task, const std::wstring& commandName, const CConfigTree& parameters);

    // The sheet of a product's configuration, set-up or modify data,
    // installed by the console with dialogs. It shows the product's pages
    // from the description, or without sections the product's GUI plug-in
    // dialog, over the three trees of the node; the own tree holds what
    // the user stored. Answers the sheet's result (1 OK, 341 store only,
    // anything else: nothing to send) or kNoSheet when neither could be
    // made.
    enum class DataKind { Configuration, Setup, Modify };
    struct ProductSheetRequest {
        DataKind kind = DataKind::Configuration;
        uint32_t productId = 0;
        std::wstring productName;
        int mode = 0;  // the sheet's mode: 0/1, or 3/2 without OK
    };
    static constexpr int kNoSheet = -2;
    using ProductSheetRunner = int (*)(CStaticNode& root, const ProductSheetRequest& request,
                                       const ConfigurationRecord& description, const CConfigTree& parentTree,
                                       const CConfigTree& completeTree, CConfigTree& ownTree);
    static void SetProductSheetRunner(ProductSheetRunner runner);
    // The client administrator's account for a set-up (installed with the
    // dialogs); false when the user cancelled.
    using CredentialsRunner = bool (*)(CStaticNode& root, std::wstring& login, std::wstring& password);
    static void SetCredentialsRunner(CredentialsRunner runner);

    // The product entries of the menu as built (configuration, set-up and
    // modify share the list).
    struct MenuProduct {
        uint32_t productId = 0;
        std::wstring name;
    };
    const std::vector<MenuProduct>& GetMenuProducts() const { return m_menuProducts; }

    // The verbs themselves, for the nodes given.
    void RunConfiguration(uint32_t productId, const std::wstring& productName, const std::vector<uint32_t>& nodeIds);
    void RunSetupOrModify(uint32_t productId, const std::wstring& productName, bool setup,
                          const std::vector<uint32_t>& nodeIds);
    // The set-up of a product that is not in the menu (a package pasted
    // onto a computer), named as the menu names it.
    void RunSetup(uint32_t productId, const std::vector<uint32_t>& nodeIds) {
        RunSetupOrModify(productId, ProductName(productId), true, nodeIds);
    }
    static bool IsNodeVerb(long commandId) { return commandId >= kFirstNodeVerb && commandId < kEndOfNodeVerbs; }

    // The copy-files dialog, installed by the console with dialogs: the
    // user's choice of local files, the target directory below the product's
    // folder on the computers and the one file to run there (empty: none)
    // with its parameters. True after OK.
    struct CopyFilesChoice {
        std::vector<std::wstring> files;
        std::wstring targetDirectory;
        std::wstring fileToRun;
        std::wstring parameters;
    };
    using CopyFilesRunner = bool (*)(CStaticNode& root, CopyFilesChoice& choice);
    static void SetCopyFilesRunner(CopyFilesRunner runner);
    // Whether the menu offers the copy-files command: computers and
    // ordinary groups (not products, not virtual groups).
    bool OffersCopyFiles() const { return m_iconKind == 3 || m_iconKind == 4; }
    // The copy-files command for the nodes: the dialog, then the files to
    // the server with the command line target directory + "\\" + file to
    // run. Nothing is sent on Cancel or without a connection.
    void RunCopyFiles(const std::vector<uint32_t>& nodeIds);
    // The adaptation of a configuration description to the node's
    // profile. profiles are the product's (name, label) pairs; a section of
    // a profile is named "[" name "]" and more. Sections of no profile stay;
    // of the profiles that have sections here, the node's is the first whose
    // sections the node's own tree holds, else the first; the sections of
    // every other profile go. Case does not count in the names.
    static void AdaptToProfile(ConfigurationRecord& description,
                               const std::vector<std::pair<std::wstring, std::wstring>>& profiles,
                               const CConfigTree& ownTree);

private:
    CServerConnection* Connection() const;
    HRESULT AddAutomaticUpdateItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    HRESULT AddProductCommandItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    HRESULT AddProductDataItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    HRESULT AddCopyFilesItem(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds);
    std::wstring ProductName(uint32_t productId) const;
    // Yes to the question about several nodes (always for one node).
    static bool ConfirmSeveral(uint32_t message, size_t count);
    // Runs the product's sheet of that kind; kNoSheet (after saying so)
    // when none can be made, else the sheet's end.
    static int RunProductSheet(CStaticNode& root, DataKind kind, uint32_t productId, const std::wstring& productName,
                               int mode, const ConfigurationRecord& description, const CConfigTree& parentTree,
                               const CConfigTree& completeTree, CConfigTree& ownTree);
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
    std::vector<MenuProduct> m_menuProducts;
    // Per product of m_menuProducts: whether set-up and modify are offered.
    std::vector<bool> m_setupOffered;
    std::vector<bool> m_modifyOffered;
    // Whether the menu as built holds the copy-files command.
    bool m_copyFilesAdded = false;
};
