#include "sessions/CAccountRepository.h"

#include "sessions/PasswordDigest.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "corlibw/TimeUtils.h"
#include "nodes/AsyncReplies.h"
#include "nodes/PermissionNames.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvServerConfiguration.h"
#include "service/ComponentTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <utility>

namespace {

constexpr const wchar_t* kIniName = L"talvos.ini";
constexpr const wchar_t* kSectionPrefix = L"User";
// The longest directory name (in UTF-8 bytes) made from a user name, well
// below the file systems' limit of 255 so that a number still fits behind it.
constexpr size_t kMaxDirectoryNameBytes = 200;

[[noreturn]] void ThrowLocalized(uint32_t message) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(message);
    throw e;
}

[[noreturn]] void ThrowLocalized(uint32_t message, const std::wstring& parameter) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(message, parameter);
    throw e;
}

std::wstring SectionName(size_t index) { return kSectionPrefix + std::to_wstring(index); }

// The leading decimal digits of a text as an unsigned 32-bit number; false
// when the text starts with no digit or the number does not fit.
bool ReadUnsigned(const std::wstring& text, uint32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    uint64_t number = 0;
    const size_t start = i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - L'0');
        if (number > 0xFFFFFFFFull) return false;
    }
    if (i == start) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// The last component of a stored directory value: trailing separators
// dropped, then the text after the last "\" or "/".
std::wstring LastComponent(std::wstring value) {
    while (!value.empty() && (value.back() == L'\\' || value.back() == L'/')) value.pop_back();
    const size_t cut = value.find_last_of(L"\\/");
    if (cut != std::wstring::npos) value.erase(0, cut + 1);
    return value;
}

// "User" or "User" followed by decimal digits (names compare without case).
bool IsAccountSectionName(const std::wstring& section) {
    if (section.size() < 4 || getLower(section.substr(0, 4)) != L"user") return false;
    for (size_t i = 4; i < section.size(); ++i)
        if (section[i] < L'0' || section[i] > L'9') return false;
    return true;
}

bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

bool PathNamesSomething(const std::wstring& path) {
    struct stat st {};
    return ::lstat(WideToUtf8(path).c_str(), &st) == 0;
}

uint32_t StoredNow() { return static_cast<uint32_t>(normalizeTime(static_cast<int64_t>(std::time(nullptr)))); }

}  // namespace

// What an operation has to tell others once the lock is released.
struct CAccountRepository::PendingEvents {
    std::vector<uint32_t> closeConnections;
    std::vector<std::pair<uint32_t, int32_t>> changes;
};

CAccountRepository::CAccountRepository(const std::wstring& dataDirectory, CKvLocalizedLogFile* log,
                                       IAccountEvents* events, LoadMode mode)
    : m_dataDirectory(dataDirectory), m_log(log), m_events(events) {
    Load(mode);
}

CAccountRepository::CAccountRepository(const CKvServerConfiguration& settings, CKvLocalizedLogFile* log,
                                       IAccountEvents* events, LoadMode mode)
    : CAccountRepository(settings.GetDirectory(), log, events, mode) {}

CAccountRepository::~CAccountRepository() = default;

void CAccountRepository::SetEvents(IAccountEvents* events) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_events = events;
}

std::wstring CAccountRepository::GetIniPath() const { return CPathString(m_dataDirectory).getExtend(kIniName); }

void CAccountRepository::Warn(const std::wstring& text) const {
    if (m_log)
        m_log->log(KvLogWarning, text, __FILE__, __LINE__);
    else
        CKvLogger::instance().log(KvLogWarning, text, __FILE__, __LINE__);
}

// ---- loading and saving ----

void CAccountRepository::Load(LoadMode mode) {
    const std::wstring path = GetIniPath();
    IniFile ini;
    ini.Load(path);  // a missing file reads as empty
    // A key whose value is empty counts as missing.
    auto value = [&](const std::wstring& section, const wchar_t* key, std::wstring& out) {
        out = ini.GetString(section, key);
        return !out.empty();
    };

    for (size_t i = 0;; ++i) {
        std::wstring section = SectionName(i);
        std::wstring text;
        if (!value(section, L"UserName", text)) {
            if (i > 0) break;
            section = kSectionPrefix;
            if (!value(section, L"UserName", text)) break;
        }
        CUserAccount account;
        account.m_userName = text;
        account.m_dataDirectory = m_dataDirectory;
        uint32_t userId = static_cast<uint32_t>(i);
        if (value(section, L"UserID", text)) ReadUnsigned(text, userId);
        account.m_userId = userId;

        if (!value(section, L"Directory", text)) ThrowLocalized(22, path);
        account.m_directory = LastComponent(text);
        // The directory is a name inside the data directory, never a way out of it.
        if (account.m_directory.empty() || account.m_directory == L"." || account.m_directory == L"..")
            ThrowLocalized(22, path);
        if (!value(section, L"PasswortHash", account.m_passwordDigest)) ThrowLocalized(22, path);

        if (ini.HasKey(section, L"Permissions"))
            account.m_permissions.FromString(ini.GetString(section, L"Permissions"));
        else
            account.m_permissions.Add(gAll);
        value(section, L"RealName", account.m_realName);
        value(section, L"Description", account.m_description);
        value(section, L"EMail", account.m_email);
        account.m_disabled = value(section, L"Disabled", text) && getLower(text) == L"true";
        if (!value(section, L"LastLogin", text) || !ReadUnsigned(text, account.m_lastLogin))
            account.m_lastLogin = kNeverLoggedIn;

        if (userId == kAdministratorUserId) {
            account.m_permissions.Clear();
            account.m_permissions.Add(gAll);
            if (account.m_disabled)
                Warn(L"The administrator account \"" + account.m_userName + L"\" was stored as disabled in " + path +
                     L"; it stays enabled.");
            account.m_disabled = false;
        }
        if (m_accounts.count(userId)) {
            Warn(L"Section " + section + L" of " + path + L" repeats user id " + std::to_wstring(userId) +
                 L"; the first account of that id is kept.");
            continue;
        }
        if (FindByNameLocked(account.m_userName, nullptr))
            Warn(L"The user name \"" + account.m_userName + L"\" is used by more than one account in " + path +
                 L"; logins find the account with the lower user id.");
        m_accounts.emplace(userId, std::move(account));
    }
    if (m_accounts.empty() && mode == LoadMode::RequireAccounts) ThrowLocalized(22, path);
}

void CAccountRepository::SaveLocked() {
    const std::wstring path = GetIniPath();
    // The file holds the server's other settings too: read it again, change
    // only the account sections, and replace it in one step.
    try {
        SaveTo(path);
    } catch (const Exception& e) {
        throw Exception(L"The user accounts could not be saved to " + path + L": " + e.text(), e.code());
    }
}

void CAccountRepository::SaveTo(const std::wstring& path) const {
    IniFile ini;
    ini.Load(path);
    // Every account section goes: "User" and each "User<number>" with a user
    // name (also those behind a gap, which no load would reach), and any
    // section that the accounts below are about to take.
    for (const std::wstring& section : ini.GetSectionNames())
        if (IsAccountSectionName(section) && !ini.GetString(section, L"UserName").empty()) ini.DeleteSection(section);
    for (size_t i = 0; i < m_accounts.size(); ++i) ini.DeleteSection(SectionName(i));

    size_t index = 0;
    for (const auto& [userId, account] : m_accounts) {
        const std::wstring section = SectionName(index++);
        ini.WriteString(section, L"UserID", std::to_wstring(userId));
        ini.WriteString(section, L"UserName", account.m_userName);
        ini.WriteString(section, L"Directory", account.m_directory);
        ini.WriteString(section, L"PasswortHash", account.m_passwordDigest);
        ini.WriteString(section, L"RealName", account.m_realName);
        ini.WriteString(section, L"Description", account.m_description);
        ini.WriteString(section, L"EMail", account.m_email);
        ini.WriteString(section, L"LastLogin", std::to_wstring(account.m_lastLogin));
        ini.WriteString(section, L"Disabled", account.m_disabled ? L"true" : L"false");
        ini.WriteString(section, L"Permissions", account.m_permissions.ToString());
    }
    ini.Save(path);
}

void CAccountRepository::SaveLockedQuietly() {
    try {
        SaveLocked();
    } catch (const Exception& e) {
        Warn(e.text());
    }
}

void CAccountRepository::Save() {
    std::lock_guard<std::mutex> hold(m_lock);
    SaveLocked();
}

void CAccountRepository::Deliver(const PendingEvents& events) {
    IAccountEvents* receiver;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        receiver = m_events;
    }
    try {
        for (uint32_t userId : events.closeConnections)
            if (receiver) receiver->CloseUserConnection(userId);
        for (const auto& [userId, change] : events.changes) {
            if (receiver)
                receiver->AccountChanged(userId, change);
            else
                PostAccountChangeNotification(userId, change - ChangeAccountAdded);
        }
    } catch (const Exception& e) {
        Warn(L"An account change could not be passed on: " + e.text());
    } catch (const std::exception& e) {
        Warn(L"An account change could not be passed on: " + Utf8ToWide(e.what()));
    }
}

// ---- checks and helpers (under the lock) ----

const CUserAccount* CAccountRepository::FindByNameLocked(const std::wstring& userName, uint32_t* userId) const {
    if (userName.empty()) return nullptr;
    const std::wstring wanted = getLower(userName);
    for (const auto& [id, account] : m_accounts) {
        if (getLower(account.m_userName) != wanted) continue;
        if (userId) *userId = id;
        return &account;
    }
    return nullptr;
}

void CAccountRepository::CheckRecordTexts(const CUserAccount& account) const {
    if (account.m_userName.empty()) throw Exception(L"A user account needs a user name.", -1);
    for (const std::wstring* text :
         {&account.m_userName, &account.m_realName, &account.m_description, &account.m_email})
        if (HasLineBreak(*text))
            throw Exception(
                L"The texts of a user account cannot hold a line break (account \"" + account.m_userName + L"\").", -1);
}

void CAccountRepository::CheckNameFree(const std::wstring& userName, const uint32_t* exceptUserId) const {
    const std::wstring wanted = getLower(userName);
    for (const auto& [id, account] : m_accounts)
        if ((!exceptUserId || id != *exceptUserId) && getLower(account.m_userName) == wanted)
            throw Exception(L"A user account named \"" + account.m_userName + L"\" exists already.", -1);
}

std::wstring CAccountRepository::MakeDirectoryName(const std::wstring& userName) const {
    // A user name may hold anything a console sends; the directory name must
    // stay one plain name inside the data directory.
    std::wstring base;
    for (wchar_t c : userName) base.push_back(c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F ? L'_' : c);
    while (WideToUtf8(base).size() > kMaxDirectoryNameBytes) base.pop_back();
    if (base.empty() || base == L"." || base == L"..") base = L"_" + base;
    const CPathString data(m_dataDirectory);
    if (!PathNamesSomething(data.getExtend(base))) return base;
    for (uint32_t n = 1;; ++n) {
        std::wstring name = base + std::to_wstring(n);
        if (!PathNamesSomething(data.getExtend(name))) return name;
    }
}

CUserAccount CAccountRepository::CopyForCaller(const CUserAccount& account) const {
    CUserAccount copy = account;
    copy.m_passwordDigest.clear();
    return copy;
}

// ---- login and sessions ----

void CAccountRepository::Mutate(const std::function<void(PendingEvents&)>& body) {
    PendingEvents events;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        try {
            body(events);
        } catch (...) {
            // What the body recorded had already happened in memory (a save
            // that failed after the change): the others still hear of it.
            failure = std::current_exception();
        }
    }
    Deliver(events);
    if (failure) std::rethrow_exception(failure);
}

bool CAccountRepository::Authenticate(const std::wstring& userName, const std::wstring& password, uint32_t& userId) {
    if (userName.empty()) return false;
    uint32_t id = 0;
    std::wstring digest;
    bool known = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const CUserAccount* account = FindByNameLocked(userName, &id);
        known = account && !account->m_disabled;
        if (known) digest = account->m_passwordDigest;
    }
    if (!known) {
        // The same work as for an account, so that the time of the answer
        // does not tell which user names exist.
        static const std::wstring standIn = MakePasswordDigest(L"");
        CheckPasswordDigest(standIn, password);
        return false;
    }
    // The slow digest runs without the lock, so that one login does not hold
    // up the others.
    const PasswordCheck check = CheckPasswordDigest(digest, password);
    if (check == PasswordCheck::Refused) return false;
    std::wstring upgraded;
    if (check == PasswordCheck::AcceptedNeedsUpgrade) upgraded = MakePasswordDigest(password);

    bool accepted = false;
    Mutate([&](PendingEvents& events) {
        auto it = m_accounts.find(id);
        // Changed meanwhile (removed, disabled, new password): the check no
        // longer applies.
        if (it == m_accounts.end() || it->second.m_disabled || it->second.m_passwordDigest != digest) return;
        CUserAccount& account = it->second;
        account.m_lastLogin = StoredNow();
        account.m_status = 1;
        if (!upgraded.empty()) account.m_passwordDigest = upgraded;
        accepted = true;
        events.changes.emplace_back(id, ChangeAccountModified);
        SaveLockedQuietly();
    });
    if (accepted) userId = id;
    return accepted;
}

void CAccountRepository::EndSession(uint32_t userId) {
    Mutate([&](PendingEvents& events) {
        auto it = m_accounts.find(userId);
        if (it == m_accounts.end()) return;
        it->second.m_status = 0;
        events.changes.emplace_back(userId, ChangeAccountModified);
        SaveLockedQuietly();
    });
}

// ---- lookups ----

std::optional<CUserAccount> CAccountRepository::FindAccountById(uint32_t userId) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_accounts.find(userId);
    if (it == m_accounts.end()) return std::nullopt;
    return CopyForCaller(it->second);
}

std::optional<CUserAccount> CAccountRepository::FindAccountByName(const std::wstring& userName) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const CUserAccount* account = FindByNameLocked(userName, nullptr);
    if (!account) return std::nullopt;
    return CopyForCaller(*account);
}

std::vector<CUserAccount> CAccountRepository::GetAccounts() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<CUserAccount> accounts;
    accounts.reserve(m_accounts.size());
    for (const auto& entry : m_accounts) accounts.push_back(CopyForCaller(entry.second));
    return accounts;
}

uint32_t CAccountRepository::GetNextUserId() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_accounts.empty() ? 0 : m_accounts.rbegin()->first + 1;
}

bool CAccountRepository::GetUserDirectoryByName(const std::wstring& userName, std::wstring& path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const CUserAccount* account = FindByNameLocked(userName, nullptr);
    if (!account) return false;
    path = account->GetDirectoryPath();
    return true;
}

bool CAccountRepository::GetAdministratorDirectory(std::wstring& path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_accounts.find(kAdministratorUserId);
    path = it != m_accounts.end() ? it->second.GetDirectoryPath()
                                  : std::wstring(CPathString(m_dataDirectory).getExtend(L"Administrator"));
    return true;
}

// ---- changes ----

uint32_t CAccountRepository::AddAccount(const CUserAccount& record, const std::wstring& password, bool notify) {
    CheckRecordTexts(record);
    const std::wstring digest = MakePasswordDigest(password);
    uint32_t userId = 0;
    Mutate([&](PendingEvents& events) {
        CheckNameFree(record.m_userName, nullptr);
        if (!m_accounts.empty() && m_accounts.rbegin()->first == 0xFFFFFFFF)
            throw Exception(L"No user id is left for a new user account.", -1);
        userId = m_accounts.empty() ? 0 : m_accounts.rbegin()->first + 1;
        CUserAccount account = record;
        account.m_userId = userId;
        account.m_status = 0;
        account.m_passwordDigest = digest;
        account.m_dataDirectory = m_dataDirectory;
        account.m_directory = MakeDirectoryName(record.m_userName);
        if (userId == kAdministratorUserId) {
            account.m_permissions.Clear();
            account.m_permissions.Add(gAll);
            account.m_disabled = false;
        }
        CreateDir(account.GetDirectoryPath());
        m_accounts.emplace(userId, std::move(account));
        if (notify) events.changes.emplace_back(userId, ChangeAccountAdded);
        SaveLocked();
    });
    return userId;
}

bool CAccountRepository::ModifyAccount(uint32_t userId, const CUserAccount& record, bool closeOnRestrict) {
    CheckRecordTexts(record);
    bool found = false;
    Mutate([&](PendingEvents& events) {
        auto it = m_accounts.find(userId);
        if (it == m_accounts.end()) return;
        CUserAccount& account = it->second;
        if (userId == kAdministratorUserId) {
            if (record.m_disabled) throw Exception(L"The administrator account cannot be disabled.", -1);
            if (!record.m_permissions.GetNames().count(gAll))
                throw Exception(L"The administrator account always keeps the right \"All\".", -1);
        }
        const bool renamed = getLower(record.m_userName) != getLower(account.m_userName);
        if (renamed) {
            CheckNameFree(record.m_userName, &userId);
            if (account.m_status == 1) ThrowLocalized(7712, account.m_userName);
        }
        CUserPermissions kept = account.m_permissions;
        kept.Intersect(record.m_permissions);
        const bool restricts = record.m_disabled || !kept.Equals(account.m_permissions);

        if (renamed) {
            const std::wstring oldPath = account.GetDirectoryPath();
            const std::wstring newName = MakeDirectoryName(record.m_userName);
            const std::wstring newPath = CPathString(m_dataDirectory).getExtend(newName);
            if (DirExists(oldPath)) {
                try {
                    CopyDir(oldPath, newPath);
                } catch (...) {
                    RemoveDir(newPath, true, true);
                    throw;
                }
                RemoveDir(oldPath, true, true);
            } else {
                CreateDir(newPath);
            }
            account.m_directory = newName;
        }
        account.m_userName = record.m_userName;
        account.m_realName = record.m_realName;
        account.m_description = record.m_description;
        account.m_email = record.m_email;
        account.m_lastLogin = record.m_lastLogin;
        account.m_disabled = record.m_disabled;
        account.m_permissions = record.m_permissions;
        found = true;
        if (closeOnRestrict && restricts) events.closeConnections.push_back(userId);
        events.changes.emplace_back(userId, ChangeAccountModified);
        SaveLocked();
    });
    return found;
}

bool CAccountRepository::RemoveAccount(uint32_t userId) {
    if (userId == kAdministratorUserId) ThrowLocalized(7567);
    // A session of the user that is still ending saves its files into the
    // directory about to be removed: let it finish first.
    IAccountEvents* receiver;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        receiver = m_events;
    }
    if (receiver) receiver->WaitForEndingSessions(userId);
    bool found = false;
    Mutate([&](PendingEvents& events) {
        auto it = m_accounts.find(userId);
        if (it == m_accounts.end()) return;
        RemoveDir(it->second.GetDirectoryPath(), true, false);
        m_accounts.erase(it);
        found = true;
        events.closeConnections.push_back(userId);
        events.changes.emplace_back(userId, ChangeAccountRemoved);
        SaveLocked();
    });
    return found;
}

bool CAccountRepository::ChangePassword(uint32_t userId, const std::wstring& oldPassword,
                                        const std::wstring& newPassword) {
    std::wstring digest;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_accounts.find(userId);
        if (it == m_accounts.end()) return false;
        digest = it->second.m_passwordDigest;
    }
    if (CheckPasswordDigest(digest, oldPassword) == PasswordCheck::Refused) ThrowLocalized(38);
    const std::wstring newDigest = MakePasswordDigest(newPassword);
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_accounts.find(userId);
    if (it == m_accounts.end()) return false;
    // Another change of the password came first: the old password checked
    // above is no longer the account's.
    if (it->second.m_passwordDigest != digest) ThrowLocalized(38);
    it->second.m_passwordDigest = newDigest;
    SaveLocked();
    return true;
}

// ---- the command line's interface ----

bool CAccountRepository::SetUserName(int32_t userId, const std::wstring& name) {
    const uint32_t id = static_cast<uint32_t>(userId);
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_accounts.find(id);
    if (it == m_accounts.end()) return false;
    CUserAccount renamed = it->second;
    renamed.m_userName = name;
    CheckRecordTexts(renamed);
    CheckNameFree(name, &id);
    // Only the name: the directory (with the node logs below the
    // administrator's) keeps its place.
    it->second.m_userName = name;
    SaveLocked();
    return true;
}

bool CAccountRepository::SetPassword(int32_t userId, const std::wstring& password, bool notify) {
    const uint32_t id = static_cast<uint32_t>(userId);
    if (!FindAccountById(id)) return false;
    const std::wstring digest = MakePasswordDigest(password);
    bool found = false;
    Mutate([&](PendingEvents& events) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end()) return;
        it->second.m_passwordDigest = digest;
        found = true;
        if (notify) events.changes.emplace_back(id, ChangeAccountModified);
        SaveLocked();
    });
    return found;
}

bool CAccountRepository::FindAccountByName(const std::wstring& name, int32_t& userId) {
    std::lock_guard<std::mutex> hold(m_lock);
    uint32_t id = 0;
    if (!FindByNameLocked(name, &id)) return false;
    userId = static_cast<int32_t>(id);
    return true;
}

void CAccountRepository::AddAccount(const std::wstring& name, const std::wstring& permissions,
                                    const std::wstring& password) {
    CUserAccount account;
    account.m_userName = name;
    account.m_permissions.FromString(permissions);
    AddAccount(account, password, false);
}
