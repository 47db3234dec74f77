#pragma once
// One console user's session: created at a successful login, kept in the
// session manager's table under its number and ended at logout. It owns the
// session's node manager over the shared node tree, its reply queue and
// keep-alive checker and its working directory, checks the user's rights on
// the nodes concerned and carries out the console operations.
//
// The methods of each group of console operations are implemented in a unit
// of their own (CKvSession<Group>.cpp); each group keeps its declarations
// inside its marked block below.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CKvSessionManager;

class CKvSession {
public:
    CKvSession(const CKvSession&) = delete;
    CKvSession& operator=(const CKvSession&) = delete;
    virtual ~CKvSession();

    // ---- session core (CKvSession.cpp) ----
    void Start();
    bool Stop();
    uint32_t GetUserId() const { return m_userId; }
    const std::wstring& GetSessionId() const { return m_userDirectory; }
    CKvSessionManager& GetSessionManager() const { return m_manager; }
    // Returns when the user holds the right on every node of the list (virtual
    // groups stand for their member computers); else CKvLocalizedException
    // code -1, message 7371.
    void CheckNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& right);
    // The same for one node; the id 0xFFFFFFFF is never checked.
    void CheckNodePermission(uint32_t nodeId, const std::wstring& right);
    // Returns when the user's account holds the right "All" on the root
    // (server-wide administration); else as CheckNodesPermission.
    void CheckAdministrator();
    // The path of an uploaded file of that name in the session's "Temp" folder.
    std::wstring GetUploadFilePath(const std::wstring& fileName) const;
    // ---- end session core ----

    // ---- accounts and rights (CKvSessionAccounts.cpp) ----
    // ---- end accounts and rights ----

    // ---- agents, states and versions (CKvSessionStatus.cpp) ----
    // ---- end agents, states and versions ----

    // ---- node tree, groups, node data, import (CKvSessionNodes.cpp) ----
    // ---- end node tree, groups, node data, import ----

    // ---- computers, pending operations, repository, mirror (CKvSessionComputers.cpp) ----
    // ---- end computers, pending operations, repository, mirror ----

    // ---- tasks, reports, event manager (CKvSessionTasks.cpp) ----
    // ---- end tasks, reports, event manager ----

protected:
    CKvSession(CKvSessionManager& manager, const std::wstring& userDirectory, uint32_t userId);

    // ---- session core members ----
    CKvSessionManager& m_manager;
    std::wstring m_userDirectory;
    uint32_t m_userId;
    // ---- end session core members ----
};
