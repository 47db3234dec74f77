#pragma once
// The stored forms of console account passwords ("PasswortHash" of the
// accounts file) and the check of a password against a stored digest.
//
// Forms:
// - the salted form that every new digest takes:
//     "$pbkdf2-sha256$" iterations "$" salt "$" key
//   PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes, a random 16-byte
//   salt, a 32-byte key; salt and key in base64. The iteration count is part
//   of the text, so digests made with another count still verify.
// - the older 22-character MD5 texts (the MD5 of the password's UTF-16LE
//   bytes, or of its 8-bit text), read only so that accounts stored by
//   older servers can still log in; a password that matches one of them is
//   stored in the salted form from then on.

#include <cstdint>
#include <string>

// The iteration count of new digests.
constexpr uint32_t kPasswordDigestIterations = 600000;

enum class PasswordCheck {
    Refused,
    // Accepted against the salted form: nothing to change.
    Accepted,
    // Accepted against an older MD5 form: the caller should store a new
    // salted digest of the password.
    AcceptedNeedsUpgrade,
};

// A new salted digest of the password (random salt). Throws Exception when
// the system's random source or the key derivation fails.
std::wstring MakePasswordDigest(const std::wstring& password);

// Checks the password against the stored digest text. A digest in no known
// form (empty, damaged, a salted form with a bad count) refuses every
// password. The comparison of the salted form takes the same time whatever
// bytes differ.
PasswordCheck CheckPasswordDigest(const std::wstring& storedDigest, const std::wstring& password);

// Whether the text is in the salted form (the prefix and four fields).
bool IsSaltedPasswordDigest(const std::wstring& storedDigest);
