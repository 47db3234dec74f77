#pragma once
// What the server's command line needs of the console account repository
// (the accounts in "talvos.ini"): the account repository implements it.

#include <cstdint>
#include <string>

class IServerAccounts {
public:
    virtual ~IServerAccounts() = default;

    // Renames the account of the user id; false when there is none.
    virtual bool SetUserName(int32_t userId, const std::wstring& name) = 0;
    // Stores the password's digest and saves; false for an unknown id.
    // With notify, the console sessions are told that the account changed.
    virtual bool SetPassword(int32_t userId, const std::wstring& password, bool notify) = 0;
    // Whether an account of that name exists (names compared in lower case).
    virtual bool FindAccountByName(const std::wstring& name, int32_t& userId) = 0;
    // A new account with the next free user id, its directory, the password's
    // digest and the permission set (such as "All"); saved.
    virtual void AddAccount(const std::wstring& name, const std::wstring& permissions,
                            const std::wstring& password) = 0;
    // Writes every account to the server's ini file.
    virtual void Save() = 0;
};
