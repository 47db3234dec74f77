#pragma once
// The pending operations of one computer, in order of arrival, under the
// list's own lock. Executed strictly first in, first out.
//
// The kinds of operations register a maker for their stored kind name
// (RegisterPendingOperationKind). A stored operation whose kind has no maker
// in this program is kept as it was read, so that no stored work is lost: it
// is written back unchanged, it counts as pending and can be removed by id or
// product, but it is never executed nor handed to an agent; ExecuteFirst and
// GetFirstAsWire pass over it to the operations behind it. Loading logs it
// once.

#include "nodes/CPendingOperation.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A pending operation as the console lists it.
struct PendingOperationRecord {
    uint32_t id = 0;
    uint32_t productId = 0;
    std::wstring netName;
    std::wstring kindText;
    std::wstring productName;
    std::wstring detailsText;
    std::wstring computerDisplayName;
    uint32_t nodeId = 0;
    uint32_t created = 0;  // seconds since 1970, low 32 bits
    bool operator==(const PendingOperationRecord&) const = default;
};

using PendingOperationMaker = std::function<std::unique_ptr<CPendingOperation>()>;

// Makes operations of the kind name when a list is loaded; a second
// registration of a name replaces the first. Registrations are made at
// start-up, before lists are loaded.
void RegisterPendingOperationKind(const std::wstring& kindName, PendingOperationMaker maker);
void UnregisterPendingOperationKind(const std::wstring& kindName);

class CPendingOperations {
public:
    explicit CPendingOperations(uint32_t requesterId);
    virtual ~CPendingOperations();

    CPendingOperations(const CPendingOperations&) = delete;
    CPendingOperations& operator=(const CPendingOperations&) = delete;

    // Gives the operation the next id (one more than the largest listed, 1
    // for an empty list), stamps it and appends it unless an equal one is
    // listed (then it is dropped). False when it was dropped.
    bool Add(std::unique_ptr<CPendingOperation> operation, uint32_t nodeId, const std::wstring& netName);
    bool Contains(const CPendingOperation& operation) const;
    bool HasOperations() const;
    size_t GetCount() const;
    // Executes the first operation that this program can run (entries of
    // unknown kinds stay where they are) and removes it; true when one ran.
    // An operation whose job was refused stays in its place (false).
    virtual bool ExecuteFirst();
    // What a pull-mode agent receives for the first operation that can be
    // described to it; false (out untouched) when there is none. An operation
    // whose data is gone (GetUnavailableReason) stays where it is, is logged
    // once and passed over, so that the agent is not refused at every poll.
    // Passes on ToWire's exception.
    bool GetFirstAsWire(PendingOpRecord& out) const;
    // Appends one record per operation in list order (entries of unknown
    // kinds with their stored kind name as text). productName gives the
    // name shown for a product id.
    void GetRecords(std::vector<PendingOperationRecord>& out, const std::wstring& computerDisplayName,
                    const std::function<std::wstring(uint32_t)>& productName) const;
    // Removes the first entry with the id; true when there was one.
    bool RemoveById(uint32_t id);
    // Removes every entry of the product; true when any was removed.
    bool RemoveByProduct(uint32_t productId);
    // Removes all; false when the list was empty.
    bool Clear();
    // Lets every operation adjust the software ids, in list order.
    void AdjustSoftwareIDs(std::vector<uint32_t>& ids) const;
    // The ids of the entries, in list order.
    std::vector<uint32_t> GetIds() const;

    // Replaces the item's children by one "PendingOp" child per entry.
    void Save(CConfigTree& item) const;
    // Replaces the list by the item's operations.
    void Load(uint32_t nodeId, const std::wstring& netName, const CConfigTree& item);

private:
    // An operation, or a stored one whose kind cannot be made here.
    struct Entry {
        std::unique_ptr<CPendingOperation> operation;
        CConfigTree stored;  // the stored child when operation is null
        std::wstring storedName;
        uint32_t id = 0;
        uint32_t productId = CPendingOperation::kNoProduct;
        uint32_t created = 0;  // of a stored entry: its "Created" text's 32 bits
        uint32_t nodeId = 0;
        std::wstring netName;
        mutable bool unavailableLogged = false;  // GetFirstAsWire passed over it
    };

    mutable CriticalSection m_lock;
    uint32_t m_requesterId;
    std::vector<Entry> m_entries;
};
