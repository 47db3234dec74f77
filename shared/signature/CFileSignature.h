#pragma once
// The verifier of file signatures (see CSignatureFormat.h for the layout).
// It checks a file's signature block against the primary key or the second
// key and, in the modes that allow it, the older trailer format against the
// older format's key. It never throws: every outcome is a code.

#include "signature/CSignatureFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CFileSignature {
public:
    // A public key: the 2048-bit modulus, most significant byte first (the
    // exponent is always 65537).
    using Key = CSignatureFormat::Bytes256;

    // The verifier's codes (see Verify for which go with true).
    enum Code : int32_t {
        kFileMissing = 1,  // false
        kCannotOpen = 2,   // false
        kValidLegacy = 2,  // true: valid signature in the older trailer format
        kOutOfMemory = 3,  // false
        kValid = 3,        // true
        kNoPathOrKey = 4,
        kBadHeaders = 5,  // the executable's headers cannot be read
        kNoEndMarker = 7,
        kBadSignature = 8,  // unknown key letter or encoding, bad entry, no record marker
        kDigestMismatch = 9,
        kNoSignatureEntry = 10,  // also: a block whose structure does not hold
        kSecondKey = 11,         // false, but the signature is valid (made with the second key)
        kReadFailed = 13,        // also: the file is empty
    };

    enum class Digests {
        FullContent,  // length, MD5 and SHA-256 of the whole content
        FirstPart,    // length and MD5 of the first at most 4096 bytes
    };

    // An inclusive byte range of a file that no digest covers.
    struct Range {
        uint64_t first = 0;
        uint64_t last = 0;
    };

    // Keys that are not given are not accepted: without a primary key every
    // check fails with kNoPathOrKey; without a second key a signature that
    // names it fails with kBadSignature; without the older format's key no
    // older trailer is valid.
    CFileSignature(std::optional<Key> primary, std::optional<Key> second, std::optional<Key> legacy);

    // Checks the file. Modes 1 and 2 try the older trailer format when the
    // block check fails (true with kValidLegacy when it is valid; the block
    // check's code is kept otherwise); mode 0 and modes above 2 check the
    // block only. True with kValid for a valid block signed with the primary
    // key; a valid block signed with the second key gives false with
    // kSecondKey.
    bool Verify(const std::wstring& path, int32_t& code, int mode, Digests digests) const noexcept;

    // ---- shared with the signing tool ----

    // The ranges of an executable (a file beginning with "MZ") that no digest
    // covers: its image checksum, its certificate-table entry and the
    // certificate data the entry names. Gives 0 (with no ranges for other
    // files), kBadHeaders or kReadFailed.
    static int32_t ExecutableExclusions(int fd, uint64_t fileLength, std::vector<Range>& ranges) noexcept;

    // Sorts the ranges and joins those that overlap or touch.
    static void NormalizeRanges(std::vector<Range>& ranges);

    // The content of bytes [0, end) less the ranges (normalized, within
    // [0, end)). With FirstPart only the first-part digest is computed.
    // Gives 0, kReadFailed or kOutOfMemory.
    static int32_t DigestContent(int fd, uint64_t end, const std::vector<Range>& ranges, Digests digests,
                                 CSignatureFormat::Content& content) noexcept;

    // Where the block whose end marker is the last one in the file's tail
    // lies: [blockStart, blockEnd). Gives 0, kNoEndMarker, kNoSignatureEntry
    // (a block that does not fit the file), kReadFailed or kOutOfMemory;
    // block receives its bytes.
    static int32_t LocateBlock(int fd, uint64_t fileLength, uint64_t& blockStart, uint64_t& blockEnd,
                               std::string& block) noexcept;

    // The raw public-key operation: signature^65537 mod key. False when the
    // signature is not below the modulus or the arithmetic fails.
    static bool PublicOperation(const Key& key, const CSignatureFormat::Bytes256& signature,
                                CSignatureFormat::Bytes256& record) noexcept;

    // SHA-256 of a key's modulus, as the record carries it.
    static CSignatureFormat::Sha256 KeyId(const Key& key) noexcept;

    // Reads a key from 512 hexadecimal digits; false for anything else.
    static bool KeyFromHex(const std::string& hex, Key& key);

private:
    int32_t CheckBlock(int fd, uint64_t fileLength, Digests digests) const;
    bool CheckLegacy(int fd, uint64_t fileLength) const;

    std::optional<Key> m_primary;
    std::optional<Key> m_second;
    std::optional<Key> m_legacy;
};
