#pragma once
// The console user accounts of the server, kept in memory by user id and
// stored in "talvos.ini" of the server data directory (one section
// "User<index>" per account, index 0, 1, 2, ... in ascending user id order;
// the file's other sections are left as they are). The session manager
// creates it at start and authenticates every console login through it; the
// console's account operations, the command line and the session's end call
// it. Every change saves the whole accounts part of the file at once.
//
// Rules the repository keeps:
// - user names are not empty, carry no line break, and are unique when
//   compared in lower case; a login with an empty user name always fails;
// - the administrator account (user id 0) always holds "All", is never
//   disabled and cannot be removed;
// - passwords are stored only as salted digests (PasswordDigest.h); the
//   older MD5 digests of existing files are accepted at login and replaced.
//
// Every public operation holds the repository's lock for its whole run. The
// events (closing a user's connection, account change notifications) are
// delivered after that lock is released, so the receivers may take their own
// locks and call back in.

#include "sessions/CUserAccount.h"
#include "service/IServerAccounts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CKvLocalizedLogFile;
class CKvServerConfiguration;

// What the repository tells the rest of the server. The server's session
// manager gives one; without one, notifications go to every console session
// through the process-wide reply queues (PostAccountChangeNotification) and
// there is no connection to close (the command line's case).
class IAccountEvents {
public:
    virtual ~IAccountEvents() = default;
    // The account was disabled, lost a right or was removed: close the
    // connection of that user's running session, if any.
    virtual void CloseUserConnection(uint32_t userId) = 0;
    // Account change code: 15 added, 16 removed, 17 modified.
    virtual void AccountChanged(uint32_t userId, int32_t change) = 0;
    // Returns once no session of that user is still ending (a stopping
    // session writes into the account's directory). Never called under the
    // repository's lock.
    virtual void WaitForEndingSessions(uint32_t /*userId*/) {}
};

class CAccountRepository : public IServerAccounts {
public:
    enum class LoadMode {
        // The server's start: a file without any account throws message 22.
        RequireAccounts,
        // The command line: an empty or missing file gives an empty
        // repository, so that the first account can be created.
        AllowEmpty,
    };

    // Loads the accounts from "talvos.ini" in the data directory. log (may be
    // null) receives the repository's warnings; events (may be null, not
    // owned) see the changes. Throws CKvLocalizedException message 22 (the
    // file's path as parameter) when an account lacks "Directory" or
    // "PasswortHash", or, with RequireAccounts, when the file holds no account.
    CAccountRepository(const std::wstring& dataDirectory, CKvLocalizedLogFile* log, IAccountEvents* events,
                       LoadMode mode = LoadMode::RequireAccounts);
    // The same over the directory of the server settings.
    CAccountRepository(const CKvServerConfiguration& settings, CKvLocalizedLogFile* log, IAccountEvents* events,
                       LoadMode mode = LoadMode::RequireAccounts);
    ~CAccountRepository() override;

    CAccountRepository(const CAccountRepository&) = delete;
    CAccountRepository& operator=(const CAccountRepository&) = delete;

    // Sets (or clears) the receiver of the events; not owned.
    void SetEvents(IAccountEvents* events);

    const std::wstring& GetDataDirectory() const { return m_dataDirectory; }
    // data directory + "talvos.ini".
    std::wstring GetIniPath() const;

    // ---- login and sessions ----

    // Finds the account of the user name (compared in lower case); false when
    // the name is empty, there is none, it is disabled or the password does not
    // match. Otherwise records the login time, sets the status to 1, stores a
    // salted digest when the stored one was an older form, saves, posts code 17,
    // sets userId and returns true. A failing save is logged; the login stands.
    bool Authenticate(const std::wstring& userName, const std::wstring& password, uint32_t& userId);
    // The session of the account ended: status 0, saved, code 17. Unknown ids
    // are ignored.
    void EndSession(uint32_t userId);

    // ---- lookups (copies; the digest is not handed out) ----

    std::optional<CUserAccount> FindAccountById(uint32_t userId) const;
    std::optional<CUserAccount> FindAccountByName(const std::wstring& userName) const;
    // Every account in ascending user id order.
    std::vector<CUserAccount> GetAccounts() const;
    // One more than the highest user id in use; 0 when there is no account.
    uint32_t GetNextUserId() const;
    // The full path of the account's directory; false when no account has the
    // name (an empty name never matches).
    bool GetUserDirectoryByName(const std::wstring& userName, std::wstring& path) const;
    // The full path of account 0's directory, or data directory +
    // "Administrator" when there is no account 0. Always true.
    bool GetAdministratorDirectory(std::wstring& path) const;

    // ---- changes ----

    // Adds a copy of the record (its user id, directory and digest are
    // ignored) under the next user id, with the password's digest and a new
    // directory named after the user name (made safe for a file name; a
    // number appended when taken); saves; posts code 15 when notify is set.
    // Returns the new user id. Throws Exception for an empty or duplicate user
    // name or a text with a line break; the first account (id 0) gets "All".
    uint32_t AddAccount(const CUserAccount& account, const std::wstring& password, bool notify);
    // Replaces the account's names, e-mail, last login, disabled flag and
    // rights with the record's; digest, directory and status stay (the status
    // follows the sessions: Authenticate and EndSession). False for an unknown
    // id. With
    // closeOnRestrict, a record that disables the account or takes away a
    // right the stored one grants closes that user's connection. A changed
    // user name (compared in lower case) moves the directory to one named
    // after the new name; refused while the account is logged in
    // (CKvLocalizedException 7712, the stored name). Throws Exception for an
    // empty or duplicate name, a text with a line break, or a record that
    // disables account 0 or takes its "All". Saves and posts code 17.
    bool ModifyAccount(uint32_t userId, const CUserAccount& account, bool closeOnRestrict);
    // Removes the account with its directory, closes its connection, saves and
    // posts code 16. Id 0: CKvLocalizedException 7567 before anything else.
    // False for an unknown id.
    bool RemoveAccount(uint32_t userId);
    // A user's change of the own password: false for an unknown id;
    // CKvLocalizedException 38 when the old password does not match; else
    // stores the new digest and saves. True.
    bool ChangePassword(uint32_t userId, const std::wstring& oldPassword, const std::wstring& newPassword);
    // Writes the accounts to "talvos.ini". Throws Exception when the file
    // cannot be written (the accounts in memory stay as they are).
    void Save() override;

    // ---- the command line's interface (user ids as the unsigned ids' bits) ----

    // Renames the account (its directory stays) and saves; false when there is
    // none. Throws Exception for an empty or duplicate name or a line break.
    bool SetUserName(int32_t userId, const std::wstring& name) override;
    // Stores the password's digest and saves; code 17 when notify is set.
    // False for an unknown id.
    bool SetPassword(int32_t userId, const std::wstring& password, bool notify) override;
    bool FindAccountByName(const std::wstring& name, int32_t& userId) override;
    // A new account with the permission set's text (such as "All"); no
    // notification.
    void AddAccount(const std::wstring& name, const std::wstring& permissions, const std::wstring& password) override;

private:
    struct PendingEvents;

    void Load(LoadMode mode);
    void SaveLocked();
    void SaveTo(const std::wstring& path) const;
    // Saves; on failure logs the exception's text and carries on.
    void SaveLockedQuietly();
    void Deliver(const PendingEvents& events);
    // Runs the body under the lock, then delivers what it recorded (also when
    // it failed after recording) and passes its failure on.
    void Mutate(const std::function<void(PendingEvents&)>& body);

    const CUserAccount* FindByNameLocked(const std::wstring& userName, uint32_t* userId) const;
    void CheckRecordTexts(const CUserAccount& account) const;
    void CheckNameFree(const std::wstring& userName, const uint32_t* exceptUserId) const;
    std::wstring MakeDirectoryName(const std::wstring& userName) const;
    CUserAccount CopyForCaller(const CUserAccount& account) const;
    void Warn(const std::wstring& text) const;

    mutable std::mutex m_lock;
    std::map<uint32_t, CUserAccount> m_accounts;
    std::wstring m_dataDirectory;
    CKvLocalizedLogFile* m_log;
    IAccountEvents* m_events;
};
