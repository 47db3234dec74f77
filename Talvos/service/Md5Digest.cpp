#include "service/Md5Digest.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kTextAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kHexDigits[] = "0123456789abcdef";

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step constants and shifts of RFC 1321 (T[i] = floor(abs(sin(i + 1)) * 2^32)).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// One step of a round: a = b + ((a + f(b, c, d) + x + t) <<< s).
#define KV_MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t);    \
    (a) = RotateLeft((a), (s)) + (b)

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) | (uint32_t(block[4 * i + 2]) << 16) |
               (uint32_t(block[4 * i + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    for (int i = 0; i < 16; i += 4) {
        KV_MD5_STEP(F, a, b, c, d, x[i], kT[i], 7);
        KV_MD5_STEP(F, d, a, b, c, x[i + 1], kT[i + 1], 12);
        KV_MD5_STEP(F, c, d, a, b, x[i + 2], kT[i + 2], 17);
        KV_MD5_STEP(F, b, c, d, a, x[i + 3], kT[i + 3], 22);
    }
    for (int i = 16; i < 32; i += 4) {
        KV_MD5_STEP(G, a, b, c, d, x[(5 * i + 1) % 16], kT[i], 5);
        KV_MD5_STEP(G, d, a, b, c, x[(5 * i + 6) % 16], kT[i + 1], 9);
        KV_MD5_STEP(G, c, d, a, b, x[(5 * i + 11) % 16], kT[i + 2], 14);
        KV_MD5_STEP(G, b, c, d, a, x[(5 * i + 16) % 16], kT[i + 3], 20);
    }
    for (int i = 32; i < 48; i += 4) {
        KV_MD5_STEP(H, a, b, c, d, x[(3 * i + 5) % 16], kT[i], 4);
        KV_MD5_STEP(H, d, a, b, c, x[(3 * i + 8) % 16], kT[i + 1], 11);
        KV_MD5_STEP(H, c, d, a, b, x[(3 * i + 11) % 16], kT[i + 2], 16);
        KV_MD5_STEP(H, b, c, d, a, x[(3 * i + 14) % 16], kT[i + 3], 23);
    }
    for (int i = 48; i < 64; i += 4) {
        KV_MD5_STEP(I, a, b, c, d, x[(7 * i) % 16], kT[i], 6);
        KV_MD5_STEP(I, d, a, b, c, x[(7 * i + 7) % 16], kT[i + 1], 10);
        KV_MD5_STEP(I, c, d, a, b, x[(7 * i + 14) % 16], kT[i + 2], 15);
        KV_MD5_STEP(I, b, c, d, a, x[(7 * i + 21) % 16], kT[i + 3], 21);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef KV_MD5_STEP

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

void Md5Init(Md5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.count[0] = context.count[1] = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void Md5Update(Md5Context& context, const void* bytes, size_t length) {
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t index = (context.count[0] >> 3) & 0x3F;
    // The bit count is 64 bits kept as two words; it wraps as RFC 1321 says.
    const uint64_t bits = (uint64_t(context.count[1]) << 32 | context.count[0]) + (uint64_t(length) << 3);
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    const size_t room = 64 - index;
    size_t i = 0;
    if (length >= room) {
        std::memcpy(context.buffer + index, input, room);
        Transform(context.state, context.buffer);
        for (i = room; i + 63 < length; i += 64) Transform(context.state, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(context.buffer + index, input + i, length - i);
}

void Md5Final(uint8_t digest[MD5_DIGEST_SIZE], Md5Context& context) {
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(context.count[0] >> (8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(context.count[1] >> (8 * i));
    }
    const size_t index = (context.count[0] >> 3) & 0x3F;
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    static const uint8_t padding[64] = {0x80};
    Md5Update(context, padding, padLength);
    Md5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(context.state[i] >> (8 * j));
    std::memset(&context, 0, sizeof context);
}

std::wstring Md5DigestToText(const uint8_t digest[MD5_DIGEST_SIZE]) {
    std::wstring text;
    text.reserve(22);
    for (int group = 0; group < 5; ++group) {
        const uint32_t value = uint32_t(digest[3 * group]) << 16 | uint32_t(digest[3 * group + 1]) << 8 |
                               digest[3 * group + 2];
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
