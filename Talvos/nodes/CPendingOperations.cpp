#include "nodes/CPendingOperations.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"

#include <algorithm>
#include <map>

namespace {

constexpr const wchar_t* kPendingOp = L"PendingOp";

CriticalSection& KindsLock() {
    static CriticalSection lock;
    return lock;
}

std::map<std::wstring, PendingOperationMaker>& Kinds() {
    static std::map<std::wstring, PendingOperationMaker> kinds;
    return kinds;
}

std::unique_ptr<CPendingOperation> MakeOperation(const std::wstring& kindName) {
    PendingOperationMaker maker;
    {
        CriticalSectionLock hold(KindsLock());
        auto it = Kinds().find(kindName);
        if (it == Kinds().end()) return nullptr;
        maker = it->second;
    }
    return maker ? maker() : nullptr;
}

uint32_t StoredNumber(const CConfigTree& item, const wchar_t* key, uint32_t missing) {
    uint32_t value = missing;
    return CPendingOperation::ReadStoredNumber(item, key, value) ? value : missing;
}

}  // namespace

void RegisterPendingOperationKind(const std::wstring& kindName, PendingOperationMaker maker) {
    CriticalSectionLock hold(KindsLock());
    Kinds()[kindName] = std::move(maker);
}

void UnregisterPendingOperationKind(const std::wstring& kindName) {
    CriticalSectionLock hold(KindsLock());
    Kinds().erase(kindName);
}

CPendingOperations::CPendingOperations(uint32_t requesterId) : m_requesterId(requesterId) {}

CPendingOperations::~CPendingOperations() = default;

bool CPendingOperations::Add(std::unique_ptr<CPendingOperation> operation, uint32_t nodeId,
                             const std::wstring& netName) {
    if (!operation) return false;
    CriticalSectionLock hold(m_lock);
    uint32_t largest = 0;
    for (const auto& e : m_entries) largest = std::max(largest, e.id);
    operation->SetId(largest + 1);
    operation->Stamp(m_requesterId, nodeId, netName);
    if (Contains(*operation)) return false;
    Entry entry;
    entry.id = operation->GetId();
    entry.productId = operation->GetProductID();
    entry.operation = std::move(operation);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CPendingOperations::Contains(const CPendingOperation& operation) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& e : m_entries) {
        if (e.operation && e.operation->IsSameAs(operation)) return true;
    }
    return false;
}

bool CPendingOperations::HasOperations() const {
    CriticalSectionLock hold(m_lock);
    return !m_entries.empty();
}

size_t CPendingOperations::GetCount() const {
    CriticalSectionLock hold(m_lock);
    return m_entries.size();
}

bool CPendingOperations::ExecuteFirst() {
    CriticalSectionLock hold(m_lock);
    // Entries of kinds this program cannot make are passed over.
    auto first = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return bool(e.operation); });
    if (first == m_entries.end()) return false;
    const size_t place = static_cast<size_t>(first - m_entries.begin());
    Entry entry = std::move(*first);
    m_entries.erase(first);
    entry.operation->SetRefused(false);
    entry.operation->Execute();
    if (!entry.operation->WasRefused()) return true;
    // Nothing was queued for it: it waits for the next chance in its place.
    KVLOG(KvLogWarning, L"Pending operation " << entry.id << L" of computer " << entry.operation->GetNetName()
                                              << L" could not be started; it stays pending");
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(place, m_entries.size())),
                     std::move(entry));
    return false;
}

bool CPendingOperations::GetFirstAsWire(PendingOpRecord& out) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& e : m_entries) {
        if (!e.operation) continue;
        const std::wstring unavailable = e.operation->GetUnavailableReason();
        if (!unavailable.empty()) {
            if (!e.unavailableLogged) {
                KVLOG(KvLogWarning, L"Pending operation " << e.id << L" of computer " << e.operation->GetNetName()
                                                          << L" is not handed to its agent: " << unavailable
                                                          << L"; it stays pending");
                e.unavailableLogged = true;
            }
            continue;
        }
        e.unavailableLogged = false;
        e.operation->ToWire(out);
        return true;
    }
    return false;
}

void CPendingOperations::GetRecords(std::vector<PendingOperationRecord>& out, const std::wstring& computerDisplayName,
                                    const std::function<std::wstring(uint32_t)>& productName) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& e : m_entries) {
        PendingOperationRecord record;
        record.id = e.id;
        record.productId = e.productId;
        record.computerDisplayName = computerDisplayName;
        if (e.operation) {
            record.netName = e.operation->GetNetName();
            record.kindText = e.operation->GetKindText();
            record.detailsText = e.operation->GetDetailsText();
            record.nodeId = e.operation->GetNodeId();
            record.created = static_cast<uint32_t>(e.operation->GetCreated());
        } else {
            record.netName = e.netName;
            record.kindText = e.stored.GetString();
            record.nodeId = e.nodeId;
            record.created = e.created;
        }
        if (productName) record.productName = productName(record.productId);
        out.push_back(std::move(record));
    }
}

bool CPendingOperations::RemoveById(uint32_t id) {
    CriticalSectionLock hold(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    return true;
}

bool CPendingOperations::RemoveByProduct(uint32_t productId) {
    CriticalSectionLock hold(m_lock);
    return std::erase_if(m_entries, [&](const Entry& e) { return e.productId == productId; }) != 0;
}

bool CPendingOperations::Clear() {
    CriticalSectionLock hold(m_lock);
    if (m_entries.empty()) return false;
    m_entries.clear();
    return true;
}

void CPendingOperations::AdjustSoftwareIDs(std::vector<uint32_t>& ids) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& e : m_entries) {
        if (e.operation) e.operation->AdjustSoftwareIDs(ids);
    }
}

std::vector<uint32_t> CPendingOperations::GetIds() const {
    CriticalSectionLock hold(m_lock);
    std::vector<uint32_t> ids;
    for (const auto& e : m_entries) ids.push_back(e.id);
    return ids;
}

void CPendingOperations::Save(CConfigTree& item) const {
    CriticalSectionLock hold(m_lock);
    item.DeleteChildren();
    for (const auto& e : m_entries) {
        if (e.operation) {
            CConfigTree* child = item.AddChild(kPendingOp, e.operation->GetKindName());
            e.operation->Save(*child);
        } else {
            item.AddChild(e.storedName)->CopyFrom(e.stored);
        }
    }
}

void CPendingOperations::Load(uint32_t nodeId, const std::wstring& netName, const CConfigTree& item) {
    CriticalSectionLock hold(m_lock);
    m_entries.clear();
    for (const auto& [name, child] : item.GetChildren()) {
        Entry entry;
        if (name == kPendingOp) entry.operation = MakeOperation(child->GetString());
        if (entry.operation) {
            entry.operation->Stamp(m_requesterId, nodeId, netName);
            entry.operation->SetId(0xFFFFFFFF);
            entry.operation->Load(*child);
            entry.id = entry.operation->GetId();
            entry.productId = entry.operation->GetProductID();
        } else {
            // Kept exactly as stored (whatever its name) until a kind for it exists.
            entry.stored.CopyFrom(*child);
            entry.storedName = name;
            entry.id = StoredNumber(*child, L"ID", 0xFFFFFFFF);
            entry.productId =
                StoredNumber(*child, L"ProductID", StoredNumber(*child, L"SoftwareID", CPendingOperation::kNoProduct));
            entry.created = StoredNumber(*child, L"Created", 0);
            entry.nodeId = nodeId;
            entry.netName = netName;
            KVLOG(KvLogWarning, L"Pending operation " << entry.id << L" of computer " << netName << L" has the kind \""
                                                      << child->GetString()
                                                      << L"\", which this server cannot run; it is kept as stored");
        }
        m_entries.push_back(std::move(entry));
    }
}
