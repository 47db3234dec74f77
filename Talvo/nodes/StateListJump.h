#pragma once
// A node whose list shows the error states or pending operations of other
// nodes (a group) and can lead from such an item to the computer's product
// that it belongs to. A double-click on the item hands it over.

struct CErrorStateRecord;
struct CPendingOpRecord;

class IStateListJumpTarget {
public:
    virtual ~IStateListJumpTarget() = default;
    virtual void JumpToErrorState(const CErrorStateRecord& record) = 0;
    virtual void JumpToPendingOp(const CPendingOpRecord& record) = 0;
};
