#include "sessions/PasswordDigest.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/Md5Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view kSaltedPrefix = L"$pbkdf2-sha256$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
// Counts outside this range are taken as a damaged digest: a count of 0 is
// meaningless and a huge one would hold a login thread for minutes.
constexpr uint32_t kMinIterations = 1000;
constexpr uint32_t kMaxIterations = 100000000;

// Holds secret bytes and wipes them when it goes.
struct SecretBytes {
    std::string bytes;
    explicit SecretBytes(std::string b) : bytes(std::move(b)) {}
    ~SecretBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
};

std::wstring ToBase64(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(length));
    return std::wstring(out.begin(), out.end());
}

// The bytes of a base64 text of exactly expectedSize bytes; false otherwise.
bool FromBase64(std::wstring_view text, size_t expectedSize, std::vector<unsigned char>& out) {
    std::string narrow;
    for (wchar_t c : text) {
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
    }
    if (narrow.empty() || narrow.size() % 4 != 0) return false;
    std::vector<unsigned char> decoded(narrow.size() / 4 * 3);
    const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(narrow.data()),
                                       static_cast<int>(narrow.size()));
    if (length < 0) return false;
    // EVP_DecodeBlock counts the padding as bytes; take it off again.
    size_t size = static_cast<size_t>(length);
    if (narrow.size() >= 1 && narrow[narrow.size() - 1] == '=') --size;
    if (narrow.size() >= 2 && narrow[narrow.size() - 2] == '=') --size;
    if (size != expectedSize) return false;
    decoded.resize(size);
    out = std::move(decoded);
    return true;
}

void DeriveKey(const std::wstring& password, const unsigned char* salt, size_t saltSize, uint32_t iterations,
               unsigned char key[kKeyBytes]) {
    SecretBytes bytes(WideToUtf8(password));
    if (PKCS5_PBKDF2_HMAC(bytes.bytes.data(), static_cast<int>(bytes.bytes.size()), salt, static_cast<int>(saltSize),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(kKeyBytes), key) != 1)
        throw Exception(L"The password digest could not be computed (PBKDF2 failed).", -1);
}

struct SaltedDigest {
    uint32_t iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> key;
};

bool ParseSalted(std::wstring_view text, SaltedDigest& out) {
    if (text.substr(0, kSaltedPrefix.size()) != kSaltedPrefix) return false;
    text.remove_prefix(kSaltedPrefix.size());
    const size_t first = text.find(L'$');
    if (first == std::wstring_view::npos) return false;
    const size_t second = text.find(L'$', first + 1);
    if (second == std::wstring_view::npos || text.find(L'$', second + 1) != std::wstring_view::npos) return false;
    const std::wstring_view count = text.substr(0, first);
    if (count.empty() || count.size() > 9) return false;
    uint32_t iterations = 0;
    for (wchar_t c : count) {
        if (c < L'0' || c > L'9') return false;
        iterations = iterations * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (iterations < kMinIterations || iterations > kMaxIterations) return false;
    SaltedDigest parsed;
    parsed.iterations = iterations;
    if (!FromBase64(text.substr(first + 1, second - first - 1), kSaltBytes, parsed.salt)) return false;
    if (!FromBase64(text.substr(second + 1), kKeyBytes, parsed.key)) return false;
    out = std::move(parsed);
    return true;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size() * sizeof(wchar_t)) == 0;
}

}  // namespace

std::wstring MakePasswordDigest(const std::wstring& password) {
    unsigned char salt[kSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw Exception(L"The password digest could not be computed: no random salt from the system.", -1);
    unsigned char key[kKeyBytes];
    DeriveKey(password, salt, sizeof salt, kPasswordDigestIterations, key);
    std::wstring text(kSaltedPrefix);
    text += std::to_wstring(kPasswordDigestIterations);
    text += L'$';
    text += ToBase64(salt, sizeof salt);
    text += L'$';
    text += ToBase64(key, sizeof key);
    OPENSSL_cleanse(key, sizeof key);
    return text;
}

bool IsSaltedPasswordDigest(const std::wstring& storedDigest) {
    SaltedDigest parsed;
    return ParseSalted(storedDigest, parsed);
}

PasswordCheck CheckPasswordDigest(const std::wstring& storedDigest, const std::wstring& password) {
    SaltedDigest salted;
    if (ParseSalted(storedDigest, salted)) {
        unsigned char key[kKeyBytes];
        DeriveKey(password, salted.salt.data(), salted.salt.size(), salted.iterations, key);
        const bool equal = CRYPTO_memcmp(key, salted.key.data(), kKeyBytes) == 0;
        OPENSSL_cleanse(key, sizeof key);
        return equal ? PasswordCheck::Accepted : PasswordCheck::Refused;
    }
    // The older unsalted forms are 22 characters of the digest alphabet.
    if (storedDigest.size() != 22) return PasswordCheck::Refused;
    std::wstring digest;
    HashPassword(password, digest);
    if (SameText(digest, storedDigest)) return PasswordCheck::AcceptedNeedsUpgrade;
    SecretBytes narrow(WideToAnsi(password));
    HashNarrowString(narrow.bytes, digest);
    if (SameText(digest, storedDigest)) return PasswordCheck::AcceptedNeedsUpgrade;
    return PasswordCheck::Refused;
}
