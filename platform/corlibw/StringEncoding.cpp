#include "corlibw/StringEncoding.h"

#include "corlibw/Exception.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <array>
#include <cstring>

#include <openssl/evp.h>

namespace {

// The default key: the same in every program, so that what one stores the
// others can read.
constexpr const char* kDefaultKey = "ORLANI/corlibw/stored-secrets/v1";

using Digest = std::array<unsigned char, 32>;

Digest Sha256(std::string_view data) {
    Digest d{};
    unsigned int n = 0;
    if (!EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_sha256(), nullptr) || n != d.size())
        throw Exception(L"SHA-256 failed", STRING_ENCODING_ERROR_CODE);
    return d;
}

std::string KeyText() {
    std::wstring key;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI", L"StringEncodingKey", key) && !key.empty())
        return WideToUtf8(key);
    return kDefaultKey;
}

// 50 bytes of key stream: SHA-256 blocks over the key, the parameter and a
// block counter.
std::array<unsigned char, ENCODED_STRING_MAX_PLAIN> KeyStream(uint32_t param) {
    std::string seed = KeyText();
    for (int i = 0; i < 4; ++i) seed += static_cast<char>((param >> (8 * i)) & 0xFF);
    std::array<unsigned char, ENCODED_STRING_MAX_PLAIN> stream{};
    size_t filled = 0;
    for (unsigned char block = 0; filled < stream.size(); ++block) {
        const Digest d = Sha256(seed + static_cast<char>(block));
        for (size_t i = 0; i < d.size() && filled < stream.size(); ++i) stream[filled++] = d[i];
    }
    return stream;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool CopyOut(const std::string& result, char* out, size_t outSize) {
    if (!out || outSize == 0) return false;
    if (result.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

}  // namespace

std::string EncodeStringA(std::string_view plain, uint32_t param) {
    if (plain.size() > ENCODED_STRING_MAX_PLAIN)
        throw Exception(L"A stored password can have at most 50 bytes", STRING_ENCODING_ERROR_CODE);
    if (plain.find('\0') != std::string_view::npos)
        throw Exception(L"A stored password cannot hold a zero character", STRING_ENCODING_ERROR_CODE);
    const auto stream = KeyStream(param);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(ENCODED_STRING_LENGTH);
    // Each byte is also combined with the previous encoded byte, so that
    // equal bytes do not show as equal pairs.
    unsigned char previous = 0;
    for (size_t i = 0; i < ENCODED_STRING_MAX_PLAIN; ++i) {
        const unsigned char b = i < plain.size() ? static_cast<unsigned char>(plain[i]) : 0;
        const unsigned char e = static_cast<unsigned char>(b ^ stream[i] ^ previous);
        out += kHex[e >> 4];
        out += kHex[e & 0x0F];
        previous = e;
    }
    return out;
}

std::string DecodeStringA(std::string_view stored, uint32_t param) {
    if (stored.size() != ENCODED_STRING_LENGTH) return std::string(stored);
    std::array<unsigned char, ENCODED_STRING_MAX_PLAIN> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexValue(stored[2 * i]);
        const int lo = HexValue(stored[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::string(stored);
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    const auto stream = KeyStream(param);
    std::string plain;
    unsigned char previous = 0;
    bool ended = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i] ^ stream[i] ^ previous);
        previous = bytes[i];
        if (ended) {
            // Padding after the end must be zero, or the text is no encoded
            // form (another key, or a password that merely looks like one).
            if (b != 0) return std::string(stored);
        } else if (b == 0) {
            ended = true;
        } else {
            plain += static_cast<char>(b);
        }
    }
    return plain;
}

bool EncodeStringA(const char* plain, char* out, size_t outSize, uint32_t param) {
    const std::string_view p = plain ? std::string_view(plain) : std::string_view();
    if (p.size() > ENCODED_STRING_MAX_PLAIN) {
        CopyOut(std::string(), out, outSize);
        return false;
    }
    return CopyOut(EncodeStringA(p, param), out, outSize);
}

bool DecodeStringA(const char* stored, char* out, size_t outSize, uint32_t param) {
    return CopyOut(DecodeStringA(stored ? std::string_view(stored) : std::string_view(), param), out, outSize);
}

std::wstring EncodeStringW(std::wstring_view plain, uint32_t param) {
    return Utf8ToWide(EncodeStringA(WideToUtf8(plain), param));
}

std::wstring DecodeStringW(std::wstring_view stored, uint32_t param) {
    if (stored.size() != ENCODED_STRING_LENGTH) return std::wstring(stored);
    const std::wstring plain = Utf8ToWide(DecodeStringA(WideToUtf8(stored), param));
    return plain;
}
