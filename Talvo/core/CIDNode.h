#pragma once
// The base of nodes that stand for an entity of the server's node tree: the
// node id, the virtual-group member flag and the handlers of the changes
// the asynchronous channel delivers. Each handler answers true when it took
// the change; the base takes none.

#include "CAsyncChangeRecord.h"

#include <cstdint>
#include <string>

class CIDNode {
public:
    CIDNode(uint32_t nodeId, bool virtualGroupMember) : m_nodeId(nodeId), m_virtualGroupMember(virtualGroupMember) {}
    virtual ~CIDNode() = default;

    uint32_t GetNodeId() const { return m_nodeId; }
    bool IsVirtualGroupMember() const { return m_virtualGroupMember; }
    // A node whose scope item went is passed over by the handlers.
    virtual bool IsRemoved() const { return false; }

    virtual bool OnBrowseResult(const CAsyncChangeRecord&) { return false; }
    virtual bool OnNodeChanged(const CAsyncChangeRecord&) { return false; }
    virtual bool OnNodeInfoUpdate(const CAsyncChangeRecord&) { return false; }
    virtual bool OnNodeStatusUpdate(const CAsyncChangeRecord&) { return false; }
    virtual bool OnNodeInserted(const CAsyncChangeRecord&) { return false; }
    virtual bool OnNodeRemoved(const CAsyncChangeRecord&) { return false; }
    virtual bool DeleteChildNodes() { return false; }
    virtual bool OnNodeErrors(const CConfigTree&) { return false; }
    virtual bool SetNodeName(const std::wstring&) { return false; }
    // The id of the group this node is shown under; -1 when none.
    virtual int32_t GetParentGroupId() const { return -1; }

private:
    uint32_t m_nodeId;
    bool m_virtualGroupMember;
};
