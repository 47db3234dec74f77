#include "KvCommon/Md5Digest.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kTextAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kHexDigits[] = "0123456789abcdef";

void DigestOf(const void* bytes, size_t length, uint8_t digest[MD5_DIGEST_SIZE]) {
    Md5Context context;
    Md5Init(context);
    Md5Update(context, bytes, length);
    Md5Final(digest, context);
}

template <class Char>
bool HexToDigest(std::basic_string_view<Char> hex, uint8_t digest[MD5_DIGEST_SIZE]) {
    if (hex.size() != 2 * MD5_DIGEST_SIZE) return false;
    auto nibble = [](Char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    uint8_t bytes[MD5_DIGEST_SIZE];
    for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    std::memcpy(digest, bytes, MD5_DIGEST_SIZE);
    return true;
}

}  // namespace

void Md5EvpFree::operator()(EVP_MD_CTX* evp) const { EVP_MD_CTX_free(evp); }

void Md5Init(Md5Context& context) {
    context.evp.reset(EVP_MD_CTX_new());
    if (!context.evp || EVP_DigestInit_ex(context.evp.get(), EVP_md5(), nullptr) != 1) {
        context.evp.reset();
        throw std::bad_alloc();
    }
}

void Md5Update(Md5Context& context, const void* bytes, size_t length) {
    if (!context.evp) throw std::logic_error("Md5Update without Md5Init");
    if (length > 0 && EVP_DigestUpdate(context.evp.get(), bytes, length) != 1)
        throw std::runtime_error("MD5 update failed");
}

void Md5Final(uint8_t digest[MD5_DIGEST_SIZE], Md5Context& context) {
    if (!context.evp) throw std::logic_error("Md5Final without Md5Init");
    unsigned int size = 0;
    const bool done = EVP_DigestFinal_ex(context.evp.get(), digest, &size) == 1 && size == MD5_DIGEST_SIZE;
    context.evp.reset();
    if (!done) throw std::runtime_error("MD5 final failed");
}

std::wstring Md5DigestToText(const uint8_t digest[MD5_DIGEST_SIZE]) {
    std::wstring text;
    text.reserve(22);
    for (int group = 0; group < 5; ++group) {
        const uint32_t value =
            uint32_t(digest[3 * group]) << 16 | uint32_t(digest[3 * group + 1]) << 8 | digest[3 * group + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kTextAlphabet[(value >> shift) & 0x3F]);
    }
    const uint32_t last = uint32_t(digest[15]) << 4;
    text.push_back(kTextAlphabet[(last >> 6) & 0x3F]);
    text.push_back(kTextAlphabet[last & 0x3F]);
    return text;
}

void Md5DigestToHex(const uint8_t digest[MD5_DIGEST_SIZE], char out[2 * MD5_DIGEST_SIZE + 1]) {
    for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) {
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    out[2 * MD5_DIGEST_SIZE] = '\0';
}

std::string Md5DigestToHexA(const uint8_t digest[MD5_DIGEST_SIZE]) {
    char hex[2 * MD5_DIGEST_SIZE + 1];
    Md5DigestToHex(digest, hex);
    return hex;
}

std::wstring Md5DigestToHexW(const uint8_t digest[MD5_DIGEST_SIZE]) {
    const std::string hex = Md5DigestToHexA(digest);
    return std::wstring(hex.begin(), hex.end());
}

bool HexToMd5Digest(std::wstring_view hex, uint8_t digest[MD5_DIGEST_SIZE]) { return HexToDigest(hex, digest); }
bool HexToMd5Digest(std::string_view hex, uint8_t digest[MD5_DIGEST_SIZE]) { return HexToDigest(hex, digest); }

std::wstring GetFileMd5Hex(const std::wstring& path) {
    const std::string name = WideToUtf8(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Exception(L"The file " + path + L" cannot be opened: " + Utf8ToWide(std::strerror(err)), err);
    }
    Md5Context context;
    Md5Init(context);
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw Exception(L"The file " + path + L" cannot be read: " + Utf8ToWide(std::strerror(err)), err);
        }
        Md5Update(context, chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    uint8_t digest[MD5_DIGEST_SIZE];
    Md5Final(digest, context);
    return Md5DigestToHexW(digest);
}

bool HashWideString(std::wstring_view text, std::wstring& out) {
    const std::string bytes = WideToUtf16LE(text);
    uint8_t digest[MD5_DIGEST_SIZE];
    DigestOf(bytes.data(), bytes.size(), digest);
    out = Md5DigestToText(digest);
    return true;
}

bool HashPassword(std::wstring_view password, std::wstring& out) { return HashWideString(password, out); }

bool HashNarrowString(std::string_view text, std::wstring& out) {
    uint8_t digest[MD5_DIGEST_SIZE];
    DigestOf(text.data(), text.size(), digest);
    out = Md5DigestToText(digest);
    return true;
}
