/*
 * Answers network browsing from tables in memory, so that browse code meets a network the test has
 * laid out. A test fills the child table, and an enumeration finds its parent there by a key made
 * from display type and remote name, after counting the call. Lookups of a single resource do not
 * use that table; they return one prepared answer and remember the name asked for. One mutex
 * guards the tables, counts and lookup data, so a test may change or read them while another
 * thread browses.
 */
#pragma once
// A network for the browse tests: a table of children per parent, parents
// whose enumeration cannot be opened, and a count of enumerations per
// parent. Installed with SetNetworkBrowser for the life of the object.

#include "jobs/INetworkBrowser.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeNetworkBrowser : public INetworkBrowser {
public:
    FakeNetworkBrowser() { SetNetworkBrowser(this); }
    // Passes null and does not bring back an earlier browser, so two of these objects must not
    // overlap: the end of either one uninstalls both.
    ~FakeNetworkBrowser() override { SetNetworkBrowser(nullptr); }

    static NetResourceRecord Provider() { return Record(NetResourceRecord::kDisplayNetwork, L"", L"Windows Network"); }
    static NetResourceRecord Domain(const std::wstring& name) {
        return Record(NetResourceRecord::kDisplayDomain, name, L"");
    }
    // "\\" and the name.
    static NetResourceRecord Computer(const std::wstring& name) {
        return Record(NetResourceRecord::kDisplayServer, L"\\\\" + name, L"");
    }
    static NetResourceRecord Record(uint32_t displayType, const std::wstring& remoteName, const std::wstring& comment) {
        NetResourceRecord record;
        record.scope = NetResourceRecord::kScopeGlobalNet;
        record.displayType = displayType;
        // Windows marks servers as containers too.
        record.usage = NetResourceRecord::kUsageContainer;
        record.remoteName = remoteName;
        record.comment = comment;
        return record;
    }
    // The table key of a parent (null: the top of the network).
    static std::wstring KeyOf(const NetResourceRecord* parent) {
        // The comment is not part of the key, so a record built anew by Domain(L"CORP") finds the
        // entry stored for an earlier one. The colon keeps a real parent from ever matching "top".
        return parent ? std::to_wstring(parent->displayType) + L":" + parent->remoteName : L"top";
    }

    // The usual network: the provider; below it "CORP" with "\\PC1" and
    // "\\PC2", and "EMPTY" with nothing.
    void SetUpCorp() {
        SetChildren(nullptr, {Provider()});
        const NetResourceRecord provider = Provider();
        SetChildren(&provider, {Domain(L"CORP"), Domain(L"EMPTY")});
        const NetResourceRecord corp = Domain(L"CORP");
        SetChildren(&corp, {Computer(L"PC1"), Computer(L"PC2")});
        const NetResourceRecord empty = Domain(L"EMPTY");
        // An empty list is not the same as no entry: "EMPTY" enumerates successfully with no
        // children, while "\\PC1", which has no entry, fails.
        SetChildren(&empty, {});
    }

    void SetChildren(const NetResourceRecord* parent, std::vector<NetResourceRecord> children) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_children[KeyOf(parent)] = std::move(children);
    }
    // Takes precedence over children set for the same parent and lasts for the life of the object.
    void FailOpen(const NetResourceRecord* parent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing.insert(KeyOf(parent));
    }
    int Enumerations(const NetResourceRecord* parent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_calls.find(KeyOf(parent));
        return it == m_calls.end() ? 0 : it->second;
    }
    int AllEnumerations() {
        std::lock_guard<std::mutex> lock(m_mutex);
        int all = 0;
        for (const auto& [key, count] : m_calls) all += count;
        return all;
    }
    void SetWorkgroup(Lookup answer, const NetResourceRecord& record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lookup = answer;
        m_workgroup = record;
    }

    bool EnumerateChildren(const NetResourceRecord* parent, std::vector<NetResourceRecord>& children) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::wstring key = KeyOf(parent);
        // Counted before the outcome is known, so failed enumerations are included.
        ++m_calls[key];
        if (m_failing.count(key) != 0) return false;
        const auto it = m_children.find(key);
        if (it == m_children.end()) return false;
        // Appends without clearing, so entries already in the caller's list stay. On failure the
        // list is left untouched.
        children.insert(children.end(), it->second.begin(), it->second.end());
        return true;
    }
    Lookup GetResourceInformation(const std::wstring& remoteName, NetResourceRecord& resource,
                                  std::wstring& error) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lookedUp = remoteName;
        // The record is written only for Found and the error text only for Failed. NotFound, the
        // answer until SetWorkgroup is called, changes neither.
        if (m_lookup == Lookup::Found) resource = m_workgroup;
        if (m_lookup == Lookup::Failed) error = L"the network is down";
        return m_lookup;
    }
    std::wstring LookedUp() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lookedUp;
    }

private:
    std::mutex m_mutex;
    std::map<std::wstring, std::vector<NetResourceRecord>> m_children;
    std::set<std::wstring> m_failing;
    std::map<std::wstring, int> m_calls;
    Lookup m_lookup = Lookup::NotFound;
    NetResourceRecord m_workgroup;
    std::wstring m_lookedUp;
};
