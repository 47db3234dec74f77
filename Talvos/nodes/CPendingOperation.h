#pragma once
// One pending operation of a computer: work that waits until the computer's
// agent can take it (a configuration push, a command, an installation...).
// The kinds derive from this class; the list of a computer
// (CPendingOperations) owns them and stamps requester, node and network name
// when an operation joins it.
//
// Stored form: one child "PendingOp" of the computer's "PendingOps" item per
// operation, valued with the kind name, holding the keys "ID", "ProductID"
// (signed decimal, -1 for none) and "Created" (low 32 bits, signed decimal)
// and the keys of the kind.

#include "ConfigurationRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CConfigTree;

class CPendingOperation {
public:
    static constexpr uint32_t kNoProduct = 0xFFFFFFFF;

    explicit CPendingOperation(uint32_t productId = 0);
    virtual ~CPendingOperation();

    // Starts the work, as a rule by queuing a job.
    virtual void Execute() = 0;
    // Reads "ID", "ProductID" (or the older "SoftwareID") and "Created".
    virtual void Load(const CConfigTree& item);
    // Writes "ID", "ProductID" and "Created".
    virtual void Save(CConfigTree& item) const;
    // Changes the software ids the computer is taken to have while this
    // operation waits; nothing here.
    virtual void AdjustSoftwareIDs(std::vector<uint32_t>& ids) const;
    // The stored kind name ("Config", "Command", "UpdateCommand", "Setup",
    // "SyncServerTasks").
    virtual std::wstring GetKindName() const = 0;
    // The localized name of the kind and the localized details.
    virtual std::wstring GetKindText() const = 0;
    virtual std::wstring GetDetailsText() const;
    // The same product, node and network name; kinds compare more.
    virtual bool IsSameAs(const CPendingOperation& other) const;
    virtual uint32_t GetProductID() const { return m_productId; }
    // What an agent in pull mode receives for the operation: here the id,
    // the product and type 0 (none); kinds set their type and data. Throws
    // when the data cannot be had (an unknown software package).
    virtual void ToWire(PendingOpRecord& out) const;
    // Why ToWire cannot describe the operation as things stand (its software
    // package has gone from the repository); empty when it can. The list
    // keeps such an operation but hands the ones behind it to the agent.
    virtual std::wstring GetUnavailableReason() const { return std::wstring(); }

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    uint32_t GetRequesterId() const { return m_requesterId; }
    uint32_t GetNodeId() const { return m_nodeId; }
    const std::wstring& GetNetName() const { return m_netName; }
    // Requester, computer and its network name, set by the list.
    void Stamp(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName);
    int64_t GetCreated() const { return m_created; }
    void SetCreated(int64_t created) { m_created = created; }
    // Set by Execute when the job it queues was refused: the list then keeps
    // the operation in its place instead of dropping it.
    bool WasRefused() const { return m_refused; }
    void SetRefused(bool refused) { m_refused = refused; }

    // The stored decimal of a key as 32 bits ("-1" and "4294967295" alike);
    // false when the key is absent or its text is no number of that range.
    static bool ReadStoredNumber(const CConfigTree& item, const wchar_t* key, uint32_t& value);

protected:
    uint32_t m_id = 0;
    uint32_t m_productId;
    uint32_t m_requesterId = 0;
    uint32_t m_nodeId = 0;
    std::wstring m_netName;
    int64_t m_created = 0;
    bool m_refused = false;
};
