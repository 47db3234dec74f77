#pragma once
// A description of nodes of the server's tree as a configuration tree: one
// item per node below the root, named by the node id in decimal and valued
// with the node's kind word, holding the node's fields as keys; optionally a
// root child "ParentID" naming the node whose children are described.
//
// The server builds descriptions with AddNode (replies and change
// notifications); the console reads them with First/Next and the readers,
// which give the documented defaults for missing keys and past the end.
//
// The object works either on its own tree or on one owned elsewhere (the
// constructor with a tree, Reset); a copy works on the same tree as the
// original.

#include "DataTypes/CConfigTree.h"
#include "DataTypes/ConsoleNodeRecord.h"

#include <cstdint>
#include <vector>
#include <string>

class CNodeInfoTree {
public:
    CNodeInfoTree();
    explicit CNodeInfoTree(CConfigTree* tree);
    CNodeInfoTree(const CNodeInfoTree& other);
    CNodeInfoTree& operator=(const CNodeInfoTree& other);
    virtual ~CNodeInfoTree();

    // Works on the given tree from now on; cursor at its first child.
    void Reset(CConfigTree* tree);
    CConfigTree* GetTree() const { return m_tree; }
    // Destroys all children of the tree.
    void Clear();

    // Cursor to the first item (a child that has "NodeInfoTagName").
    bool First();
    // Advances to the next item; false when none is left.
    bool Next();
    // The current item; past the end, the root's first child (null when the
    // root has none).
    CConfigTree* GetCurrentItem() const;

    std::wstring GetName() const;
    std::wstring GetNetName() const;
    int32_t GetDataType() const;
    uint32_t GetError() const;
    uint32_t GetSoftwareID() const;
    uint32_t GetParentID() const;
    uint32_t GetNodeStatus() const;
    bool HasChildren() const;
    // Empties and fills the list only when the item has the key.
    void GetSoftwareIDs(std::vector<uint32_t>& ids) const;
    uint32_t GetNodeID() const;
    int32_t GetNodeKind() const;
    bool FillNodeInfo(ConsoleNodeRecord& record) const;
    bool IsEndMarker() const;
    // The root's "ParentID"; 0xFFFFFFFF when absent.
    uint32_t GetDescribedParentID() const;

    // Adds an item for the record and returns it.
    CConfigTree* AddNode(const ConsoleNodeRecord& record);
    CConfigTree* AddNode(uint32_t nodeId, int32_t kind, int32_t dataType, const std::wstring& displayName,
                         const std::wstring& netName, bool hasChildren, uint32_t error, uint32_t softwareId,
                         uint32_t parentId, uint32_t nodeStatus, const std::vector<uint32_t>& softwareIds);
    // The item that tells a reader of a listing in parts that nothing follows.
    CConfigTree* AddEndMarker(int32_t kind, int32_t dataType);
    void SetDescribedParentID(uint32_t id);

    // The display name of the end marker.
    static constexpr const wchar_t* kEndMarkerName = L"NoMoreItemsAvail";

private:
    bool AtEnd() const;
    // The current item when the cursor is on one, else null.
    const CConfigTree* Current() const;
    void SkipToItem();

    CConfigTree* m_tree;
    CConfigTree m_ownTree;
    CConfigTree::Children::const_iterator m_cursor;
};
