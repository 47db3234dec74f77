#pragma once
// MD5 (RFC 1321, computed by OpenSSL's EVP interface) and the two text forms in which the server keeps digests:
// 32 lower-case hexadecimal digits, and 22 characters over the alphabet
// "./0-9A-Za-z" (passwords, the message file's identity, the node file's
// trailer).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

constexpr size_t MD5_DIGEST_SIZE = 16;

struct Md5EvpFree {
    void operator()(struct evp_md_ctx_st* evp) const;
};

// A digest being computed. Md5Init starts it (throws std::bad_alloc when the
// library cannot make its state); a context that is dropped unfinished frees
// its state.
struct Md5Context {
    std::unique_ptr<struct evp_md_ctx_st, Md5EvpFree> evp;
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* bytes, size_t length);
// Writes the digest and then frees the state: the context is all zero bytes
// again.
void Md5Final(uint8_t digest[MD5_DIGEST_SIZE], Md5Context& context);

// The 22-character text: five groups of three bytes as four characters each
// (most significant six bits first), then byte 15 times 16 as two characters.
std::wstring Md5DigestToText(const uint8_t digest[MD5_DIGEST_SIZE]);

// 32 lower-case hexadecimal characters, high nibble first, and a terminating
// zero in out.
void Md5DigestToHex(const uint8_t digest[MD5_DIGEST_SIZE], char out[2 * MD5_DIGEST_SIZE + 1]);
std::wstring Md5DigestToHexW(const uint8_t digest[MD5_DIGEST_SIZE]);
std::string Md5DigestToHexA(const uint8_t digest[MD5_DIGEST_SIZE]);

// The reverse of the hexadecimal text (digits a-f in either case). False, with
// digest untouched, for a text that is not exactly 32 hexadecimal digits.
bool HexToMd5Digest(std::wstring_view hex, uint8_t digest[MD5_DIGEST_SIZE]);
bool HexToMd5Digest(std::string_view hex, uint8_t digest[MD5_DIGEST_SIZE]);

// The hexadecimal MD5 of a whole file, read to its end whatever its size.
// Throws Exception (the system error number as code) when the file is
// missing or cannot be read: a digest is never made up for a file that was
// not read.
std::wstring GetFileMd5Hex(const std::wstring& path);

// MD5 over the UTF-16LE code units of a wide text (two bytes a character,
// low byte first, no terminator), as the 22-character text; always true.
bool HashWideString(std::wstring_view text, std::wstring& out);
// The stored form of an account password: HashWideString of it; always true.
bool HashPassword(std::wstring_view password, std::wstring& out);
// The same over the bytes of an 8-bit text; always true.
bool HashNarrowString(std::string_view text, std::wstring& out);
