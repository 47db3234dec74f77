#pragma once
// The SSH private-key files that consoles send for installing agents on Unix
// and Mac computers. Each key is kept in one directory of the server (mode
// 0700) as a file readable by the server alone (mode 0600) under a random
// name beginning with "SSH"; its pass phrase, when it has one, is kept beside
// it in a file of the same name with ".pass" appended (also 0600).
//
// Consoles only ever see the key's identifier: "SSHPRIVKEYFILE:" followed by
// the key's name. It names neither the key's path nor its pass phrase; the
// server's installers resolve it here to both.

#include <string>

class CSshKeyStore {
public:
    static constexpr const wchar_t* kIdentifierPrefix = L"SSHPRIVKEYFILE:";
    static constexpr const wchar_t* kPassPhraseSuffix = L".pass";

    // The directory "SSHKeys" in the server data directory.
    CSshKeyStore();
    explicit CSshKeyStore(std::wstring directory);

    // Creates an empty key file under a new name (and, for a pass phrase that
    // is not empty, the pass-phrase file), making the directory when it is
    // missing. Gives the identifier and the key file's path. Throws
    // CKvLocalizedException 7115 (the file) when a file cannot be created;
    // nothing of the key stays then.
    std::wstring CreateKey(const std::wstring& passPhrase, std::wstring& keyPath) const;
    // The key file and pass phrase (empty without one) of an identifier of
    // this store; false for any other text and for a key whose file is gone.
    bool Resolve(const std::wstring& identifier, std::wstring& keyPath, std::wstring& passPhrase) const;
    // Removes the key file and its pass phrase; false when the identifier
    // names no key of this store.
    bool Remove(const std::wstring& identifier) const;

    const std::wstring& GetDirectory() const { return m_directory; }

private:
    // The key's name of an identifier when it has the form this store
    // hands out, else empty.
    static std::wstring KeyNameOf(const std::wstring& identifier);
    void EnsureDirectory() const;

    std::wstring m_directory;
};
