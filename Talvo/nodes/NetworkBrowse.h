#pragma once
// What the network root and the browsed network entries share: the server
// connection and node registry of the session, the children request with
// its busy image, and the making of a child from one record of a browse
// listing.

#include "CAsyncChangeRecord.h"
#include "mmc/MmcTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CClientManager;
class CHelperNode;
class CManagementCenter;
class CNetworkNode;
class CServerConnection;
class IConsole2;

namespace NetworkBrowse {

// The name of the record that ends a browse listing.
inline constexpr const wchar_t* kEndMarker = L"NoMoreItemsAvail";

CServerConnection* Connection(CManagementCenter* snapIn);
CClientManager* Clients(CManagementCenter* snapIn);

// The "Managed" key of a record's tree: true exactly for "1"; found is
// false without the key.
bool ReadManaged(const CConfigTree& item, bool& found);

// Writes the node's images into its records and its scope item.
void ShowIcons(CHelperNode& node);

// Asks the server to browse the entry's children (they come as changes of
// kind 1): without a connection a warning box. False when nothing was
// requested; the caller shows the busy image when it was.
bool RequestChildren(CHelperNode& node, uint32_t entryId);

// Makes the child of a listing record (not the end marker), registers it
// under its entry id, inserts its scope item below the parent's and keeps
// it in the list. With managedTest, a computer takes the record's
// "Managed" key and shows the busy image until its information comes.
CNetworkNode* AddChild(CHelperNode& parent, std::vector<std::unique_ptr<CNetworkNode>>& children,
                       const CAsyncChangeRecord& record, bool managedTest);

// The view change by which a parent that a view shows lists a new child
// in that view's result pane (the hint is the child), and the listing of
// one child as a result item.
inline constexpr LPARAM kChildListed = 3;
void ListInAllViews(CHelperNode& parent, CNetworkNode& child);
void InsertResultItem(IConsole2* console, CNetworkNode& child);

// Deletes the child scope items of the node in the console; true when the
// console did.
bool DeleteChildItems(CHelperNode& node);

// The browsed entry of that id, when one is registered and not removed.
CNetworkNode* FindEntry(CClientManager& clients, uint32_t entryId);

// Takes the managed flags of the entries of these ids and of every entry
// below them from the server again, depth first: an entry with computer
// children asks for its listing (GetNetworkNodeChildrenSyncDime). The
// entries are looked up by id at every step, so that one added or deleted
// by a change applied while a call waits is met or passed over, never
// used after it went.
void RefreshManagedFlags(CServerConnection& connection, CClientManager& clients, std::vector<uint32_t> entryIds);

// Computers came into or left the managed tree: the browsed entries of the
// console take their managed flags from the server again. A network that
// was never browsed asks nothing.
void RefreshNetworkEntries(CManagementCenter* snapIn);

}  // namespace NetworkBrowse
