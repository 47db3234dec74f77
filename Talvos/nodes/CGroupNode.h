#pragma once
// A group of the node tree; the root (id 0) is one. A group adds nothing to
// CNodeBase but the root's automatic-update default and the reset of error
// states over its children.

#include "nodes/CNodeBase.h"

class CGroupNode : public CNodeBase {
public:
    // The root takes the server configuration's default update mirror as
    // its own automatic-update server.
    CGroupNode(uint32_t ownerContext, CNodeBase* parent, uint32_t id);
    CGroupNode(uint32_t ownerContext, uint32_t id);
    ~CGroupNode() override;

    bool IsComputer() const override { return false; }
    // Resets every error entry of every computer below, whatever the
    // arguments; appends this group's id when any child changed.
    bool ResetErrorStates(uint32_t productId, uint32_t errorId, std::vector<uint32_t>& changedIds) override;

private:
    void ApplyRootDefaults();
};
